// The mouse as one windowed host sees it, for platform/ itself: which of
// the host's controls a press, a move or a release goes to, who holds the
// mouse, which control the pointer is over, when a second press is a double
// click, and the non-client tracking that a press on the host's own frame
// starts. The contract is at the top of platform/qt/Controls.h; TWinControl
// owns one HostMouse and hands it its widget's mouse events.
#pragma once

#include <cstdint>

#include "platform/Messages.h"
#include "platform/qt/Controls.h"

class QMouseEvent;
class QWidget;

class HostMouse {
 public:
  explicit HostMouse(TWinControl* host) : host_(host) {}
  HostMouse(const HostMouse&) = delete;
  HostMouse& operator=(const HostMouse&) = delete;

  // The control holding the mouse capture on the host, or null.
  TControl* Capture() const { return capture_; }
  void SetCapture(TControl* control) { capture_ = control; }
  // A child leaves the host: nothing here may point at it any more.
  void Forget(TControl* child);

  // Turns the mouse events of a widget that paints itself (a QLabel, a
  // QLineEdit) into the host's messages, without taking them away from it.
  void WatchForeignWidget(QWidget* widget);

  // The host widget's events. Event returns true when it was used. A
  // handler may delete the host, and this with it: nothing is touched after
  // a message once the host is gone.
  bool Event(QMouseEvent* event);
  void Enter();
  void Leave();

 private:
  TControl* RouteTarget(int x, int y) const;
  void SetHot(TControl* control);
  void Track(int x, int y, bool inside);
  // The buttons are all up, whatever we were told: a release went to
  // someone else (a popup menu, the window manager's move).
  void ForgetHeld(TPoint screen);
  bool IsDoubleClick(const QMouseEvent* event, TControl* target, TMouseButton button) const;

  TWinControl* host_;
  TControl* capture_ = nullptr;  // set by a control (SetMouseCapture)
  TControl* grab_ = nullptr;     // the control pressed on, until all buttons are up
  TControl* hot_ = nullptr;      // the control that last got CM_MOUSEENTER

  // The last press, for double clicks.
  struct Press {
    bool valid = false;
    TControl* target = nullptr;
    TMouseButton button = mbLeft;
    unsigned long long time = 0;
    int x = 0, y = 0;
    bool wasDouble = true;
  } lastPress_;

  // Non-client tracking: the hit-test answer of the press being tracked.
  intptr_t ncHit_ = HTCLIENT;
  bool ncTracking_ = false;
};
