/*
 * Puts a control tree on top of Qt and routes input and painting through it. Input: Qt mouse
 * events reach TWinControl::HostMouseEvent, either from a HostWidget or through ForeignFilter.
 * They go to the capture control, the grab control, the graphic control under the pointer, or the
 * host, in that order. There they become WM_ messages, and Perform and WndProc turn those into
 * Click and Mouse callbacks. Painting: invalidations gather in each host's dirty_ region and ask
 * Qt for an update. FlushPaint draws the dirty rectangles onto the retained surface_, and
 * HostPaint copies that surface to the screen. alive_ is a shared flag that lets a running handler
 * see that its host was deleted under it.
 */
#include "platform/Controls.h"

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QToolTip>
#include <QWidget>
#include <algorithm>

#include "platform/GdiImage.h"
#include "platform/HostWidget.h"

// A canvas onto the retained surface of a host: the host itself (for
// PaintWindow) or a graphic control's rectangle on its parent.
class TControlCanvas : public TCanvas {
 public:
  // The DC is given a function, not a fixed target: Target() reads the control's current bounds,
  // visibility and host surface each time it is called.
  explicit TControlCanvas(TControl* control) : TCanvas(nullptr), control_(control) {
    SetHandle(CreateWindowDC([this] { return Target(); }));
  }
  ~TControlCanvas() override { DeleteDC(Handle()); }

 private:
  // For a graphic control at (10,20) sized 30x40, box is (10,20,30,40) and so is the origin.
  // During a paint with clip (0,0)-(25,25), box becomes (10,20,15,5).
  GdiWindowTarget Target() const {
    GdiWindowTarget t;
    TWinControl* host =
        control_->IsWindowed() ? static_cast<TWinControl*>(control_) : control_->Parent();
    // With no host, or while hidden, the default target is returned unfilled.
    if (!host || !control_->Visible()) return t;
    // The surface must exist at the window's current size before its pointer and ratio are taken.
    host->EnsureSurface();
    t.image = host->surface_.get();
    t.ratio = host->surface_->devicePixelRatio();
    QRect box(0, 0, control_->Width(), control_->Height());
    if (!control_->IsWindowed()) box.translate(control_->Left(), control_->Top());
    t.origin = box.topLeft();
    if (host->paintClip_) {
      const TRect& c = *host->paintClip_;
      box = box.intersected(QRect(c.Left, c.Top, c.Width(), c.Height()));
    }
    // Cut to the image so that nothing is written outside the surface.
    t.clip = GdiToDevice(box, t.ratio).intersected(t.image->rect());
    // QPointer turns null when the widget is destroyed, so the callback never reaches a deleted
    // widget.
    QPointer<QWidget> widget = host->Widget();
    const bool inPaint = host->paintClip_ != nullptr;
    t.written = [widget, inPaint](const QRect& r) {
      // Outside a paint cycle the screen has to be told; inside, the cycle
      // shows the whole area at its end anyway.
      if (widget && !inPaint) widget->update(r);
    };
    return t;
  }

  TControl* control_;
};

namespace {

// Only these five bits carry over; for example MK_SHIFT|MK_LBUTTON gives ssShift|ssLeft.
TShiftState ShiftFromKeys(intptr_t keys) {
  TShiftState s = 0;
  if (keys & MK_SHIFT) s |= ssShift;
  if (keys & MK_CONTROL) s |= ssCtrl;
  if (keys & MK_LBUTTON) s |= ssLeft;
  if (keys & MK_RBUTTON) s |= ssRight;
  if (keys & MK_MBUTTON) s |= ssMiddle;
  return s;
}

// buttons() is the set held after the event, so on a release the released button is already
// missing.
intptr_t KeysFromEvent(const QMouseEvent* e) {
  intptr_t k = 0;
  if (e->buttons() & Qt::LeftButton) k |= MK_LBUTTON;
  if (e->buttons() & Qt::RightButton) k |= MK_RBUTTON;
  if (e->buttons() & Qt::MiddleButton) k |= MK_MBUTTON;
  if (e->modifiers() & Qt::ShiftModifier) k |= MK_SHIFT;
  if (e->modifiers() & Qt::ControlModifier) k |= MK_CONTROL;
  return k;
}

Qt::CursorShape QtCursor(TCursor c) {
  switch (c) {
    case crCross:
      return Qt::CrossCursor;
    case crIBeam:
      return Qt::IBeamCursor;
    case crSizeAll:
      return Qt::SizeAllCursor;
    case crHandPoint:
      return Qt::PointingHandCursor;
    case crHourGlass:
      return Qt::WaitCursor;
    // Any cursor without a Qt counterpart here shows as the arrow.
    default:
      return Qt::ArrowCursor;
  }
}

// Turns a foreign widget's events into messages without taking them away.
class ForeignFilter : public QObject {
 public:
  ForeignFilter(TWinControl* control, QObject* parent) : QObject(parent), control_(control) {}
  // Always returns false, so the foreign widget still gets every event; the control only watches.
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

// --- TControl ---

TControl::TControl(TComponent* owner) : TComponent(owner) {}

// A visible graphic control erases itself by invalidating its area on the parent. RemoveControl
// also drops any capture, grab or hot pointer to it.
TControl::~TControl() {
  if (parent_) {
    // What it showed goes at the parent's next paint.
    if (!IsWindowed() && visible_) parent_->InvalidateRect(BoundsRect());
    parent_->RemoveControl(this);
  }
}

// Old area first, new area last: both places get repainted, and an unchanged parent does nothing.
void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  if (parent_) {
    if (!IsWindowed() && visible_) parent_->InvalidateRect(BoundsRect());
    parent_->RemoveControl(this);
  }
  parent_ = parent;
  if (parent_) {
    parent_->InsertControl(this);
    if (!IsWindowed() && visible_) parent_->InvalidateRect(BoundsRect());
  }
}

// Negative sizes clamp to zero: SetBounds(5,5,-3,10) stores width 0. An identical rectangle skips
// BoundsChanged entirely.
void TControl::SetBounds(int left, int top, int width, int height) {
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  const TRect old = BoundsRect();
  left_ = left;
  top_ = top;
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  BoundsChanged(old);
}

// Both rectangles are invalidated so the vacated area and the new one repaint; hidden or
// parentless controls need neither.
void TControl::BoundsChanged(const TRect& old) {
  if (parent_ && visible_) {
    parent_->InvalidateRect(old);
    parent_->InvalidateRect(BoundsRect());
  }
}

// Sent through Perform so that WndProc overrides see the change.
void TControl::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  Perform(CM_VISIBLECHANGED, visible ? 1 : 0, 0);
}

void TControl::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Perform(CM_ENABLEDCHANGED, 0, 0);
}

void TControl::SetColor(TColor color) {
  if (color == color_) return;
  color_ = color;
  Invalidate();
}

// Double clicks of the right and middle buttons are handled as plain presses; unknown messages
// fall to DefaultHandler, which does nothing here.
void TControl::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_LBUTTONDOWN:
      WMLButtonDown(m);
      break;
    case WM_LBUTTONUP:
      WMLButtonUp(m);
      break;
    case WM_LBUTTONDBLCLK:
      WMLButtonDblClk(m);
      break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      WMRButtonDown(m);
      break;
    case WM_RBUTTONUP:
      WMRButtonUp(m);
      break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
      WMMButtonDown(m);
      break;
    case WM_MBUTTONUP:
      WMMButtonUp(m);
      break;
    case WM_MOUSEMOVE:
      WMMouseMove(m);
      break;
    case WM_NCHITTEST:
      WMNCHitTest(m);
      break;
    case CM_MOUSEENTER:
      CMMouseEnter(m);
      break;
    case CM_MOUSELEAVE:
      CMMouseLeave(m);
      break;
    case CM_ENABLEDCHANGED:
      CMEnabledChanged(m);
      break;
    case CM_VISIBLECHANGED:
      CMVisibleChanged(m);
      break;
    default:
      DefaultHandler(m);
      break;
  }
}

// Synchronous: the handler runs now, and the caller gets whatever Result it left, 0 if untouched.
intptr_t TControl::Perform(uint32_t msg, intptr_t wparam, intptr_t lparam) {
  TMessage m{msg, wparam, lparam, 0};
  WndProc(m);
  return m.Result;
}

void TControl::Invalidate() {
  if (parent_ && visible_) parent_->InvalidateRect(BoundsRect());
}

void TControl::Repaint() {
  Invalidate();
  Update();
}

// Paints the host's pending area now instead of waiting for Qt's paint event.
void TControl::Update() {
  TWinControl* host = IsWindowed() ? static_cast<TWinControl*>(this) : parent_;
  if (host) host->FlushPaint();
}

bool TControl::MouseCapture() const {
  TWinControl* host =
      IsWindowed() ? const_cast<TWinControl*>(static_cast<const TWinControl*>(this)) : parent_;
  return host && host->CaptureControl() == this;
}

// Releasing only clears capture held by this control, so it never takes capture away from another.
void TControl::SetMouseCapture(bool capture) {
  TWinControl* host = IsWindowed() ? static_cast<TWinControl*>(this) : parent_;
  if (!host) return;
  if (capture)
    host->SetCaptureControl(this);
  else if (host->CaptureControl() == this)
    host->SetCaptureControl(nullptr);
}

void TControl::WMLButtonDown(TMessage& m) {
  if (controlStyle_ & csCaptureMouse) SetMouseCapture(true);
  // clicked_ remembers that the press began here; WMLButtonUp turns it into Click.
  if (controlStyle_ & csClickEvents) clicked_ = true;
  const TPoint p = LParamToPoint(m.LParam);
  MouseDown(mbLeft, ShiftFromKeys(m.WParam), p.X, p.Y);
}

void TControl::WMLButtonDblClk(TMessage& m) {
  if (controlStyle_ & csCaptureMouse) SetMouseCapture(true);
  // The second press of a double click leads to no click of its own.
  clicked_ = false;
  if (controlStyle_ & csClickEvents) DblClick();
  const TPoint p = LParamToPoint(m.LParam);
  MouseDown(mbLeft, ShiftFromKeys(m.WParam) | ssDouble, p.X, p.Y);
}

// Capture goes before Click runs. Click needs both a press here and a release inside ClientRect,
// in the control's own coordinates. A release at (60,10) on a 50-wide control gives MouseUp but no
// Click.
void TControl::WMLButtonUp(TMessage& m) {
  if (controlStyle_ & csCaptureMouse) SetMouseCapture(false);
  const TPoint p = LParamToPoint(m.LParam);
  if (clicked_) {
    clicked_ = false;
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

// The default says every point is client area. Any other result from an override makes
// HostMouseEvent start non-client tracking.
void TControl::WMNCHitTest(TMessage& m) {
  m.Result = HTCLIENT;
}

// A nonzero LParam is passed on unchanged. With button B in panel P in form F, B gets 0, and both
// P and F get B.
void TControl::CMMouseEnter(TMessage& m) {
  // The parent hears which of its controls the pointer entered.
  if (parent_)
    parent_->Perform(CM_MOUSEENTER, 0, m.LParam ? m.LParam : reinterpret_cast<intptr_t>(this));
}

void TControl::CMMouseLeave(TMessage& m) {
  if (parent_)
    parent_->Perform(CM_MOUSELEAVE, 0, m.LParam ? m.LParam : reinterpret_cast<intptr_t>(this));
}

void TControl::CMEnabledChanged(TMessage&) {
  Invalidate();
}

// Only graphic controls need their parent to repaint; a windowed control's widget is shown or
// hidden by TWinControl::SetVisible.
void TControl::CMVisibleChanged(TMessage&) {
  if (parent_ && !IsWindowed()) parent_->InvalidateRect(BoundsRect());
}

void TControl::DefaultHandler(TMessage&) {}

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

// --- TGraphicControl ---

TGraphicControl::TGraphicControl(TComponent* owner)
    : TControl(owner), canvas_(std::make_unique<TControlCanvas>(this)) {}

TGraphicControl::~TGraphicControl() = default;

TCanvas* TGraphicControl::Canvas() {
  return canvas_.get();
}

// --- TWinControl ---

TWinControl::TWinControl(TComponent* owner, QWidget* widget)
    : TControl(owner),
      widget_(widget ? widget : new HostWidget),
      dirty_(std::make_unique<QRegion>()),
      alive_(std::make_shared<bool>(true)) {
  // Only a HostWidget is painted from the surface. Any other widget is foreign: the filter
  // observes its mouse events, and hostsPaint_ stays false, which turns off the background fill,
  // non-client hit tests and hot-control cursors.
  if (auto* host = dynamic_cast<HostWidget*>(widget_)) {
    host->control_ = this;
    hostsPaint_ = true;
  } else {
    widget_->installEventFilter(new ForeignFilter(this, widget_));
  }
  widget_->setMouseTracking(true);
  // Zero geometry until SetBounds or SetParent gives it a place.
  widget_->setGeometry(0, 0, 0, 0);
  brush_.SetColor(Color());
  paintCanvas_ = std::make_unique<TControlCanvas>(this);
}

// The flag is cleared first so that handlers still on the stack, which hold copies of alive_, see
// the death.
TWinControl::~TWinControl() {
  *alive_ = false;
  // Children outlive us when another component owns them: let go of them
  // first, and keep Qt from deleting their widgets with ours.
  for (TControl* child : controls_) {
    child->parent_ = nullptr;
    // Qt deletes child widgets along with their parent, so windowed children's widgets are
    // detached before widget_ is deleted.
    if (child->IsWindowed()) {
      QWidget* w = static_cast<TWinControl*>(child)->widget_;
      w->hide();
      w->setParent(nullptr);
    }
  }
  controls_.clear();
  if (parent_) {
    parent_->RemoveControl(this);
    parent_ = nullptr;
  }
  paintCanvas_.reset();
  // The HostWidget is left without a control before it is deleted.
  if (auto* host = dynamic_cast<HostWidget*>(widget_)) host->control_ = nullptr;
  delete widget_;
}

// TComponent::SetName is not virtual, so the widget's object name is brought up to date at these
// calls instead.
void TWinControl::SyncObjectName() {
  const QString name = QString::fromStdString(Name());
  if (widget_->objectName() != name) widget_->setObjectName(name);
}

void TWinControl::SetParent(TWinControl* parent) {
  SyncObjectName();
  if (parent == Parent()) return;
  TControl::SetParent(parent);
  // Geometry is reapplied because Left and Top are now read in the new parent's widget.
  widget_->setParent(parent ? parent->widget_ : nullptr);
  widget_->setGeometry(Left(), Top(), Width(), Height());
  if (parent) widget_->setVisible(Visible());
}

void TWinControl::SetVisible(bool visible) {
  SyncObjectName();
  TControl::SetVisible(visible);
  // Applied even when unchanged: a window without a parent starts hidden.
  widget_->setVisible(visible);
}

void TWinControl::SetEnabled(bool enabled) {
  // Qt's state changes before CM_ENABLEDCHANGED handlers run, so they see a consistent widget.
  widget_->setEnabled(enabled);
  TControl::SetEnabled(enabled);
}

void TWinControl::SetColor(TColor color) {
  brush_.SetColor(color);
  TControl::SetColor(color);
}

void TWinControl::SetHint(std::string hint) {
  TControl::SetHint(std::move(hint));
  // With ShowHint off the widget's tooltip is emptied, yet the hint text is kept.
  widget_->setToolTip(ShowHint() ? QString::fromStdString(Hint()) : QString());
}

void TWinControl::SetShowHint(bool show) {
  TControl::SetShowHint(show);
  widget_->setToolTip(ShowHint() ? QString::fromStdString(Hint()) : QString());
}

void TWinControl::SetCursor(TCursor cursor) {
  TControl::SetCursor(cursor);
  widget_->setCursor(QtCursor(cursor));
}

// Replaces the parent invalidation: Qt moves and repaints the widget itself.
void TWinControl::BoundsChanged(const TRect&) {
  SyncObjectName();
  widget_->setGeometry(Left(), Top(), Width(), Height());
}

void TWinControl::InsertControl(TControl* child) {
  controls_.push_back(child);
}

// Every per-child pointer is cleared so no event is routed to a removed control, and a later press
// cannot count as the second half of a double click on it.
void TWinControl::RemoveControl(TControl* child) {
  controls_.erase(std::remove(controls_.begin(), controls_.end(), child), controls_.end());
  if (capture_ == child) capture_ = nullptr;
  if (grab_ == child) grab_ = nullptr;
  if (hot_ == child) hot_ = nullptr;
  if (lastPressTarget_ == child) lastPressValid_ = false;
}

// controls_ order is z-order, last on top: GraphicControlAt searches from the end and PaintRegion
// paints from the start.
void TWinControl::BringToFront(TControl* child) {
  auto it = std::find(controls_.begin(), controls_.end(), child);
  if (it == controls_.end()) return;
  controls_.erase(it);
  controls_.push_back(child);
  if (child->IsWindowed())
    static_cast<TWinControl*>(child)->widget_->raise();
  else
    child->Invalidate();
}

void TWinControl::SendToBack(TControl* child) {
  auto it = std::find(controls_.begin(), controls_.end(), child);
  if (it == controls_.end()) return;
  controls_.erase(it);
  controls_.insert(controls_.begin(), child);
  if (child->IsWindowed())
    static_cast<TWinControl*>(child)->widget_->lower();
  else
    child->Invalidate();
}

// Windowed children are skipped because they get their own Qt events. Disabled controls count only
// when allowDisabled is true, as for hot tracking and tooltips.
TGraphicControl* TWinControl::GraphicControlAt(int x, int y, bool allowDisabled) const {
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
    TControl* c = *it;
    if (c->IsWindowed() || !c->Visible() || (!allowDisabled && !c->Enabled())) continue;
    if (c->BoundsRect().Contains(x, y)) return static_cast<TGraphicControl*>(c);
  }
  return nullptr;
}

void TWinControl::Invalidate() {
  InvalidateRect(ClientRect());
}

// dirty_ feeds the next FlushPaint; update asks Qt for a paint event over the same area.
void TWinControl::InvalidateRect(const TRect& r) {
  if (r.IsEmpty()) return;
  *dirty_ += QRect(r.Left, r.Top, r.Width(), r.Height());
  widget_->update(r.Left, r.Top, r.Width(), r.Height());
}

void TWinControl::Repaint() {
  Invalidate();
  FlushPaint();
}

// A new surface is filled with Color and wholly dirty, so everything repaints onto it.
void TWinControl::EnsureSurface() {
  // Logical size, device pixels at the window's ratio: a window that moves
  // to a screen of another density gets a new surface and repaints.
  const QSize size = widget_->size();
  const double ratio = widget_->devicePixelRatioF();
  const QSize device = GdiToDevice(QRect(QPoint(0, 0), size), ratio).size();
  if (surface_ && surface_->size() == device && surface_->devicePixelRatio() == ratio) return;
  surface_ = std::make_unique<QImage>(device, QImage::Format_RGB32);
  surface_->setDevicePixelRatio(ratio);
  const TColor rgb = ColorToRGB(Color());
  surface_->fill(qRgb(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb)));
  *dirty_ = QRegion(0, 0, size.width(), size.height());
}

// dirty_ is emptied before painting, so areas invalidated during a Paint wait for the next flush
// instead of being lost.
void TWinControl::FlushPaint() {
  EnsureSurface();
  if (dirty_->isEmpty()) return;
  const QRegion region = dirty_->intersected(QRect(QPoint(0, 0), widget_->size()));
  *dirty_ = QRegion();
  for (const QRect& r : region) PaintRegion(r);
}

void TWinControl::PaintRegion(const QRect& rect) {
  if (!hostsPaint_ || rect.isEmpty()) return;
  // QRect's right() and bottom() are inclusive: rect (10,10) sized 20x5 gives clip {10,10,30,15}.
  const TRect clip{rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1};
  // paintClip_ points at a local, so the scope clears it on every exit, exceptions included.
  struct ClipScope {
    TWinControl* self;
    ~ClipScope() { self->paintClip_ = nullptr; }
  } scope{this};
  paintClip_ = &clip;
  paintCanvas_->Brush()->SetColor(Color());
  paintCanvas_->FillRect(ClientRect());
  PaintWindow(*paintCanvas_);
  // Copy the list: a Paint may change the children.
  const std::vector<TControl*> children = controls_;
  for (TControl* c : children) {
    if (c->IsWindowed() || !c->Visible()) continue;
    // Children outside the clip are not painted; their surface pixels stay as they are.
    if (IntersectRect(c->BoundsRect(), clip).IsEmpty()) continue;
    static_cast<TGraphicControl*>(c)->Paint();
  }
  // No update() here: every invalidation already asked Qt to repaint its
  // area, and asking again from inside a paint event would loop.
}

void TWinControl::PaintWindow(TCanvas&) {}

const QImage& TWinControl::Surface() {
  FlushPaint();
  return *surface_;
}

// Flushed first so the grab includes paint still pending.
QImage TWinControl::Grab() {
  FlushPaint();
  return widget_->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

void TWinControl::SetCaptureControl(TControl* control) {
  capture_ = control;
}

void TWinControl::NonClientMouseDown(intptr_t, TMouseButton, TPoint) {}
void TWinControl::NonClientMouseMove(intptr_t, TPoint) {}
void TWinControl::NonClientMouseUp(intptr_t, TMouseButton, TPoint) {}

// capture_ first, then grab_ (the target of the first press still held), then the enabled graphic
// control under the point, then the host.
TControl* TWinControl::RouteTarget(int x, int y) const {
  if (capture_) return capture_;
  if (grab_) return grab_;
  if (TGraphicControl* g = GraphicControlAt(x, y, false)) return g;
  return const_cast<TWinControl*>(this);
}

// Leave goes before enter. Either handler may delete this host, which the weak copy of alive_
// reveals, or change hot_, so enter goes only if control is still the one wanted.
void TWinControl::SetHot(TControl* control) {
  if (control == hot_) return;
  TControl* old = hot_;
  hot_ = control;
  std::weak_ptr<bool> alive = alive_;
  if (old) old->Perform(CM_MOUSELEAVE, 0, 0);
  if (alive.expired() || !*alive.lock()) return;
  if (hot_ == control && control) control->Perform(CM_MOUSEENTER, 0, 0);
  if (alive.expired() || !*alive.lock()) return;
  if (hostsPaint_) widget_->setCursor(QtCursor(hot_ ? hot_->Cursor() : Cursor()));
}

// While held: if capture B has pointer moving onto C, desired is null, so B hears leave and C
// nothing. Back over B, B hears enter. Otherwise hot_ stays.
void TWinControl::TrackMouse(int x, int y, bool inside) {
  TControl* under = nullptr;
  if (inside) {
    under = GraphicControlAt(x, y, true);
    if (!under) under = this;
  }
  TControl* holder = capture_ ? capture_ : grab_;
  TControl* desired = under;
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

bool TWinControl::HostMouseEvent(QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  const QPoint global = e->globalPosition().toPoint();
  const bool inside = QRect(QPoint(0, 0), widget_->size()).contains(pos);
  // A copy of the flag, valid even if a handler deletes this control.
  auto alive = alive_;
  auto sendTo = [&](TControl* target, uint32_t msg) {
    QPoint p = pos;
    // Graphic targets get points relative to their own top-left; the host keeps its own.
    if (target != this) p -= QPoint(target->Left(), target->Top());
    target->Perform(msg, KeysFromEvent(e), PointToLParam(p.x(), p.y()));
  };
  TMouseButton button = mbLeft;
  if (e->button() == Qt::RightButton) button = mbRight;
  if (e->button() == Qt::MiddleButton) button = mbMiddle;

  switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      const bool qtDouble = e->type() == QEvent::MouseButtonDblClick;
      // Qt follows the press of a double click with a double-click event of
      // the same moment: that press was handled already.
      if (qtDouble && lastPressValid_ && e->timestamp() == lastPressTime_) return true;
      // The first button down: whatever is still held from before lost its
      // release to someone else (a popup menu, the window manager's move).
      if ((e->buttons() & ~e->button()) == Qt::NoButton) ForgetHeldMouse({global.x(), global.y()});
      if (ncTracking_) return true;
      if (!capture_ && !grab_ && hostsPaint_) {
        // Asked only when nothing holds the mouse. A handler may close the window, hence the alive
        // check.
        const intptr_t hit = Perform(WM_NCHITTEST, 0, PointToLParam(global.x(), global.y()));
        if (!*alive) return true;
        if (hit != HTCLIENT) {
          ncTracking_ = true;
          ncHit_ = hit;
          lastPressValid_ = false;
          NonClientMouseDown(hit, button, {global.x(), global.y()});
          return true;
        }
      }
      TControl* target = RouteTarget(pos.x(), pos.y());
      // Set at the first press, so the rest of the gesture goes to the same target.
      if (!grab_) grab_ = target;
      const int distance = QApplication::startDragDistance();
      // With a 400 ms interval, presses at 1000 and 1300 within drag distance make a double. A
      // third at 1500 follows a double, so it counts single.
      const bool timedDouble =
          lastPressValid_ && !lastPressWasDouble_ && lastPressTarget_ == target &&
          lastPressButton_ == button &&
          e->timestamp() - lastPressTime_ <
              static_cast<unsigned long long>(QApplication::doubleClickInterval()) &&
          std::abs(pos.x() - lastPressX_) <= distance &&
          std::abs(pos.y() - lastPressY_) <= distance;
      const bool isDouble = qtDouble || timedDouble;
      lastPressValid_ = true;
      lastPressTarget_ = target;
      lastPressButton_ = button;
      lastPressTime_ = e->timestamp();
      lastPressX_ = pos.x();
      lastPressY_ = pos.y();
      lastPressWasDouble_ = isDouble;
      uint32_t msg = WM_LBUTTONDOWN;
      if (button == mbLeft) msg = isDouble ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN;
      if (button == mbRight) msg = isDouble ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN;
      if (button == mbMiddle) msg = isDouble ? WM_MBUTTONDBLCLK : WM_MBUTTONDOWN;
      sendTo(target, msg);
      if (!*alive) return true;
      TrackMouse(pos.x(), pos.y(), inside);
      return true;
    }
    case QEvent::MouseButtonRelease: {
      if (ncTracking_) {
        // Tracking ends only when every button is up.
        if (e->buttons() == Qt::NoButton) ncTracking_ = false;
        NonClientMouseUp(ncHit_, button, {global.x(), global.y()});
        return true;
      }
      TControl* target = RouteTarget(pos.x(), pos.y());
      uint32_t msg = WM_LBUTTONUP;
      if (button == mbRight) msg = WM_RBUTTONUP;
      if (button == mbMiddle) msg = WM_MBUTTONUP;
      sendTo(target, msg);
      if (!*alive) return true;
      // Held state ends only with the last button released.
      if (e->buttons() == Qt::NoButton) {
        grab_ = nullptr;
        capture_ = nullptr;
      }
      TrackMouse(pos.x(), pos.y(), inside);
      return true;
    }
    case QEvent::MouseMove: {
      // Moving with no buttons held means some release was lost.
      if (e->buttons() == Qt::NoButton) ForgetHeldMouse({global.x(), global.y()});
      if (ncTracking_) {
        NonClientMouseMove(ncHit_, {global.x(), global.y()});
        return true;
      }
      // Enter and leave reach controls before the move message does.
      TrackMouse(pos.x(), pos.y(), inside);
      if (!*alive) return true;
      sendTo(RouteTarget(pos.x(), pos.y()), WM_MOUSEMOVE);
      return true;
    }
    default:
      return false;
  }
}

// Drops grab and capture, and ends any non-client tracking with a left-button release at this
// screen point.
void TWinControl::ForgetHeldMouse(TPoint screen) {
  grab_ = nullptr;
  capture_ = nullptr;
  if (ncTracking_) {
    // Tracking ends as if the button had come up here.
    ncTracking_ = false;
    NonClientMouseUp(ncHit_, mbLeft, screen);
  }
}

// Only for foreign widgets, where entering makes the control itself hot; hosts that paint
// themselves track hot controls through moves.
void TWinControl::HostEnter() {
  if (!hostsPaint_ && !hot_) SetHot(this);
}

// While a button is held, leaving the widget is left to TrackMouse.
void TWinControl::HostLeave() {
  if (!capture_ && !grab_) SetHot(nullptr);
}

// Flushed first so the copy shows every pending invalidation.
void TWinControl::HostPaint(QWidget* widget, const QRect& rect) {
  FlushPaint();
  QPainter p(widget);
  // The surface holds the widget's device pixels: shown one to one.
  p.drawImage(rect, *surface_, GdiToDevice(rect, surface_->devicePixelRatio()));
}

// Disabled controls count too. One without a hint hides any tooltip and consumes the event, so the
// host's tooltip never shows over it.
bool TWinControl::HostToolTip(QHelpEvent* e) {
  TControl* c = GraphicControlAt(e->pos().x(), e->pos().y(), true);
  if (c && c->ShowHint() && !c->Hint().empty()) {
    QToolTip::showText(e->globalPos(), QString::fromStdString(c->Hint()), widget_);
    return true;
  }
  if (c) {
    QToolTip::hideText();
    return true;
  }
  return false;  // the widget's own tooltip, if any
}
