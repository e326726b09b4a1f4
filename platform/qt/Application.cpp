#include "platform/qt/Application.h"

#include <QWidget>
#include <QWindow>

#include "platform/qt/Accessible.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/Forms.h"

TApplication* Application = nullptr;

// Qt does not let exceptions pass through its event loop; this is the one
// place where a failure inside any event handler is caught.
class TApplication::QtApp : public QApplication {
 public:
  QtApp(int& argc, char** argv, TApplication* owner) : QApplication(argc, argv), owner_(owner) {}

  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (...) {
      owner_->HandleException(std::current_exception());
      return true;
    }
  }

 private:
  TApplication* owner_;
};

TApplication::TApplication(int& argc, char** argv)
    : TComponent(nullptr), qt_(new QtApp(argc, argv, this)) {
  Application = this;
  QGuiApplication::setApplicationName("marklean");
  QGuiApplication::setDesktopFileName("marklean");
  // Hidden forms (the about box) must not keep the program alive, and the
  // program ends when the main form closes, not when the last window does.
  QApplication::setQuitOnLastWindowClosed(false);
  InstallAccessibility();
}

TApplication::~TApplication() {
  // The forms go first, while Qt still runs.
  while (ComponentCount() > 0) delete Components(ComponentCount() - 1);
  if (Application == this) Application = nullptr;
  delete qt_;
}

void TApplication::SetTitle(std::string title) {
  title_ = std::move(title);
  if (mainForm_) mainForm_->SetCaption(mainForm_->Caption());
}

void TApplication::SetMainForm(TForm* form) {
  // The form that was the main one may be gone already; it is left alone.
  mainForm_ = form;
  if (form) form->SetCaption(form->Caption());
}

int TApplication::Run() {
  if (!mainForm_) return 0;
  QObject::connect(mainForm_->Widget(), &QObject::destroyed, qt_, &QCoreApplication::quit);
  mainForm_->SetOnClosed([] { QCoreApplication::quit(); });
  mainForm_->Show();
  return qt_->exec();
}

void TApplication::Minimize() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) w->showMinimized();
}

std::string FailureMessage(std::exception_ptr failure) {
  try {
    if (failure) std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "Unknown failure";
}

void TApplication::HandleException(std::exception_ptr failure) {
  ShowErrorBox(FailureMessage(failure), title_);
}

void TApplication::Guard(const std::function<void()>& handler) {
  try {
    handler();
  } catch (...) {
    HandleException(std::current_exception());
  }
}

void TApplication::MessageBox(const std::string& text) {
  ShowMessageBox(text, title_);
}

void TApplication::MessageBox(const std::string& text, TMsgDlgType icon,
                              const std::string& detail) {
  ShowMessageBox(text, title_, icon, detail);
}

QApplication& TApplication::Qt() {
  return *qt_;
}
