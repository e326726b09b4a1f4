// Small helpers the two windows use to lay out their controls and wire
// their events: each control gets its name (also as the Qt object name of
// its widget, so tests and tools find it), its parent and its place.
#pragma once

#include <QWidget>
#include <string>

#include "platform/qt/Application.h"
#include "platform/qt/Controls.h"
#include "platform/qt/Font.h"
#include "platform/qt/StdCtrls.h"

namespace marklean {

template <class T>
T* Place(TComponent* owner, const char* name, TWinControl* parent, int left, int top, int width,
         int height) {
  T* control = new T(owner);
  control->SetName(name);
  if constexpr (std::is_base_of_v<TWinControl, T>) {
    control->Widget()->setObjectName(name);
  }
  control->SetParent(parent);
  control->SetBounds(left, top, width, height);
  return control;
}

inline TImage* PlacePicture(TComponent* owner, const char* name, TWinControl* parent, int left,
                            int top, const char* picture) {
  TImage* image = Place<TImage>(owner, name, parent, left, top, 0, 0);
  image->LoadPicture(std::string(":/pictures/") + picture);
  return image;
}

inline TPanel* PlacePanel(TComponent* owner, const char* name, TWinControl* parent, int left,
                          int top, int width, int height) {
  TPanel* panel = Place<TPanel>(owner, name, parent, left, top, width, height);
  panel->SetColor(clSilver);
  panel->SetBevelOuter(bvNone);
  return panel;
}

inline void SetFont(TFont& font, const char* family, int height, TColor color,
                    TFontStyles style = 0) {
  font.SetName(family);
  font.SetHeight(height);
  font.SetColor(color);
  font.SetStyle(style);
}

// An event handler runs to its end or stops at a failure, which the
// application's error box reports; the program goes on.
template <class F>
void Guarded(F&& handler) {
  if (Application)
    Application->Guard(handler);
  else
    handler();
}

// A click handler that runs one of the form's methods, guarded.
template <class Form>
TNotifyEvent Handler(Form* form, void (Form::*handler)()) {
  return [form, handler](TComponent*) { Guarded([&] { (form->*handler)(); }); };
}

}  // namespace marklean
