// Mouse input: the inherited mouse handling of every control (capture,
// click, double click, the mouse events), and the routing of one host's
// mouse events to its controls (platform/qt/Mouse.h).
#include "platform/qt/Mouse.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <cstdlib>
#include <memory>

namespace {

// Reads back the flags KeysFromEvent packs into WParam. Alt is carried by neither function.
TShiftState ShiftFromKeys(intptr_t keys) {
  TShiftState s = 0;
  if (keys & MK_SHIFT) s |= ssShift;
  if (keys & MK_CONTROL) s |= ssCtrl;
  if (keys & MK_LBUTTON) s |= ssLeft;
  if (keys & MK_RBUTTON) s |= ssRight;
  if (keys & MK_MBUTTON) s |= ssMiddle;
  return s;
}

// Qt's buttons() on a press already includes the pressed button and on a release no longer
// includes the released one.
intptr_t KeysFromEvent(const QMouseEvent* e) {
  intptr_t k = 0;
  if (e->buttons() & Qt::LeftButton) k |= MK_LBUTTON;
  if (e->buttons() & Qt::RightButton) k |= MK_RBUTTON;
  if (e->buttons() & Qt::MiddleButton) k |= MK_MBUTTON;
  if (e->modifiers() & Qt::ShiftModifier) k |= MK_SHIFT;
  if (e->modifiers() & Qt::ControlModifier) k |= MK_CONTROL;
  return k;
}

// Turns a foreign widget's events into messages without taking them away.
class ForeignFilter : public QObject {
 public:
  ForeignFilter(TWinControl* control, QObject* parent) : QObject(parent), control_(control) {}
  // Every case returns false, so the foreign widget still gets each event after the control has
  // seen it.
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
        control_->HostMouseEvent(static_cast<QMouseEvent*>(event));
        return false;
      case QEvent::Enter:
        control_->HostEnter();
        return false;
      case QEvent::Leave:
        control_->HostLeave();
        return false;
      default:
        return false;
    }
  }

 private:
  TWinControl* control_;
};

}  // namespace

// --- TControl: the inherited mouse handling ---

bool TControl::MouseCapture() const {
  // Capture is held by a host: a windowed control is its own host, a windowless one uses its
  // parent. Without a host nothing is captured.
  TWinControl* host =
      IsWindowed() ? const_cast<TWinControl*>(static_cast<const TWinControl*>(this)) : parent_;
  return host && host->CaptureControl() == this;
}

void TControl::SetMouseCapture(bool capture) {
  TWinControl* host = IsWindowed() ? static_cast<TWinControl*>(this) : parent_;
  if (!host) return;
  // Releasing clears the capture only if this control holds it, so one control cannot drop
  // another's capture.
  if (capture)
    host->SetCaptureControl(this);
  else if (host->CaptureControl() == this)
    host->SetCaptureControl(nullptr);
}

void TControl::WMLButtonDown(TMessage& m) {
  // csCaptureMouse keeps moves and the release coming here after the pointer leaves; WMLButtonUp
  // releases it. clicked_ marks a press that a release may turn into a Click.
  if (controlStyle_ & csCaptureMouse) SetMouseCapture(true);
  if (controlStyle_ & csClickEvents) clicked_ = true;
  const TPoint p = LParamToPoint(m.LParam);
  MouseDown(mbLeft, ShiftFromKeys(m.WParam), p.X, p.Y);
}

void TControl::WMLButtonDblClk(TMessage& m) {
  if (controlStyle_ & csCaptureMouse) SetMouseCapture(true);
  // The second press of a double click leads to no click of its own.
  clicked_ = false;
  // DblClick fires on the second press; the MouseDown that follows carries ssDouble.
  if (controlStyle_ & csClickEvents) DblClick();
  const TPoint p = LParamToPoint(m.LParam);
  MouseDown(mbLeft, ShiftFromKeys(m.WParam) | ssDouble, p.X, p.Y);
}

void TControl::WMLButtonUp(TMessage& m) {
  if (controlStyle_ & csCaptureMouse) SetMouseCapture(false);
  const TPoint p = LParamToPoint(m.LParam);
  if (clicked_) {
    clicked_ = false;
    // Click runs only if the release lands inside the client rect: press, drag out and release
    // gives no click.
    if (ClientRect().Contains(p.X, p.Y)) Click();
  }
  MouseUp(mbLeft, ShiftFromKeys(m.WParam), p.X, p.Y);
}

void TControl::WMRButtonDown(TMessage& m) {
  const TPoint p = LParamToPoint(m.LParam);
  MouseDown(mbRight, ShiftFromKeys(m.WParam), p.X, p.Y);
}

void TControl::WMRButtonUp(TMessage& m) {
  const TPoint p = LParamToPoint(m.LParam);
  MouseUp(mbRight, ShiftFromKeys(m.WParam), p.X, p.Y);
}

void TControl::WMMButtonDown(TMessage& m) {
  const TPoint p = LParamToPoint(m.LParam);
  MouseDown(mbMiddle, ShiftFromKeys(m.WParam), p.X, p.Y);
}

void TControl::WMMButtonUp(TMessage& m) {
  const TPoint p = LParamToPoint(m.LParam);
  MouseUp(mbMiddle, ShiftFromKeys(m.WParam), p.X, p.Y);
}

void TControl::WMMouseMove(TMessage& m) {
  const TPoint p = LParamToPoint(m.LParam);
  MouseMove(ShiftFromKeys(m.WParam), p.X, p.Y);
}

// LParam names the control the pointer entered; zero means this control itself. For a control C in
// panel P in form F: C gets 0, P gets C, and F gets C as well.
void TControl::CMMouseEnter(TMessage& m) {
  // The parent hears which of its controls the pointer entered.
  if (parent_)
    parent_->Perform(CM_MOUSEENTER, 0, m.LParam ? m.LParam : reinterpret_cast<intptr_t>(this));
}

void TControl::CMMouseLeave(TMessage& m) {
  if (parent_)
    parent_->Perform(CM_MOUSELEAVE, 0, m.LParam ? m.LParam : reinterpret_cast<intptr_t>(this));
}

void TControl::Click() {
  if (onClick_) onClick_(this);
}
void TControl::DblClick() {
  if (onDblClick_) onDblClick_(this);
}
void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (onMouseDown_) onMouseDown_(this, button, shift, x, y);
}
void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (onMouseUp_) onMouseUp_(this, button, shift, x, y);
}
void TControl::MouseMove(TShiftState shift, int x, int y) {
  if (onMouseMove_) onMouseMove_(this, shift, x, y);
}

// --- TWinControl: the host's entry points ---

TControl* TWinControl::CaptureControl() const {
  return mouse_->Capture();
}

void TWinControl::SetCaptureControl(TControl* control) {
  mouse_->SetCapture(control);
}

// These do nothing here. HostMouse calls them while it tracks a press whose hit test was not
// HTCLIENT.
void TWinControl::NonClientMouseDown(intptr_t, TMouseButton, TPoint) {}
void TWinControl::NonClientMouseMove(intptr_t, TPoint) {}
void TWinControl::NonClientMouseUp(intptr_t, TMouseButton, TPoint) {}

bool TWinControl::HostMouseEvent(QMouseEvent* event) {
  return mouse_->Event(event);
}

void TWinControl::HostEnter() {
  mouse_->Enter();
}

void TWinControl::HostLeave() {
  mouse_->Leave();
}

// --- HostMouse ---

void HostMouse::Forget(TControl* child) {
  // Clears every reference to the child so nothing is routed to it afterwards. Invalidating
  // lastPress_ stops a next press pairing with it as a double click.
  if (capture_ == child) capture_ = nullptr;
  if (grab_ == child) grab_ = nullptr;
  if (hot_ == child) hot_ = nullptr;
  if (lastPress_.target == child) lastPress_.valid = false;
}

void HostMouse::WatchForeignWidget(QWidget* widget) {
  // The filter is parented to the widget, so it is deleted with it.
  widget->installEventFilter(new ForeignFilter(host_, widget));
}

// Routing order: the capturing control, then the control that took the first press of the current
// press sequence, then a graphic control at the point, then the host.
TControl* HostMouse::RouteTarget(int x, int y) const {
  if (capture_) return capture_;
  if (grab_) return grab_;
  if (TGraphicControl* g = host_->GraphicControlAt(x, y, false)) return g;
  return host_;
}

void HostMouse::SetHot(TControl* control) {
  if (control == hot_) return;
  TControl* old = hot_;
  hot_ = control;
  // The leave and enter handlers may destroy the host, so liveness is checked after each. A
  // handler may also change hot_ through a nested SetHot; enter is sent only if hot_ is still the
  // control.
  std::weak_ptr<bool> alive = host_->alive_;
  if (old) old->Perform(CM_MOUSELEAVE, 0, 0);
  if (alive.expired() || !*alive.lock()) return;
  if (hot_ == control && control) control->Perform(CM_MOUSEENTER, 0, 0);
  if (alive.expired() || !*alive.lock()) return;
  host_->ShowCursorOf(hot_);
}

void HostMouse::Track(int x, int y, bool inside) {
  TControl* under = nullptr;
  if (inside) {
    // Outside the host widget nothing counts as under the pointer.
    under = host_->GraphicControlAt(x, y, true);
    if (!under) under = host_;
  }
  TControl* holder = capture_ ? capture_ : grab_;
  TControl* desired = under;
  // For example, button B holds the mouse and is hot. Dragging onto the host gives desired = null,
  // so B hears leave. Later moves keep hot_ null. Coming back over B gives desired = B, so B hears
  // enter.
  if (holder) {
    // While the mouse is held, only the holder hears the pointer leave and
    // come back; everyone else keeps what they were told until release.
    if (hot_ == holder || under == holder)
      desired = under == holder ? holder : nullptr;
    else
      desired = hot_;
  }
  SetHot(desired);
}

bool HostMouse::IsDoubleClick(const QMouseEvent* e, TControl* target, TMouseButton button) const {
  // A second press of the same button on the same control, soon enough and
  // near enough, after a press that was not itself the second of a pair.
  const QPoint pos = e->position().toPoint();
  // Both axes must be within the drag distance. Because wasDouble is required to be false, four
  // quick presses make two double clicks, not three.
  const int distance = QApplication::startDragDistance();
  return lastPress_.valid && !lastPress_.wasDouble && lastPress_.target == target &&
         lastPress_.button == button &&
         e->timestamp() - lastPress_.time <
             static_cast<unsigned long long>(QApplication::doubleClickInterval()) &&
         std::abs(pos.x() - lastPress_.x) <= distance &&
         std::abs(pos.y() - lastPress_.y) <= distance;
}

bool HostMouse::Event(QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  const QPoint global = e->globalPosition().toPoint();
  // Inside is measured in widget coordinates against the widget's own size.
  const bool inside = QRect(QPoint(0, 0), host_->Widget()->size()).contains(pos);
  auto alive = host_->alive_;
  auto sendTo = [&](TControl* target, uint32_t msg) {
    QPoint p = pos;
    // The host gets widget coordinates; a child gets them relative to its Left and Top.
    if (target != host_) p -= QPoint(target->Left(), target->Top());
    target->Perform(msg, KeysFromEvent(e), PointToLParam(p.x(), p.y()));
  };
  // Any button but right or middle counts as left. On a move, button() is NoButton, and the value
  // goes unused.
  TMouseButton button = mbLeft;
  if (e->button() == Qt::RightButton) button = mbRight;
  if (e->button() == Qt::MiddleButton) button = mbMiddle;

  switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      const bool qtDouble = e->type() == QEvent::MouseButtonDblClick;
      // Qt follows the press of a double click with a double-click event of
      // the same moment: that press was handled already.
      if (qtDouble && lastPress_.valid && e->timestamp() == lastPress_.time) return true;
      // The first button down: whatever is still held from before lost its
      // release to someone else (a popup menu, the window manager's move).
      if ((e->buttons() & ~e->button()) == Qt::NoButton) ForgetHeld({global.x(), global.y()});
      // While a non-client drag is tracked, further presses are swallowed.
      if (ncTracking_) return true;
      if (!capture_ && !grab_ && host_->hostsPaint_) {
        // The hit test takes screen coordinates. A result other than HTCLIENT starts non-client
        // tracking. lastPress_ is cleared so that press cannot pair into a double click.
        const intptr_t hit = host_->Perform(WM_NCHITTEST, 0, PointToLParam(global.x(), global.y()));
        // The hit-test handler may destroy the host.
        if (!*alive) return true;
        if (hit != HTCLIENT) {
          ncTracking_ = true;
          ncHit_ = hit;
          lastPress_.valid = false;
          host_->NonClientMouseDown(hit, button, {global.x(), global.y()});
          return true;
        }
      }
      TControl* target = RouteTarget(pos.x(), pos.y());
      // Only the first press of a sequence sets grab_, so presses of further buttons go to the
      // same control.
      if (!grab_) grab_ = target;
      const bool isDouble = qtDouble || IsDoubleClick(e, target, button);
      lastPress_.valid = true;
      lastPress_.target = target;
      lastPress_.button = button;
      lastPress_.time = e->timestamp();
      lastPress_.x = pos.x();
      lastPress_.y = pos.y();
      lastPress_.wasDouble = isDouble;
      uint32_t msg = WM_LBUTTONDOWN;
      if (button == mbLeft) msg = isDouble ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN;
      if (button == mbRight) msg = isDouble ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN;
      if (button == mbMiddle) msg = isDouble ? WM_MBUTTONDBLCLK : WM_MBUTTONDOWN;
      sendTo(target, msg);
      if (!*alive) return true;
      Track(pos.x(), pos.y(), inside);
      return true;
    }
    case QEvent::MouseButtonRelease: {
      if (ncTracking_) {
        // NonClientMouseUp runs for each release, and tracking ends when the last button is up.
        if (e->buttons() == Qt::NoButton) ncTracking_ = false;
        host_->NonClientMouseUp(ncHit_, button, {global.x(), global.y()});
        return true;
      }
      TControl* target = RouteTarget(pos.x(), pos.y());
      uint32_t msg = WM_LBUTTONUP;
      if (button == mbRight) msg = WM_RBUTTONUP;
      if (button == mbMiddle) msg = WM_MBUTTONUP;
      sendTo(target, msg);
      if (!*alive) return true;
      // Grab and capture end only when all buttons are up; releasing one of two held buttons keeps
      // the routing.
      if (e->buttons() == Qt::NoButton) {
        grab_ = nullptr;
        capture_ = nullptr;
      }
      Track(pos.x(), pos.y(), inside);
      return true;
    }
    case QEvent::MouseMove: {
      // A move with no button held means a release went elsewhere. ForgetHeld drops grab and
      // capture and ends non-client tracking.
      if (e->buttons() == Qt::NoButton) ForgetHeld({global.x(), global.y()});
      if (ncTracking_) {
        host_->NonClientMouseMove(ncHit_, {global.x(), global.y()});
        return true;
      }
      // Hot tracking runs before the move is sent, so enter and leave messages reach controls
      // before the move does.
      Track(pos.x(), pos.y(), inside);
      if (!*alive) return true;
      sendTo(RouteTarget(pos.x(), pos.y()), WM_MOUSEMOVE);
      return true;
    }
    default:
      // Returning false lets HostWidget fall back to QWidget's handling.
      return false;
  }
}

void HostMouse::ForgetHeld(TPoint screen) {
  grab_ = nullptr;
  capture_ = nullptr;
  if (ncTracking_) {
    // Tracking ends as if the button had come up here.
    ncTracking_ = false;
    // The release is reported as a left-button release at the given screen point.
    host_->NonClientMouseUp(ncHit_, mbLeft, screen);
  }
}

void HostMouse::Enter() {
  // Only a host that does not host painting becomes hot on entry, and only when nothing is hot
  // yet. Otherwise the first move's Track sets the hot control.
  if (!host_->hostsPaint_ && !hot_) SetHot(host_);
}

void HostMouse::Leave() {
  // While the mouse is held, leaving the widget is ignored; the release's Track then clears the
  // hot control.
  if (!capture_ && !grab_) SetHot(nullptr);
}
