// Sends mouse events to a widget with timestamps we control, so that
// double clicks happen exactly when a test wants them and never by chance.
#pragma once

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QWidget>

class MouseDriver {
 public:
  explicit MouseDriver(QWidget* widget) : widget_(widget) {}

  void Press(int x, int y, Qt::MouseButton button = Qt::LeftButton) {
    buttons_ |= button;
    Send(QEvent::MouseButtonPress, x, y, button);
  }
  void Release(int x, int y, Qt::MouseButton button = Qt::LeftButton) {
    buttons_ &= ~button;
    Send(QEvent::MouseButtonRelease, x, y, button);
  }
  void Move(int x, int y) { Send(QEvent::MouseMove, x, y, Qt::NoButton); }
  // Qt's own double-click event (what QTest::mouseDClick sends).
  void QtDoubleClick(int x, int y, Qt::MouseButton button = Qt::LeftButton) {
    buttons_ |= button;
    Send(QEvent::MouseButtonDblClick, x, y, button);
  }
  // The double-click event Qt sends right after the press it belongs to,
  // with that press's timestamp.
  void QtDoubleClickOfLastPress(int x, int y, Qt::MouseButton button = Qt::LeftButton) {
    time_ -= 1;
    Send(QEvent::MouseButtonDblClick, x, y, button);
  }
  void Click(int x, int y) {
    Press(x, y);
    Release(x, y);
  }
  void Leave() {
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(widget_, &e);
  }
  // Lets more than the double-click time pass.
  void Pause() { time_ += QApplication::doubleClickInterval() + 100; }
  // Lets a short time pass (well inside the double-click time).
  void Tick(int ms = 10) { time_ += ms; }

 private:
  void Send(QEvent::Type type, int x, int y, Qt::MouseButton button) {
    const QPointF local(x, y);
    QMouseEvent e(type, local, widget_->mapToGlobal(local), button, buttons_, Qt::NoModifier);
    e.setTimestamp(time_);
    time_ += 1;
    QApplication::sendEvent(widget_, &e);
  }

  QWidget* widget_;
  Qt::MouseButtons buttons_ = Qt::NoButton;
  ulong time_ = 1000000;
};
