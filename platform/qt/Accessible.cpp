#include "platform/qt/Accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <map>
#include <vector>

#include "platform/qt/Controls.h"
#include "platform/qt/HostWidget.h"
#include "platform/qt/Keyboard.h"
#include "platform/qt/StdCtrls.h"

// Reads the TControl pointer stored as a void* under kControlProperty; a null object, or one
// without the property, gives nullptr.
TControl* ControlOfWidget(const QObject* object) {
  if (!object) return nullptr;
  const QVariant control = object->property(kControlProperty);
  return control.isValid() ? static_cast<TControl*>(control.value<void*>()) : nullptr;
}

// The default has no range, so a windowless control reads as a button or static text;
// GraphicAccessible reads the three outputs as value, minimum and maximum only when this returns
// true.
bool TControl::AccessibleRange(double*, double*, double*) const {
  return false;
}

void TControl::SetAccessibleHidden(bool hidden) {
  // An unchanged flag returns early so that no event is sent; the event names only the invisible
  // state as changed, so readers ask state() again, where HiddenForReaders turns the flag into
  // invisible.
  if (hidden == accessibleHidden_) return;
  accessibleHidden_ = hidden;
  QWidget* widget = IsWindowed() ? static_cast<TWinControl*>(this)->Widget() : nullptr;
  // A windowless control has no widget of its own, so its flag is only stored.
  if (!widget) return;
  QAccessible::State changed;
  changed.invisible = true;
  QAccessibleStateChangeEvent event(widget, changed);
  QAccessible::updateAccessibility(&event);
}

// Stored for every control; a windowed one also copies it onto its widget, taken in the local
// 8-bit encoding like the other texts here.
void TControl::SetAccessibleName(std::string name) {
  accessibleName_ = std::move(name);
  if (IsWindowed())
    static_cast<TWinControl*>(this)->Widget()->setAccessibleName(
        QString::fromLocal8Bit(accessibleName_.c_str()));
}

namespace {

// Whether the widget, or a windowed control it lies on, is hidden from
// screen readers although it shows.
bool HiddenForReaders(const QWidget* widget) {
  // Walks up through every parent widget, so a hidden container hides everything on it from
  // readers.
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    if (const TControl* c = ControlOfWidget(w); c && c->AccessibleHidden()) return true;
  }
  return false;
}

// The named windowless children of a host, in control order.
std::vector<TControl*> NamedChildren(const HostWidget* host) {
  // Built afresh on each call, so it follows the host's current controls; a null host, or one
  // without a control, gives an empty list.
  std::vector<TControl*> named;
  TWinControl* control = host ? host->Control() : nullptr;
  if (!control) return named;
  // The order of Controls(i) fixes the child indexes HostAccessible gives after its widget
  // children.
  for (int i = 0; i < control->ControlCount(); ++i) {
    TControl* c = control->Controls(i);
    // A tab stop shows through its stand-in widget, one of the host's own.
    if (!c->IsWindowed() && !c->AccessibleName().empty() && !c->KeyWidget()) named.push_back(c);
  }
  return named;
}

// One windowless control as assistive technology sees it.
class GraphicAccessible : public QAccessibleInterface,
                          public QAccessibleActionInterface,
                          public QAccessibleValueInterface {
 public:
  // The host is held through a QPointer, so a destroyed host reads as null; the raw control
  // pointer is used only after isValid finds it still named on that host.
  GraphicAccessible(HostWidget* host, TControl* control) : host_(host), control_(control) {}

  // The control may have gone while its host stays: then this is invalid.
  bool isValid() const override {
    // Also false once the host is gone, since NamedChildren of null is empty.
    const std::vector<TControl*> named = NamedChildren(host_);
    return std::find(named.begin(), named.end(), control_) != named.end();
  }
  // No QObject stands behind a windowless control; the interface is reached through the id
  // HostAccessible keeps.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return host_ ? host_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override {
    return host_ ? QAccessible::queryAccessibleInterface(host_.data()) : nullptr;
  }
  // A windowless control is a leaf: it has no children and no child under a point.
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }

  // Name comes from AccessibleName, Description from Hint and Value from AccessibleValue; any
  // other kind, or an invalid interface, gives an empty string.
  QString text(QAccessible::Text t) const override {
    if (!isValid()) return {};
    if (t == QAccessible::Name) return QString::fromLocal8Bit(control_->AccessibleName().c_str());
    if (t == QAccessible::Description) return QString::fromLocal8Bit(control_->Hint().c_str());
    if (t == QAccessible::Value) return QString::fromLocal8Bit(control_->AccessibleValue().c_str());
    return {};
  }
  void setText(QAccessible::Text, const QString&) override {}
  // Left and Top are offsets in the host, mapped to the screen. Example: a control at (10, 20), 80
  // x 24, on a host whose origin is at screen (300, 200) reports (310, 220) with size 80 x 24.
  QRect rect() const override {
    if (!isValid()) return {};
    const QPoint topLeft = host_->mapToGlobal(QPoint(control_->Left(), control_->Top()));
    return QRect(topLeft, QSize(control_->Width(), control_->Height()));
  }
  // Decided on each call: a click handler makes a button, otherwise a range makes a progress bar,
  // else static text, so a handler given later changes the role without a new interface.
  QAccessible::Role role() const override {
    if (!isValid()) return QAccessible::StaticText;
    if (control_->OnClick()) return QAccessible::Button;
    return HasRange() ? QAccessible::ProgressBar : QAccessible::StaticText;
  }
  QAccessible::State state() const override {
    QAccessible::State s;
    if (!isValid()) {
      s.invalid = true;
      return s;
    }
    // Invisible when the control or its host is hidden, or anything from the host upward is hidden
    // for readers; disabled when either one is disabled.
    s.invisible = !control_->Visible() || !host_->isVisible() || HiddenForReaders(host_);
    s.disabled = !control_->Enabled() || !host_->isEnabled();
    return s;
  }
  // The action and value interfaces are offered only for the role that uses them, so static text
  // exposes neither.
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ActionInterface && role() == QAccessible::Button)
      return static_cast<QAccessibleActionInterface*>(this);
    if (type == QAccessible::ValueInterface && role() == QAccessible::ProgressBar)
      return static_cast<QAccessibleValueInterface*>(this);
    return nullptr;
  }

  // A gauge's value, read only.
  QVariant currentValue() const override { return Range(0); }
  void setCurrentValue(const QVariant&) override {}
  // The second and third outputs of AccessibleRange; without a range these are empty QVariants.
  QVariant minimumValue() const override { return Range(1); }
  QVariant maximumValue() const override { return Range(2); }
  QVariant minimumStepSize() const override { return 1; }

  // A single press action, matching the button role.
  QStringList actionNames() const override { return {pressAction()}; }
  // Runs the same OnClick handler a click would, with the control as sender, but only while it is
  // valid, visible and enabled and still has a handler.
  void doAction(const QString& name) override {
    if (name != pressAction() || !isValid()) return;
    const QAccessible::State s = state();
    if (s.invisible || s.disabled || !control_->OnClick()) return;
    control_->OnClick()(control_);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  // Asks only whether a range exists; the outputs are thrown away.
  bool HasRange() const {
    double v, lo, hi;
    return isValid() && control_->AccessibleRange(&v, &lo, &hi);
  }
  // `which` picks value (0), minimum (1) or maximum (2) in the order AccessibleRange fills them; a
  // gauge at 40 of 0..100 answers 40, 0 and 100.
  QVariant Range(int which) const {
    double v[3] = {};
    if (!isValid() || !control_->AccessibleRange(&v[0], &v[1], &v[2])) return {};
    return v[which];
  }

  QPointer<HostWidget> host_;
  TControl* control_;
};

// A host: its widget children as Qt sees them, then its named windowless
// controls.
class HostAccessible : public QAccessibleWidget {
 public:
  // A host that is a top-level window takes the Window role, a child host the Client role.
  explicit HostAccessible(HostWidget* host)
      : QAccessibleWidget(host, host->isWindow() ? QAccessible::Window : QAccessible::Client),
        host_(host) {}
  // Unregisters every GraphicAccessible this host made, so none stays in Qt's registry after the
  // host.
  ~HostAccessible() override {
    for (const auto& [control, id] : ids_) QAccessible::deleteAccessibleInterface(id);
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    if (HiddenForReaders(host_)) s.invisible = true;
    return s;
  }
  // Widget children come first, then the named windowless controls, and child() and indexOfChild()
  // use the same split. Example: 3 widgets and 2 named controls give 5, with the controls at 3 and
  // 4.
  int childCount() const override {
    return QAccessibleWidget::childCount() + static_cast<int>(NamedChildren(host_).size());
  }
  QAccessibleInterface* child(int index) const override {
    const int widgets = QAccessibleWidget::childCount();
    if (index < widgets) return QAccessibleWidget::child(index);
    const std::vector<TControl*> named = NamedChildren(host_);
    const size_t at = static_cast<size_t>(index - widgets);
    return at < named.size() ? Graphic(named[at]) : nullptr;
  }
  // Compares each named control's registered interface with `child` first; anything else is left
  // to Qt's widget lookup.
  int indexOfChild(const QAccessibleInterface* child) const override {
    const std::vector<TControl*> named = NamedChildren(host_);
    for (size_t i = 0; i < named.size(); ++i) {
      const auto it = ids_.find(named[i]);
      if (it != ids_.end() && QAccessible::accessibleInterface(it->second) == child)
        return QAccessibleWidget::childCount() + static_cast<int>(i);
    }
    return QAccessibleWidget::indexOfChild(child);
  }

 private:
  // One interface per control for the host's life, as Qt's cache expects.
  QAccessibleInterface* Graphic(TControl* control) const {
    // Reuses the interface while Qt still holds it under the id; a stale id falls through to a new
    // registration that replaces the map entry.
    const auto it = ids_.find(control);
    if (it != ids_.end()) {
      if (QAccessibleInterface* known = QAccessible::accessibleInterface(it->second)) return known;
    }
    // Qt's registry takes the new interface; ids_ keeps only its id.
    auto* made = new GraphicAccessible(host_, control);
    ids_[control] = QAccessible::registerAccessibleInterface(made);
    return made;
  }

  HostWidget* host_;
  // Mutable because the const child() must create interfaces on first request; entries stay until
  // the host's interface is destroyed.
  mutable std::map<TControl*, QAccessible::Id> ids_;
};

// A windowless tab stop, through the widget that holds the focus for it:
// the control's name, role and press action, the widget's focus and state.
class StandInAccessible : public QAccessibleWidget {
 public:
  explicit StandInAccessible(KeyStandIn* standIn)
      : QAccessibleWidget(standIn, QAccessible::Button), standIn_(standIn) {}

  QString text(QAccessible::Text t) const override {
    TControl* c = standIn_->Control();
    if (t == QAccessible::Name) return QString::fromLocal8Bit(c->AccessibleName().c_str());
    if (t == QAccessible::Description) return QString::fromLocal8Bit(c->Hint().c_str());
    return {};
  }
  QAccessible::Role role() const override {
    return standIn_->Control()->OnClick() ? QAccessible::Button : QAccessible::StaticText;
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    if (HiddenForReaders(standIn_)) s.invisible = true;
    return s;
  }
  QStringList actionNames() const override {
    return role() == QAccessible::Button ? QStringList{pressAction(), setFocusAction()}
                                         : QStringList{setFocusAction()};
  }
  // Press calls the control's OnClick under the same visible and enabled checks as
  // GraphicAccessible; focus and any other action go to Qt's widget handling.
  void doAction(const QString& name) override {
    TControl* c = standIn_->Control();
    if (name == pressAction()) {
      const QAccessible::State s = state();
      if (!s.invisible && !s.disabled && c->OnClick()) c->OnClick()(c);
      return;
    }
    QAccessibleWidget::doAction(name);
  }

 private:
  KeyStandIn* standIn_;
};

// A label: static text, or, while it has an OnClick handler, a link (with
// a caption) or a button (without one, a title-strip control) that is
// pressed like a click. Decided when asked, since a label is often read
// (as its caption is set) before its handler is given.
class LabelAccessible : public QAccessibleWidget {
 public:
  // Starts as static text; role() below decides each time it is asked.
  LabelAccessible(QWidget* widget, TLabel* label)
      : QAccessibleWidget(widget, QAccessible::StaticText), label_(label) {}

  QAccessible::Role role() const override {
    if (!label_->OnClick()) return QAccessible::StaticText;
    return label_->Caption().empty() ? QAccessible::Button : QAccessible::Link;
  }
  QString text(QAccessible::Text t) const override {
    // Falls back to the caption when no accessible name is set.
    if (t == QAccessible::Name) {
      const std::string& name =
          label_->AccessibleName().empty() ? label_->Caption() : label_->AccessibleName();
      return QString::fromLocal8Bit(name.c_str());
    }
    if (t == QAccessible::Description) return QString::fromLocal8Bit(label_->Hint().c_str());
    return QAccessibleWidget::text(t);
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    if (HiddenForReaders(widget())) s.invisible = true;
    return s;
  }
  // A prompt labels the field it is the buddy of.
  QList<std::pair<QAccessibleInterface*, QAccessible::Relation>> relations(
      QAccessible::Relation match) const override {
    auto found = QAccessibleWidget::relations(match);
    // Only when the Label relation is asked for, and only if the underlying QLabel has a buddy, is
    // the buddy's interface added.
    if (match & QAccessible::Label) {
      if (QWidget* buddy = label_->Label()->buddy())
        found.append({QAccessible::queryAccessibleInterface(buddy), QAccessible::Label});
    }
    return found;
  }
  QStringList actionNames() const override {
    if (!label_->OnClick()) return {};
    return {pressAction(), setFocusAction()};
  }
  void doAction(const QString& name) override {
    // Runs OnClick with the label as sender, only while it is visible and enabled and still has a
    // handler.
    if (name == pressAction()) {
      const QAccessible::State s = state();
      if (!s.invisible && !s.disabled && label_->OnClick()) label_->OnClick()(label_);
      return;
    }
    QAccessibleWidget::doAction(name);
  }

 private:
  TLabel* label_;
};

// A label is recognized by the TControl stored on its widget before the widget-class checks run;
// an object that matches none gets nullptr, which leaves it to Qt's own interfaces.
QAccessibleInterface* Factory(const QString&, QObject* object) {
  if (auto* label = dynamic_cast<TLabel*>(ControlOfWidget(object)))
    return new LabelAccessible(static_cast<QWidget*>(object), label);
  if (auto* host = dynamic_cast<HostWidget*>(object)) return new HostAccessible(host);
  if (auto* standIn = dynamic_cast<KeyStandIn*>(object)) return new StandInAccessible(standIn);
  return nullptr;
}

}  // namespace

void InstallAccessibility() {
  // The static flag makes repeated calls harmless: the factory is installed once per process.
  static bool installed = false;
  if (installed) return;
  installed = true;
  QAccessible::installFactory(Factory);
}
