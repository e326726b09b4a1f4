// The windowed host and its painting: the QWidget behind a TWinControl,
// the retained surface it shows, the paint cycle that fills the surface
// (background, PaintWindow, graphic children), and the canvases that draw
// on it.
#include "platform/qt/Controls.h"

#include <QHelpEvent>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QToolTip>
#include <QVariant>
#include <QWidget>
#include <algorithm>

#include "platform/qt/Accessible.h"
#include "platform/qt/GdiImage.h"
#include "platform/qt/GdiScope.h"
#include "platform/qt/HostWidget.h"
#include "platform/qt/Mouse.h"

// A canvas onto the retained surface of a host: the host itself (for
// PaintWindow) or a graphic control's rectangle on its parent.
class TControlCanvas : public TCanvas {
 public:
  explicit TControlCanvas(TControl* control)
      : TCanvas(nullptr), control_(control), dc_(CreateWindowDC([this] { return Target(); })) {
    SetHandle(dc_.Get());
  }

 private:
  GdiWindowTarget Target() const {
    GdiWindowTarget t;
    TWinControl* host =
        control_->IsWindowed() ? static_cast<TWinControl*>(control_) : control_->Parent();
    if (!host || !control_->Visible()) return t;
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
    t.clip = GdiToDevice(box, t.ratio).intersected(t.image->rect());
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
  ScopedDC dc_;
};

namespace {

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
    default:
      return Qt::ArrowCursor;
  }
}

}  // namespace

// --- TGraphicControl ---

TGraphicControl::TGraphicControl(TComponent* owner)
    : TControl(owner), canvas_(std::make_unique<TControlCanvas>(this)) {}

TGraphicControl::~TGraphicControl() = default;

TCanvas* TGraphicControl::Canvas() {
  return canvas_.get();
}

// --- TWinControl: the widget ---

TWinControl::TWinControl(TComponent* owner, QWidget* widget)
    : TControl(owner),
      widget_(widget ? widget : new HostWidget),
      dirty_(std::make_unique<QRegion>()),
      mouse_(std::make_unique<HostMouse>(this)),
      alive_(std::make_shared<bool>(true)) {
  if (auto* host = dynamic_cast<HostWidget*>(widget_)) {
    host->control_ = this;
    hostsPaint_ = true;
  } else {
    // A foreign widget paints itself; its mouse events become messages.
    mouse_->WatchForeignWidget(widget_);
  }
  widget_->setMouseTracking(true);
  widget_->setGeometry(0, 0, 0, 0);
  // So that what is built on the widget (screen readers) finds the control.
  widget_->setProperty(kControlProperty, QVariant::fromValue(static_cast<void*>(this)));
  brush_.SetColor(Color());
  paintCanvas_ = std::make_unique<TControlCanvas>(this);
}

TWinControl::~TWinControl() {
  *alive_ = false;
  // Children outlive us when another component owns them: let go of them
  // first, and keep Qt from deleting their widgets with ours.
  for (TControl* child : controls_) {
    child->parent_ = nullptr;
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
  if (auto* host = dynamic_cast<HostWidget*>(widget_)) host->control_ = nullptr;
  delete widget_;
}

void TWinControl::SyncObjectName() {
  const QString name = QString::fromStdString(Name());
  if (widget_->objectName() != name) widget_->setObjectName(name);
}

void TWinControl::SetParent(TWinControl* parent) {
  SyncObjectName();
  if (parent == Parent()) return;
  TControl::SetParent(parent);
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
  widget_->setEnabled(enabled);
  TControl::SetEnabled(enabled);
}

void TWinControl::SetColor(TColor color) {
  brush_.SetColor(color);
  TControl::SetColor(color);
}

void TWinControl::SetHint(std::string hint) {
  TControl::SetHint(std::move(hint));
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

void TWinControl::ShowCursorOf(TControl* control) {
  if (hostsPaint_) widget_->setCursor(QtCursor(control ? control->Cursor() : Cursor()));
}

void TWinControl::BoundsChanged(const TRect&) {
  SyncObjectName();
  widget_->setGeometry(Left(), Top(), Width(), Height());
}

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

// --- TWinControl: painting ---

void TWinControl::Invalidate() {
  InvalidateRect(ClientRect());
}

void TWinControl::InvalidateRect(const TRect& r) {
  if (r.IsEmpty()) return;
  *dirty_ += QRect(r.Left, r.Top, r.Width(), r.Height());
  widget_->update(r.Left, r.Top, r.Width(), r.Height());
}

void TWinControl::Repaint() {
  Invalidate();
  FlushPaint();
}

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

void TWinControl::FlushPaint() {
  EnsureSurface();
  if (dirty_->isEmpty()) return;
  const QRegion region = dirty_->intersected(QRect(QPoint(0, 0), widget_->size()));
  *dirty_ = QRegion();
  for (const QRect& r : region) PaintRegion(r);
}

void TWinControl::PaintRegion(const QRect& rect) {
  if (!hostsPaint_ || rect.isEmpty()) return;
  const TRect clip{rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1};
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

QImage TWinControl::Grab() {
  FlushPaint();
  return widget_->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

void TWinControl::HostPaint(QWidget* widget, const QRect& rect) {
  FlushPaint();
  QPainter p(widget);
  // The surface holds the widget's device pixels: shown one to one.
  p.drawImage(rect, *surface_, GdiToDevice(rect, surface_->devicePixelRatio()));
}
