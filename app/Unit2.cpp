/*
 * Builds the About box: a title strip with a centred title, a body with the credit, version and
 * rights texts, and a small close control made of two pictures. Pressing the control shows the
 * pressed picture until the mouse is released, and a click or Escape closes the window. Hit tests
 * in the client area are answered as the caption, so the window can be dragged from any point.
 */
#include "app/Unit2.h"

#include "app/Layout.h"
#include "platform/qt/StdCtrls.h"

using namespace marklean;

TForm2* Form2 = nullptr;

TForm2::TForm2(TComponent* owner) : TForm(owner) {
  SetName("Form2");
  Widget()->setObjectName("Form2");
  SetCaption("About Marklean");
  SetBounds(0, 0, 299, 102);
  SetPosition(poScreenCenter);
  SetColor(clBtnFace);

  PlacePicture(this, "Image1", this, 0, 0, "titlestrip-about.jpg");
  TLabel* title = Place<TLabel>(this, "Label1", this, 81, 4, 0, 0);
  SetFont(title->Font(), "Arial", 11, clWhite, fsBold);
  title->SetCaption("About Marklean 1.1");
  // Sized to its text from 81 the title would sit where that text's width
  // puts it; our fonts set it narrower than the strip was drawn for. It is
  // centred on the strip's dark field instead (the middle of the window),
  // still starting at 81.
  title->SetAutoSize(false);
  title->SetAlignment(taCenter);
  // The width is 2 * (149 - 81) + 1 = 137, so the label spans 81 to 218 and its centre, 149.5, is
  // the middle of the 299-wide window.
  title->SetBounds(81, 4, 2 * (299 / 2 - 81) + 1, title->Height());

  TPanel* body = PlacePanel(this, "Panel1", this, -1, 22, 300, 163);
  PlacePicture(this, "Image2", body, 0, -88, "border-left.png");
  PlacePicture(this, "Image3", body, 4, 75, "border-bottom.png");
  PlacePicture(this, "Image4", body, 295, -88, "border-right.png");
  TLabel* credit = Place<TLabel>(this, "Label3", body, 8, 2, 161, 17);
  credit->SetAutoSize(false);
  credit->SetBounds(8, 2, 161, 17);
  SetFont(credit->Font(), "Arial", 11, clWindowText, fsBold);
  credit->SetCaption("By the Marklean team");
  TLabel* rights = Place<TLabel>(this, "Label4", body, 8, 32, 0, 0);
  SetFont(rights->Font(), "Arial", 11, clWindowText);
  rights->SetCaption("Free software, without warranty of any kind.");
  TLabel* version = Place<TLabel>(this, "Label5", body, 8, 16, 0, 0);
  SetFont(version->Font(), "Arial", 11, clWindowText);
  version->SetCaption("Release version 1.1.0.332");

  TPanel* closePanel = PlacePanel(this, "Panel7", this, 280, 2, 18, 19);
  PlacePicture(this, "Image9", closePanel, 0, 0, "close-normal.png");
  // Lies 2 pixels lower than the normal picture and stays hidden except between a mouse down and a
  // mouse up on the close control.
  closePressed_ = PlacePicture(this, "Image5", closePanel, 0, 2, "close-pressed.png");
  closePressed_->Hide();
  // Placed after both pictures, so this 18 by 18 label with no caption lies on top of them and
  // takes the clicks, the focus and the accessible name.
  TLabel* closeControl = Place<TLabel>(this, "Label2", closePanel, 0, 0, 18, 18);
  closeControl->SetAutoSize(false);
  closeControl->SetBounds(0, 0, 18, 18);
  closeControl->SetOnClick(Handler(this, &TForm2::CloseBox));
  closeControl->SetAccessibleName("Close");
  closeControl->SetTabStop(true);
  // Escape closes the box, as it closes any dialog.
  SetOnKeyDown([this](TComponent*, uint16_t& key, TShiftState shift) {
    // Only a plain Escape closes the box, and setting the key to 0 marks it as handled.
    if (key != VK_ESCAPE || shift != 0) return;
    key = 0;
    Guarded([this] { CloseBox(); });
  });
  closeControl->SetOnMouseDown(
      [this](TComponent*, TMouseButton, TShiftState, int, int) { ShowClosePressed(); });
  closeControl->SetOnMouseUp(
      [this](TComponent*, TMouseButton, TShiftState, int, int) { HideClosePressed(); });
}

void TForm2::WndProc(TMessage& message) {
  TForm::WndProc(message);
  // Only a result of HTCLIENT is changed, so the borders and any other hit results stay as the
  // base handler set them.
  if (message.Msg == WM_NCHITTEST && message.Result == HTCLIENT) message.Result = HTCAPTION;
}

void TForm2::CloseBox() {
  Close();
}
void TForm2::ShowClosePressed() {
  closePressed_->Show();
}
void TForm2::HideClosePressed() {
  closePressed_->Hide();
}
