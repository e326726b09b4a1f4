// The QWidget behind a TWinControl: it shows the control's retained surface
// and hands mouse, enter/leave and tooltip events to the control.
//
// What may be relied on: a TWinControl constructed with a HostWidget (or a
// subclass) attaches itself to it. A subclass may override other events
// (closeEvent, keyPressEvent, ...); if it overrides a mouse, paint, enter,
// leave or tooltip handler it must call this class's version.
#pragma once

#include <QWidget>

class TWinControl;

class HostWidget : public QWidget {
 public:
  explicit HostWidget(QWidget* parent = nullptr);

  TWinControl* Control() const { return control_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  friend class TWinControl;
  TWinControl* control_ = nullptr;
};
