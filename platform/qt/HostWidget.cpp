/*
 * Puts a TWinControl's events onto a QWidget: paint, mouse, enter/leave and tooltip events go to
 * the attached control. Until a control is attached, and for mouse events the control turns down,
 * QWidget's own handling runs. Double clicks go only to the control.
 */
#include "platform/qt/HostWidget.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>

#include "platform/qt/Controls.h"

HostWidget::HostWidget(QWidget* parent) : QWidget(parent) {
  // The control paints every pixel from its retained surface.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void HostWidget::paintEvent(QPaintEvent* event) {
  // With no control attached nothing is painted, even though the widget is marked opaque.
  if (control_) control_->HostPaint(this, event->rect());
}

void HostWidget::mousePressEvent(QMouseEvent* event) {
  // QWidget's default runs only when no control is attached or HostMouseEvent returns false.
  if (!control_ || !control_->HostMouseEvent(event)) QWidget::mousePressEvent(event);
}

void HostWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (!control_ || !control_->HostMouseEvent(event)) QWidget::mouseReleaseEvent(event);
}

void HostWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  // Not QWidget's default (which would deliver a second press).
  if (control_) control_->HostMouseEvent(event);
}

void HostWidget::mouseMoveEvent(QMouseEvent* event) {
  if (!control_ || !control_->HostMouseEvent(event)) QWidget::mouseMoveEvent(event);
}

void HostWidget::enterEvent(QEnterEvent* event) {
  if (control_) control_->HostEnter();
  QWidget::enterEvent(event);
}

void HostWidget::leaveEvent(QEvent* event) {
  if (control_) control_->HostLeave();
  QWidget::leaveEvent(event);
}

bool HostWidget::event(QEvent* event) {
  // A tooltip the control handles ends here; any other event, or a tooltip it declines, goes on to
  // QWidget::event.
  if (event->type() == QEvent::ToolTip && control_ &&
      control_->HostToolTip(static_cast<QHelpEvent*>(event)))
    return true;
  return QWidget::event(event);
}
