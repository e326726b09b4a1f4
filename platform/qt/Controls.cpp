// The control model and its messages: where a control sits, what it shows
// and whether it is on, the list of a host's children, and the one entry
// (WndProc) that hands each message to its handler. The windowed host and
// its painting live in platform/qt/WinControl.cpp, the mouse in
// platform/qt/Mouse.cpp.
#include "platform/qt/Controls.h"

#include <algorithm>

#include "platform/qt/Keyboard.h"
#include "platform/qt/Mouse.h"

// --- TControl ---

TControl::TControl(TComponent* owner) : TComponent(owner) {}

TControl::~TControl() {
  // The stand-in must not report to a control that is going.
  keyFocus_.reset();
  if (parent_) {
    // What it showed goes at the parent's next paint.
    if (!IsWindowed() && visible_) parent_->InvalidateRect(BoundsRect());
    parent_->RemoveControl(this);
  }
}

// Returning early when the parent is unchanged keeps the control from being pushed into the same
// host's list twice, since InsertControl appends without checking. The old area is invalidated
// before removal and the new one after insertion, so both hosts repaint. Only windowless controls
// do this, because a windowed one has its own widget.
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
  SyncKeyWidget();
}

void TControl::SetBounds(int left, int top, int width, int height) {
  // An unchanged rectangle returns before anything is invalidated. A negative size is stored as
  // zero: SetBounds(10, 10, -5, 20) gives BoundsRect {10, 10, 10, 30}.
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  const TRect old = BoundsRect();
  left_ = left;
  top_ = top;
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  BoundsChanged(old);
}

// Both the old and the new rectangle are invalidated, so the area the control leaves is repainted
// too. Moving a 40-wide control from left 0 to left 50 dirties 0..40 and 50..90.
void TControl::BoundsChanged(const TRect& old) {
  if (parent_ && visible_) {
    parent_->InvalidateRect(old);
    parent_->InvalidateRect(BoundsRect());
  }
  SyncKeyWidget();
}

// The flag is stored before CM_VISIBLECHANGED is sent, so its handler sees the new state.
void TControl::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  Perform(CM_VISIBLECHANGED, visible ? 1 : 0, 0);
  SyncKeyWidget();
}

void TControl::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Perform(CM_ENABLEDCHANGED, 0, 0);
  SyncKeyWidget();
}

void TControl::SetColor(TColor color) {
  if (color == color_) return;
  color_ = color;
  Invalidate();
}

// Right and middle double clicks go to their press handlers; only the left button has a separate
// double-click handler.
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

intptr_t TControl::Perform(uint32_t msg, intptr_t wparam, intptr_t lparam) {
  // Result starts at 0, so a message that no handler answers returns 0.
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

void TControl::Update() {
  // A windowed control flushes its own surface and a windowless one its parent's; without a parent
  // nothing happens.
  TWinControl* host = IsWindowed() ? static_cast<TWinControl*>(this) : parent_;
  if (host) host->FlushPaint();
}

void TControl::WMNCHitTest(TMessage& m) {
  m.Result = HTCLIENT;
}

void TControl::CMEnabledChanged(TMessage&) {
  Invalidate();
}

void TControl::CMVisibleChanged(TMessage&) {
  // InvalidateRect is used instead of Invalidate, which skips hidden controls; this way hiding
  // also clears the area the control covered.
  if (parent_ && !IsWindowed()) parent_->InvalidateRect(BoundsRect());
}

void TControl::DefaultHandler(TMessage&) {}

// --- TWinControl: its children ---

void TWinControl::InsertControl(TControl* child) {
  controls_.push_back(child);
}

void TWinControl::RemoveControl(TControl* child) {
  // Every entry for the child is erased. The host's mouse then forgets it, so capture and hover
  // never refer to a removed control.
  controls_.erase(std::remove(controls_.begin(), controls_.end(), child), controls_.end());
  mouse_->Forget(child);
}

TGraphicControl* TWinControl::GraphicControlAt(int x, int y, bool allowDisabled) const {
  // The search runs from the end of the list because later controls paint on top, so the topmost
  // one under the point wins. Windowed children are skipped, since their own widgets receive their
  // events.
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
    TControl* c = *it;
    if (c->IsWindowed() || !c->Visible() || (!allowDisabled && !c->Enabled())) continue;
    if (c->BoundsRect().Contains(x, y)) return static_cast<TGraphicControl*>(c);
  }
  return nullptr;
}
