// The standard controls the forms are built from.
//
// What the rest of the program may rely on:
// - TPanel: a windowed host of other controls, filled with its Color, with
//   no bevel or a lowered one-pixel bevel.
// - TImage: a windowless picture drawn at its natural size from its
//   top-left corner; AutoSize (on by default) gives it the picture's size.
// - TLabel: a real QLabel showing its Caption as plain text (never as rich
//   text), transparent unless told otherwise, optionally word-wrapped or
//   sized to its text. A label with no mouse handler is part of its
//   parent's surface for the mouse: a press on it is the parent's (so a
//   heading on a form moves the form); a label with a handler gets its own
//   clicks and mouse messages.
// - TEdit, TCheckBox: real QLineEdit and QCheckBox; texts are the bytes the
//   user typed, in the local 8-bit encoding.
// - TMemo: the program uses it only as a text store that is never shown;
//   here it is exactly that, holding bytes unchanged.
#pragma once

#include <string>

#include "platform/qt/Controls.h"
#include "platform/qt/Font.h"
#include "platform/qt/Graphics.h"

class QLabel;
class QLineEdit;
class QCheckBox;

enum TBevelCut { bvNone, bvLowered, bvRaised };
enum TAlignment { taLeftJustify, taRightJustify, taCenter };

class TPanel : public TWinControl {
 public:
  explicit TPanel(TComponent* owner);

  TBevelCut BevelOuter() const { return bevelOuter_; }
  void SetBevelOuter(TBevelCut bevel);

 protected:
  void PaintWindow(TCanvas& canvas) override;

 private:
  TBevelCut bevelOuter_ = bvNone;
};

class TImage : public TGraphicControl {
 public:
  explicit TImage(TComponent* owner);

  TBitmap& Picture() { return picture_; }
  const TBitmap& Picture() const { return picture_; }
  // Loads a picture from the program's resources (":/..." may be omitted).
  void LoadPicture(const std::string& resource);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool v) { autoSize_ = v; }

  void Paint() override;

 private:
  void PictureChanged();
  TBitmap picture_;
  bool autoSize_ = true;
};

class TLabel : public TWinControl {
 public:
  explicit TLabel(TComponent* owner);

  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string caption);
  TFont& Font() { return font_; }
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool v);
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool v);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment v);
  // Sized to its text (off: the label keeps the size it is given).
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool v);
  void SetBounds(int left, int top, int width, int height) override;
  void SetColor(TColor color) override;

  QLabel* Label() const;
  void WndProc(TMessage& message) override;
  bool HasMouseHandlers() const;

 private:
  void ApplyLook();
  void FitToText();
  std::string caption_;
  TFont font_;
  bool transparent_ = true;
  bool wordWrap_ = false;
  bool autoSize_ = true;
  TAlignment alignment_ = taLeftJustify;
};

class TEdit : public TWinControl {
 public:
  explicit TEdit(TComponent* owner);

  std::string Text() const;
  void SetText(const std::string& text);
  TFont& Font() { return font_; }
  // bsNone: no frame of its own (a panel around it draws one).
  void SetBorderless(bool borderless);

  QLineEdit* LineEdit() const;

 private:
  void ApplyFont();
  TFont font_;
};

class TCheckBox : public TWinControl {
 public:
  explicit TCheckBox(TComponent* owner);

  bool Checked() const;
  void SetChecked(bool checked);
  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string caption);
  TFont& Font() { return font_; }
  void SetColor(TColor color) override;

  QCheckBox* CheckBox() const;

 private:
  void ApplyFont();
  std::string caption_;
  TFont font_;
};

class TMemo : public TComponent {
 public:
  explicit TMemo(TComponent* owner) : TComponent(owner) {}

  const std::string& Text() const { return text_; }
  void SetText(std::string text) { text_ = std::move(text); }
  // Gives the memory back too: the text can be a whole document.
  void Clear() { std::string().swap(text_); }

 private:
  std::string text_;
};
