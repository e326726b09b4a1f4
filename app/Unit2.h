// The about box: a small borderless window in the main window's style, with
// its own title strip, the main window's borders and close control. Created
// hidden at start-up and shown modally by the main window; closing it only
// hides it, and it keeps its place for the next opening. Its controls carry
// the names of the box's layout (Label2, Image5, Panel1, ...) as their
// component and Qt object names.
#pragma once

#include "platform/qt/Forms.h"

class TImage;

class TForm2 : public TForm {
 public:
  explicit TForm2(TComponent* owner);

  void WndProc(TMessage& message) override;

  // The close control: pressed look while any mouse button is down on it,
  // and a left click closes the box.
  void CloseBox();
  void ShowClosePressed();
  void HideClosePressed();

 private:
  TImage* closePressed_ = nullptr;
};

extern TForm2* Form2;
