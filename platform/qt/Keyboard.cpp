// Keyboard focus for controls: tab stops, the stand-in widget of a
// windowless control, and the keys that press a control.
#include "platform/qt/Keyboard.h"

#include <QEvent>
#include <QKeyEvent>

#include "platform/qt/Controls.h"

namespace {

// Gives a windowed control's own widget the keys that press it.
class KeyFilter : public QObject {
 public:
  KeyFilter(TControl* control, QObject* parent) : QObject(parent), control_(control) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Repaints on focus changes so the control can draw or remove its focus mark. Focus events
    // still pass on, because HandleButtonKey returns false for anything but key events.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
      static_cast<QWidget*>(watched)->update();
    return HandleButtonKey(control_, event, spaceDown_);
  }

 private:
  TControl* control_;
  bool spaceDown_ = false;
};

}  // namespace

bool HandleButtonKey(TControl* control, QEvent* event, bool& spaceDown) {
  // Losing focus between Space going down and coming up cancels the pending press, so a later
  // release does not click.
  if (event->type() == QEvent::FocusOut) spaceDown = false;
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  // The keypad flag is masked off so keypad Enter counts as a plain key. Any other modifier
  // (Shift, Ctrl, Alt) leaves the key to others.
  const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
  if (modifiers != Qt::NoModifier) return false;
  const bool press = event->type() == QEvent::KeyPress;
  switch (key->key()) {
    case Qt::Key_Space:
      // Repeats are consumed without changing state, so holding Space still gives exactly one
      // press, on release.
      if (key->isAutoRepeat()) return true;
      if (press) {
        spaceDown = true;
      } else if (spaceDown) {
        spaceDown = false;
        control->KeyPress();
      }
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Releases of Enter and Return are consumed too, but only the first press clicks.
      if (press && !key->isAutoRepeat()) control->KeyPress();
      return true;
    default:
      return false;
  }
}

KeyStandIn::KeyStandIn(TControl* control, QWidget* host) : QWidget(host), control_(control) {
  setObjectName(QString::fromStdString(control->Name()));
  setFocusPolicy(Qt::TabFocus);
  // The host draws the control and takes its mouse; this only holds the
  // focus in the host's tab order.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setAutoFillBackground(false);
}

bool KeyStandIn::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::Paint:
      return true;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
      // The control is invalidated rather than this widget, since the host draws it. The break
      // lets QWidget process the focus change as well.
      control_->Invalidate();
      break;
    default:
      break;
  }
  if (HandleButtonKey(control_, event, spaceDown_)) return true;
  return QWidget::event(event);
}

TKeyFocus::~TKeyFocus() {
  delete filter.data();
  if (standIn) delete widget.data();
}

// --- TControl: the keyboard ---

bool TControl::TabStop() const {
  return keyFocus_ != nullptr;
}

void TControl::SetTabStop(bool tabStop) {
  if (tabStop == TabStop()) return;
  if (!tabStop) {
    keyFocus_.reset();
    return;
  }
  keyFocus_ = std::make_unique<TKeyFocus>();
  if (IsWindowed()) {
    QWidget* own = static_cast<TWinControl*>(this)->Widget();
    own->setFocusPolicy(Qt::TabFocus);
    keyFocus_->widget = own;
    // The filter is parented to the widget and dies with it; the QPointer then reads null.
    keyFocus_->filter = new KeyFilter(this, own);
    own->installEventFilter(keyFocus_->filter);
  } else {
    keyFocus_->standIn = true;
    SyncKeyWidget();
  }
}

QWidget* TControl::KeyWidget() const {
  return keyFocus_ ? keyFocus_->widget.data() : nullptr;
}

bool TControl::Focused() const {
  QWidget* w = KeyWidget();
  return w && w->hasFocus();
}

void TControl::SetFocus() {
  if (QWidget* w = KeyWidget()) w->setFocus(Qt::OtherFocusReason);
}

void TControl::KeyPress() {
  if (Visible() && Enabled()) Click();
}

void TControl::SyncKeyWidget() {
  if (!keyFocus_ || !keyFocus_->standIn) return;
  QWidget* host = parent_ ? parent_->Widget() : nullptr;
  QWidget* standIn = keyFocus_->widget.data();
  if (standIn && standIn->parentWidget() != host) {
    delete standIn;
    standIn = nullptr;
  }
  if (!host) return;
  if (!standIn) {
    standIn = new KeyStandIn(this, host);
    keyFocus_->widget = standIn;
  }
  standIn->setGeometry(left_, top_, width_, height_);
  standIn->setEnabled(enabled_);
  standIn->setVisible(visible_);
}
