#include "app/Unit2.h"

#include "app/Build.h"
#include "platform/StdCtrls.h"

using namespace marklean;

TForm2* Form2 = nullptr;

TForm2::TForm2(TComponent* owner) : TForm(owner) {
  SetName("Form2");
  Widget()->setObjectName("Form2");
  SetCaption("About Marklean");
  SetBounds(0, 0, 299, 102);
  SetPosition(poScreenCenter);
  SetColor(clBtnFace);

  Image1 = PlacePicture(this, "Image1", this, 0, 0, "titlestrip-about.jpg");
  Label1 = Place<TLabel>(this, "Label1", this, 81, 4, 0, 0);
  SetFont(Label1->Font(), "Arial", 11, clWhite, fsBold);
  Label1->SetCaption("About Marklean 1.1");

  Panel1 = PlacePanel(this, "Panel1", this, -1, 22, 300, 163);
  Image2 = PlacePicture(this, "Image2", Panel1, 0, -88, "border-left.png");
  Image3 = PlacePicture(this, "Image3", Panel1, 4, 75, "border-bottom.png");
  Image4 = PlacePicture(this, "Image4", Panel1, 295, -88, "border-right.png");
  Label3 = Place<TLabel>(this, "Label3", Panel1, 8, 2, 161, 17);
  Label3->SetAutoSize(false);
  Label3->SetBounds(8, 2, 161, 17);
  SetFont(Label3->Font(), "Arial", 11, clWindowText, fsBold);
  Label3->SetCaption("By the Marklean team");
  Label4 = Place<TLabel>(this, "Label4", Panel1, 8, 32, 0, 0);
  SetFont(Label4->Font(), "Arial", 11, clWindowText);
  Label4->SetCaption("Free software, without warranty of any kind.");
  Label5 = Place<TLabel>(this, "Label5", Panel1, 8, 16, 0, 0);
  SetFont(Label5->Font(), "Arial", 11, clWindowText);
  Label5->SetCaption("Release version 1.1.0.332");

  Panel7 = PlacePanel(this, "Panel7", this, 280, 2, 18, 19);
  Image9 = PlacePicture(this, "Image9", Panel7, 0, 0, "close-normal.png");
  Image5 = PlacePicture(this, "Image5", Panel7, 0, 2, "close-pressed.png");
  Image5->Hide();
  Label2 = Place<TLabel>(this, "Label2", Panel7, 0, 0, 18, 18);
  Label2->SetAutoSize(false);
  Label2->SetBounds(0, 0, 18, 18);
  Label2->SetOnClick([this](TComponent*) { Guarded([this] { Label2Click(); }); });
  Label2->SetOnMouseDown(
      [this](TComponent*, TMouseButton, TShiftState, int, int) { Label2MouseDown(); });
  Label2->SetOnMouseUp(
      [this](TComponent*, TMouseButton, TShiftState, int, int) { Label2MouseUp(); });
}

void TForm2::WndProc(TMessage& message) {
  TForm::WndProc(message);
  if (message.Msg == WM_NCHITTEST && message.Result == HTCLIENT) message.Result = HTCAPTION;
}

void TForm2::Label2Click() {
  Close();
}
void TForm2::Label2MouseDown() {
  Image5->Show();
}
void TForm2::Label2MouseUp() {
  Image5->Hide();
}
