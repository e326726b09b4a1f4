// Controls: the windowless kind (TGraphicControl) that draws on its parent's
// surface, and the windowed kind (TWinControl) backed by a real QWidget that
// hosts both kinds of children.
//
// What the rest of the program may rely on:
// - Every control handles messages in WndProc, which calls the virtual
//   handler for the message (WMLButtonDown, CMMouseEnter, ...); a handler
//   passes a message on by calling the base class's handler. Perform sends
//   a message synchronously and returns its Result.
// - Inherited mouse handling: a press captures the mouse until every button
//   is up; a left release inside the control after a left press raises
//   OnClick, then OnMouseUp; a second left press on the same control within
//   QApplication::doubleClickInterval() arrives as WM_LBUTTONDBLCLK (OnDblClick,
//   then OnMouseDown with ssDouble) and its release raises no OnClick.
// - CM_MOUSEENTER / CM_MOUSELEAVE reach disabled graphic controls too; while
//   a control holds the capture only it gets them (as the pointer leaves and
//   re-enters it). Disabled graphic controls get no other mouse messages:
//   those go to the host itself.
// - A TWinControl keeps a retained surface of its widget's size, holding
//   device pixels at the window's device pixel ratio (Surface() is that
//   image; its devicePixelRatio says the ratio). Its paint
//   cycle paints, inside the invalidated area, its Color, then PaintWindow,
//   then each visible graphic child in control order (later ones on top).
//   A graphic control's Canvas draws straight onto that surface, clipped to
//   the control, in or out of a paint cycle: what a direct paint leaves
//   alone keeps its earlier look. The screen shows the surface.
// - A press on the host's own surface first asks WndProc for WM_NCHITTEST
//   (screen point in LParam). HTCLIENT (the default) means ordinary mouse
//   messages; any other answer starts non-client tracking: the press, the
//   moves until release and the release go to NonClientMouse* instead. If
//   the release never arrives (the window manager took the mouse), the next
//   move with no button held, or the next first press, ends the tracking
//   with NonClientMouseUp.
//
// The model and its message dispatch are in Controls.cpp, the windowed host
// and its painting in WinControl.cpp, the mouse in Mouse.cpp (and Mouse.h).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Messages.h"
#include "platform/Types.h"
#include "platform/qt/Graphics.h"

class QWidget;
class QImage;
class QRegion;
class QRect;
class QMouseEvent;
class QHelpEvent;
class TWinControl;
class TControlCanvas;
class HostWidget;
class HostMouse;
struct TKeyFocus;

enum TMouseButton { mbLeft, mbRight, mbMiddle };
using TShiftState = uint32_t;
constexpr TShiftState ssShift = 1;
constexpr TShiftState ssAlt = 2;
constexpr TShiftState ssCtrl = 4;
constexpr TShiftState ssLeft = 8;
constexpr TShiftState ssRight = 16;
constexpr TShiftState ssMiddle = 32;
constexpr TShiftState ssDouble = 64;

using TNotifyEvent = std::function<void(TComponent* sender)>;
using TMouseEvent =
    std::function<void(TComponent* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(TComponent* sender, TShiftState shift, int x, int y)>;

using TControlStyle = uint32_t;
constexpr TControlStyle csCaptureMouse = 1;
constexpr TControlStyle csClickEvents = 2;
constexpr TControlStyle csDoubleClicks = 4;
constexpr TControlStyle csOpaque = 8;

// Cursor shapes, mapped to Qt's at the host.
using TCursor = int;
constexpr TCursor crDefault = 0;
constexpr TCursor crArrow = -2;
constexpr TCursor crCross = -3;
constexpr TCursor crIBeam = -4;
constexpr TCursor crSizeAll = -22;
constexpr TCursor crHandPoint = -21;
constexpr TCursor crHourGlass = -11;

class TControl : public TComponent {
 public:
  explicit TControl(TComponent* owner);
  ~TControl() override;

  TWinControl* Parent() const { return parent_; }
  virtual void SetParent(TWinControl* parent);

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
  void SetTop(int v) { SetBounds(left_, v, width_, height_); }
  void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
  void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
  virtual void SetBounds(int left, int top, int width, int height);
  TRect BoundsRect() const { return {left_, top_, left_ + width_, top_ + height_}; }
  TRect ClientRect() const { return {0, 0, width_, height_}; }

  bool Visible() const { return visible_; }
  virtual void SetVisible(bool visible);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  bool Enabled() const { return enabled_; }
  // Sends CM_ENABLEDCHANGED when the value changes.
  virtual void SetEnabled(bool enabled);
  const std::string& Hint() const { return hint_; }
  virtual void SetHint(std::string hint) { hint_ = std::move(hint); }
  bool ShowHint() const { return showHint_; }
  virtual void SetShowHint(bool show) { showHint_ = show; }
  TCursor Cursor() const { return cursor_; }
  virtual void SetCursor(TCursor cursor) { cursor_ = cursor; }
  // What screen readers announce (platform/qt/Accessible.h); a windowless
  // control with a name shows to them as a child of its host.
  const std::string& AccessibleName() const { return accessibleName_; }
  void SetAccessibleName(std::string name);
  // What screen readers read as its value ("" for none), the range of a
  // control that shows a quantity (a gauge; false for none), and whether a
  // control that shows is hidden from them (a page that another page
  // covers).
  const std::string& AccessibleValue() const { return accessibleValue_; }
  void SetAccessibleValue(std::string value) { accessibleValue_ = std::move(value); }
  virtual bool AccessibleRange(double* value, double* minimum, double* maximum) const;
  bool AccessibleHidden() const { return accessibleHidden_; }
  void SetAccessibleHidden(bool hidden);
  TColor Color() const { return color_; }
  // Stores the colour and invalidates the control.
  virtual void SetColor(TColor color);

  TControlStyle ControlStyle() const { return controlStyle_; }
  void SetControlStyle(TControlStyle style) { controlStyle_ = style; }

  // The message entry: dispatches to the handlers below.
  virtual void WndProc(TMessage& message);
  intptr_t Perform(uint32_t msg, intptr_t wparam = 0, intptr_t lparam = 0);

  // Marks the control's area for the parent's next paint cycle.
  virtual void Invalidate();
  // Invalidates and runs the paint cycle for it now.
  virtual void Repaint();
  void Update();  // runs the pending paint cycle of the host now

  const TNotifyEvent& OnClick() const { return onClick_; }
  void SetOnClick(TNotifyEvent e) { onClick_ = std::move(e); }
  const TNotifyEvent& OnDblClick() const { return onDblClick_; }
  void SetOnDblClick(TNotifyEvent e) { onDblClick_ = std::move(e); }
  const TMouseEvent& OnMouseDown() const { return onMouseDown_; }
  void SetOnMouseDown(TMouseEvent e) { onMouseDown_ = std::move(e); }
  const TMouseEvent& OnMouseUp() const { return onMouseUp_; }
  void SetOnMouseUp(TMouseEvent e) { onMouseUp_ = std::move(e); }
  const TMouseMoveEvent& OnMouseMove() const { return onMouseMove_; }
  void SetOnMouseMove(TMouseMoveEvent e) { onMouseMove_ = std::move(e); }

  // Whether this control holds the mouse capture of its host.
  bool MouseCapture() const;
  void SetMouseCapture(bool capture);

  virtual bool IsWindowed() const { return false; }

  // The keyboard (platform/qt/Keyboard.cpp). A tab stop takes the focus by Tab
  // (not by a click, which would leave Enter on a control the mouse merely
  // used) in the order tab stops were placed in their window; Space, Enter and
  // Return then press it (KeyPress). A windowless tab stop gets a stand-in
  // widget over its rectangle that holds the focus for it, shows to screen
  // readers as the control and repaints the control when the focus comes
  // or goes, so that its Paint can draw a focus mark (Focused).
  bool TabStop() const;
  void SetTabStop(bool tabStop);
  bool Focused() const;
  void SetFocus();
  // The widget that holds the focus for this control; null for no tab stop.
  QWidget* KeyWidget() const;
  // A key pressed the control: OnClick, while it is visible and enabled.
  virtual void KeyPress();

 protected:
  // Handlers. The base versions are the inherited handling.
  virtual void WMLButtonDown(TMessage& message);
  virtual void WMLButtonUp(TMessage& message);
  virtual void WMLButtonDblClk(TMessage& message);
  virtual void WMRButtonDown(TMessage& message);
  virtual void WMRButtonUp(TMessage& message);
  virtual void WMMButtonDown(TMessage& message);
  virtual void WMMButtonUp(TMessage& message);
  virtual void WMMouseMove(TMessage& message);
  virtual void WMNCHitTest(TMessage& message);       // HTCLIENT
  virtual void CMMouseEnter(TMessage& message);      // passes it to the parent
  virtual void CMMouseLeave(TMessage& message);      // passes it to the parent
  virtual void CMEnabledChanged(TMessage& message);  // Invalidate
  virtual void CMVisibleChanged(TMessage& message);
  // Anything without a handler; does nothing.
  virtual void DefaultHandler(TMessage& message);

  virtual void Click();
  virtual void DblClick();
  virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
  virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
  virtual void MouseMove(TShiftState shift, int x, int y);

  // Geometry changed: windowed controls move their widget.
  virtual void BoundsChanged(const TRect& old);

 private:
  friend class TWinControl;
  TWinControl* parent_ = nullptr;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  bool visible_ = true;
  bool enabled_ = true;
  bool showHint_ = false;
  bool clicked_ = false;
  std::string hint_;
  std::string accessibleName_;
  std::string accessibleValue_;
  bool accessibleHidden_ = false;
  TCursor cursor_ = crDefault;
  TColor color_ = clBtnFace;
  TControlStyle controlStyle_ = csCaptureMouse | csClickEvents | csDoubleClicks;
  TNotifyEvent onClick_, onDblClick_;
  TMouseEvent onMouseDown_, onMouseUp_;
  TMouseMoveEvent onMouseMove_;
  std::unique_ptr<TKeyFocus> keyFocus_;
  void SyncKeyWidget();
};

// A control without a window of its own: it draws on its parent's surface
// within its rectangle and gets its mouse messages from its parent.
class TGraphicControl : public TControl {
 public:
  explicit TGraphicControl(TComponent* owner);
  ~TGraphicControl() override;

  // Draws onto the parent's retained surface, clipped to this control (and,
  // during a paint cycle, to the area being painted). Without a parent, or
  // while hidden, it draws nothing.
  TCanvas* Canvas();

  // The opaque flag lives in ControlStyle (csOpaque).
  bool Opaque() const { return (ControlStyle() & csOpaque) != 0; }

  // Draws the control; called by the parent's paint cycle and by anyone
  // who wants the control drawn at once.
  virtual void Paint() {}

 private:
  std::unique_ptr<TControlCanvas> canvas_;
};

// A control backed by a QWidget. Hosts child controls and paints its
// graphic children; subclasses may supply their own widget (a
// HostWidget subclass (platform/qt/HostWidget.h) keeps the full hosting; any
// other widget paints itself, and its mouse events are turned into this
// control's messages (OnMouseDown/Up/Move/Click) without being taken away
// from it). The widget's object name follows Name() when the control is
// placed, moved or shown.
class TWinControl : public TControl {
 public:
  // widget: null creates a plain host widget. The control owns the widget.
  explicit TWinControl(TComponent* owner, QWidget* widget = nullptr);
  ~TWinControl() override;

  QWidget* Widget() const { return widget_; }
  bool IsWindowed() const override { return true; }

  void SetParent(TWinControl* parent) override;
  void SetVisible(bool visible) override;
  void SetEnabled(bool enabled) override;
  void SetColor(TColor color) override;
  void SetHint(std::string hint) override;
  void SetShowHint(bool show) override;
  void SetCursor(TCursor cursor) override;

  // The brush the background is painted with; its colour follows Color.
  TBrush* Brush() { return &brush_; }

  // Children in control order, graphic and windowed alike.
  int ControlCount() const { return static_cast<int>(controls_.size()); }
  TControl* Controls(int index) const { return controls_.at(index); }
  void BringToFront(TControl* child);
  void SendToBack(TControl* child);
  // The topmost visible graphic child under a client point (disabled ones
  // only when allowDisabled), or null.
  TGraphicControl* GraphicControlAt(int x, int y, bool allowDisabled) const;

  void Invalidate() override;
  void InvalidateRect(const TRect& rect);  // client coordinates
  void Repaint() override;
  // Runs the pending paint cycle into the retained surface now.
  void FlushPaint();

  // The retained surface (client size in device pixels, devicePixelRatio
  // set), after running any pending paint.
  const QImage& Surface();
  // What the widget shows, child widgets included.
  QImage Grab();

  // The control holding the mouse capture on this host, or null.
  TControl* CaptureControl() const;
  void SetCaptureControl(TControl* control);

  // Non-client tracking (see the top of this file). Screen coordinates.
  virtual void NonClientMouseDown(intptr_t hitTest, TMouseButton button, TPoint screen);
  virtual void NonClientMouseMove(intptr_t hitTest, TPoint screen);
  virtual void NonClientMouseUp(intptr_t hitTest, TMouseButton button, TPoint screen);

  // Event entry points of the host widget; HostWidget and the event filter
  // of a foreign widget call them. They return true when the event was used.
  bool HostMouseEvent(QMouseEvent* event);
  void HostEnter();
  void HostLeave();
  void HostPaint(QWidget* widget, const QRect& rect);
  bool HostToolTip(QHelpEvent* event);

 protected:
  // Paints the control's own decoration after the background, before the
  // graphic children (panels draw bevels here). Default: nothing.
  virtual void PaintWindow(TCanvas& canvas);
  void BoundsChanged(const TRect& old) override;

 private:
  friend class TControl;
  friend class TControlCanvas;
  friend class HostMouse;
  friend class HostWidget;
  void InsertControl(TControl* child);
  void RemoveControl(TControl* child);
  void SyncObjectName();
  void EnsureSurface();
  void PaintRegion(const QRect& rect);
  // Shows the cursor of the control under the pointer (the host's own for
  // null), when the host paints its surface itself.
  void ShowCursorOf(TControl* control);

  QWidget* widget_;
  bool hostsPaint_ = false;
  std::vector<TControl*> controls_;
  TBrush brush_;
  std::unique_ptr<QImage> surface_;
  std::unique_ptr<QRegion> dirty_;
  std::unique_ptr<TControlCanvas> paintCanvas_;
  const TRect* paintClip_ = nullptr;  // set during a paint cycle
  std::unique_ptr<HostMouse> mouse_;
  std::shared_ptr<bool> alive_;  // a handler may delete this host
};
