// The about box: a small borderless window in the main window's style, with
// its own title strip, the main window's borders and close control. Created
// hidden at start-up and shown modally by the main window; closing it only
// hides it, and it keeps its place for the next opening.
#pragma once

#include "platform/Forms.h"

class TImage;
class TLabel;
class TPanel;

class TForm2 : public TForm {
 public:
  explicit TForm2(TComponent* owner);

  void WndProc(TMessage& message) override;

  void Label2Click();
  void Label2MouseDown();
  void Label2MouseUp();

  TImage* Image1;
  TLabel* Label1;
  TPanel* Panel1;
  TImage* Image2;
  TImage* Image3;
  TImage* Image4;
  TLabel* Label3;
  TLabel* Label4;
  TLabel* Label5;
  TPanel* Panel7;
  TImage* Image9;
  TImage* Image5;
  TLabel* Label2;
};

extern TForm2* Form2;
