// The application object: one per program, created first in main() and
// reachable through the global Application.
//
// It holds the title that message boxes and the error box carry as their
// caption, the main form (the first form created through CreateForm; when
// it closes, Run returns), and the last-resort handling of failures: an
// exception that escapes an event handler ends that handler only and is
// shown in the error box, and the program goes on.
#pragma once

#include <QApplication>
#include <exception>
#include <functional>
#include <string>

#include "platform/Component.h"
#include "platform/qt/Dialogs.h"

class TForm;

class TApplication : public TComponent {
 public:
  TApplication(int& argc, char** argv);
  ~TApplication() override;

  void Initialize() {}
  const std::string& Title() const { return title_; }
  // The title also names the main form's window on the desktop (its task
  // bar entry, the window manager's list), as the application's own
  // entry did where the program comes from; the form's Caption stays its
  // own.
  void SetTitle(std::string title);

  // Creates a form owned by the application; the first one becomes the
  // main form.
  template <class T>
  void CreateForm(T*& reference) {
    reference = new T(this);
    if (!mainForm_) SetMainForm(reference);
  }
  TForm* MainForm() const { return mainForm_; }
  void SetMainForm(TForm* form);

  // Shows the main form and runs the message loop until it closes.
  int Run();
  // Minimizes every visible window of the program.
  void Minimize();

  // Shows the current exception in the error box, captioned with Title.
  void HandleException(std::exception_ptr failure);
  // Runs a handler; a failure ends it and reaches HandleException.
  void Guard(const std::function<void()>& handler);

  // A plain message box with an OK button, captioned with Title.
  void MessageBox(const std::string& text);
  // The same for a failure or a warning: its icon, and `detail` saying why.
  void MessageBox(const std::string& text, TMsgDlgType icon, const std::string& detail = "");

  QApplication& Qt();

 private:
  class QtApp;
  QtApp* qt_;
  std::string title_;
  TForm* mainForm_ = nullptr;
};

extern TApplication* Application;

// The message of a failure as the error box shows it.
std::string FailureMessage(std::exception_ptr failure);
