// The widget that takes the keyboard focus for a control (the platform's
// own; see TControl::SetTabStop). A windowed control's widget takes it
// itself; a windowless control gets a stand-in: a widget without a look of
// its own, over the control's rectangle on its host, which the mouse passes
// through. Either way Space (on release), Enter and Return press the
// control, and focus changes repaint it so that it can draw its focus mark.
#pragma once

#include <QPointer>
#include <QWidget>

class TControl;

// A windowless control's stand-in.
class KeyStandIn : public QWidget {
 public:
  KeyStandIn(TControl* control, QWidget* host);
  TControl* Control() const { return control_; }

 protected:
  bool event(QEvent* event) override;

 private:
  TControl* control_;
  bool spaceDown_ = false;
};

// What a tab stop keeps: the widget that holds the focus for it, and (for a
// windowed control) the filter that gives its widget the keys.
struct TKeyFocus {
  QPointer<QWidget> widget;
  QPointer<QObject> filter;
  bool standIn = false;
  ~TKeyFocus();
};

// Whether the key event presses a button: Space on release (not repeated),
// Enter or Return on press.
bool HandleButtonKey(TControl* control, QEvent* event, bool& spaceDown);
