#include "platform/qt/Forms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMimeData>
#include <QScreen>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include "platform/qt/Application.h"
#include "platform/qt/Dialogs.h"

namespace {

// The one local file a drag carries, as a path; empty for anything else
// (several files, a web address, plain text).
std::string DraggedFile(const QMimeData* mime) {
  if (!mime || !mime->hasUrls()) return {};
  const QList<QUrl> urls = mime->urls();
  if (urls.size() != 1 || !urls[0].isLocalFile()) return {};
  const QString path = urls[0].toLocalFile();
  return path.isEmpty() ? std::string() : QFile::encodeName(path).toStdString();
}

uint16_t VirtualKey(int qtKey) {
  if (qtKey == Qt::Key_Return || qtKey == Qt::Key_Enter) return VK_RETURN;
  if (qtKey == Qt::Key_Escape) return VK_ESCAPE;
  if (qtKey == Qt::Key_Tab) return VK_TAB;
  if (qtKey == Qt::Key_Space) return VK_SPACE;
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12) return uint16_t(VK_F1 + (qtKey - Qt::Key_F1));
  if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
    return uint16_t(qtKey);
  return 0;
}

}  // namespace

// Watches the form's widget for the desktop's close requests and moves,
// which do not pass through the control layer, and for the keys and drops
// that reach the window itself.
class TForm::Filter : public QObject {
 public:
  explicit Filter(TForm* form) : form_(form) {}

  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (form_->KeyPressed(key->key(), key->modifiers())) {
          key->accept();
          return true;
        }
        return false;
      }
      case QEvent::DragEnter:
      case QEvent::DragMove:
      case QEvent::Drop: {
        auto* drag = static_cast<QDropEvent*>(event);
        const std::string path = DraggedFile(drag->mimeData());
        const bool drop = event->type() == QEvent::Drop;
        if (!path.empty() && form_->onDropFile_ && form_->onDropFile_(form_, path, drop)) {
          drag->acceptProposedAction();
        } else {
          drag->ignore();
        }
        return true;
      }
      case QEvent::Close:
        if (!form_->CloseRequested()) {
          event->ignore();
          return true;
        }
        return false;
      case QEvent::Hide:
        if (form_->closing_) form_->Closed();
        return false;
      case QEvent::Move:
        form_->WindowMoved();
        return false;
      default:
        return false;
    }
  }

 private:
  TForm* form_;
};

TForm::TForm(TComponent* owner) : TWinControl(owner), filter_(new Filter(this)) {
  QWidget* w = Widget();
  w->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  w->installEventFilter(filter_);
  // A form is created hidden; Show or ShowModal puts it on the desktop.
  TWinControl::SetVisible(false);
}

TForm::~TForm() {
  *alive_ = false;
  if (modalLoop_) modalLoop_->exit(mrCancel);
  Widget()->removeEventFilter(filter_);
  delete filter_;
}

void TForm::SetCaption(std::string caption) {
  caption_ = std::move(caption);
  // The desktop shows the main form under the application's title.
  const bool main = Application && Application->MainForm() == this && !Application->Title().empty();
  const std::string& shown = main ? Application->Title() : caption_;
  Widget()->setWindowTitle(QString::fromLocal8Bit(shown.c_str()));
}

void TForm::SetIcon(const QIcon& icon) {
  Widget()->setWindowIcon(icon);
}

bool TForm::Showing() const {
  return Widget()->isVisible();
}

void TForm::SetFormStyle(TFormStyle style) {
  if (style == formStyle_) return;
  formStyle_ = style;
  QWidget* w = Widget();
  const bool onTop = style == fsStayOnTop;
  QWindow* window = w->windowHandle();
  if (!window) {
    w->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    return;
  }
  // The widget's own flags would hide the window and make a new native one
  // (a flicker, and a new window id for the desktop); the hint is changed
  // on the window the desktop has, and the widget merely told.
  Qt::WindowFlags flags = w->windowFlags();
  flags.setFlag(Qt::WindowStaysOnTopHint, onTop);
  w->overrideWindowFlags(flags);
  window->setFlag(Qt::WindowStaysOnTopHint, onTop);
}

void TForm::SetOnDropFile(TDropFileEvent handler) {
  onDropFile_ = std::move(handler);
  Widget()->setAcceptDrops(static_cast<bool>(onDropFile_));
}

bool TForm::KeyPressed(int qtKey, Qt::KeyboardModifiers modifiers) {
  TShiftState shift = 0;
  if (modifiers & Qt::ShiftModifier) shift |= ssShift;
  if (modifiers & Qt::ControlModifier) shift |= ssCtrl;
  if (modifiers & Qt::AltModifier) shift |= ssAlt;
  uint16_t key = VirtualKey(qtKey);
  if (key == 0) return false;
  if (onKeyDown_) {
    onKeyDown_(this, key, shift);
    if (key == 0) return true;
  }
  // Without a window manager nobody else turns Alt+F4 into a close request.
  if (key == VK_F4 && shift == ssAlt) {
    Close();
    return true;
  }
  return false;
}

void TForm::BoundsChanged(const TRect& old) {
  // Fixed size hints: no window manager may stretch the window, which
  // would show a blank strip beside what the form draws.
  Widget()->setFixedSize(Width(), Height());
  TWinControl::BoundsChanged(old);
}

void TForm::SetVisible(bool visible) {
  if (visible && !shownOnce_) {
    shownOnce_ = true;
    if (position_ == poScreenCenter) {
      QScreen* screen = QGuiApplication::primaryScreen();
      if (screen) {
        const QRect area = screen->availableGeometry();
        SetBounds(area.x() + (area.width() - Width()) / 2 + centreOffset_.X,
                  area.y() + (area.height() - Height()) / 2 + centreOffset_.Y, Width(), Height());
      }
    }
  }
  TWinControl::SetVisible(visible);
  // The headless platform has no stacking to change.
  if (visible && QGuiApplication::platformName() != "offscreen") {
    Widget()->raise();
    Widget()->activateWindow();
  }
}

int TForm::ShowModal() {
  modalResult_ = mrNone;
  QWidget* w = Widget();
  // Over a stay-on-top window a modal form stays on top itself while it
  // shows; otherwise it would open behind the window it blocks.
  bool ownerOnTop = false;
  for (QWidget* other : QApplication::topLevelWidgets())
    if (other != w && other->isVisible() && (other->windowFlags() & Qt::WindowStaysOnTopHint))
      ownerOnTop = true;
  const bool wasOnTop = (w->windowFlags() & Qt::WindowStaysOnTopHint) != 0;
  if (ownerOnTop && !wasOnTop) w->setWindowFlag(Qt::WindowStaysOnTopHint, true);
  w->setWindowModality(Qt::ApplicationModal);
  Show();
  QEventLoop loop;
  modalLoop_ = &loop;
  const std::shared_ptr<bool> alive = alive_;
  loop.exec(QEventLoop::DialogExec);
  if (!*alive) return mrCancel;  // the form was destroyed while it showed
  modalLoop_ = nullptr;
  w->setWindowModality(Qt::NonModal);
  if (ownerOnTop && !wasOnTop) w->setWindowFlag(Qt::WindowStaysOnTopHint, false);
  return modalResult_ == mrNone ? mrCancel : modalResult_;
}

void TForm::SetModalResult(int result) {
  modalResult_ = result;
  if (result != mrNone && modalLoop_) Close();
}

void TForm::Close() {
  Widget()->close();
}

bool TForm::CloseQuery() {
  bool canClose = true;
  if (onCloseQuery_) onCloseQuery_(this, canClose);
  return canClose;
}

bool TForm::CloseRequested() {
  closing_ = CloseQuery();
  // A hidden form gets no hide event; it has closed all the same.
  if (closing_ && !Widget()->isVisible()) Closed();
  return closing_;
}

void TForm::Closed() {
  closing_ = false;
  dragging_ = false;
  TWinControl::SetVisible(false);
  if (modalLoop_) {
    if (modalResult_ == mrNone) modalResult_ = mrCancel;
    modalLoop_->exit(modalResult_);
  }
  if (onClosed_) onClosed_();
}

void TForm::WindowMoved() {
  const QPoint place = Widget()->pos();
  if (place.x() != Left() || place.y() != Top()) SetBounds(place.x(), place.y(), Width(), Height());
}

intptr_t TForm::HitTestAt(int x, int y) {
  TWinControl* host = this;
  // Descend into the windowed child under the point, as the desktop does.
  for (bool found = true; found;) {
    found = false;
    for (int i = host->ControlCount() - 1; i >= 0; --i) {
      TControl* c = host->Controls(i);
      if (!c->IsWindowed() || !c->Visible()) continue;
      if (x >= c->Left() && x < c->Left() + c->Width() && y >= c->Top() &&
          y < c->Top() + c->Height()) {
        x -= c->Left();
        y -= c->Top();
        host = static_cast<TWinControl*>(c);
        found = true;
        break;
      }
    }
  }
  const QPoint screen = host->Widget()->mapToGlobal(QPoint(x, y));
  return host->Perform(WM_NCHITTEST, 0, PointToLParam(screen.x(), screen.y()));
}

void TForm::NonClientMouseDown(intptr_t hitTest, TMouseButton button, TPoint screen) {
  if (hitTest != HTCAPTION || button != mbLeft) return;
  QWindow* window = Widget()->windowHandle();
  if (window && window->startSystemMove()) return;
  // No window manager to move us: follow the mouse ourselves.
  dragging_ = true;
  dragOffset_ = {screen.X - Left(), screen.Y - Top()};
}

void TForm::NonClientMouseMove(intptr_t, TPoint screen) {
  if (dragging_) SetBounds(screen.X - dragOffset_.X, screen.Y - dragOffset_.Y, Width(), Height());
}

void TForm::NonClientMouseUp(intptr_t, TMouseButton button, TPoint) {
  if (button == mbLeft) dragging_ = false;
}
