// Everything modal that the program asks of the user or the desktop: the
// open and save dialogs, plain message boxes, the yes/no confirmation, the
// application's error box, and opening a document with the desktop's
// default program.
//
// All of it goes through one replaceable TDesktop. The real one shows Qt
// dialogs; tests install TDesktopDouble (tests/support/DesktopDouble.h), which
// records every request and answers from a queue of next answers, so no
// test ever waits on a real modal window.
#pragma once

#include <functional>
#include <string>

#include "platform/Component.h"

// Results of modal boxes and dialogs, with the toolkit's numbering.
enum TModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// One modal request, as it reaches the desktop.
struct TDesktopRequest {
  enum Kind { OpenFile, SaveFile, Message, Confirmation, Error, OpenDocument };
  Kind kind = Message;
  std::string caption;  // dialog title or box caption ("" for the platform's own)
  std::string text;     // box text; for OpenDocument the document's path
  std::string detail;   // message boxes: why, shown under the text ("" for none)
  TMsgDlgType icon = TMsgDlgType::mtInformation;  // message boxes: the icon
  std::string filter;            // file dialogs: the filter as "Name|*.a;*.b|Name2|*.c"
  std::string fileName;          // file dialogs: the current path; the dialog opens in its
                                 // folder with its file selected
  bool overwritePrompt = false;  // save dialog: ask before replacing a file
  int defaultAnswer = mrYes;     // confirmation: what Enter answers (mrYes or mrNo)
  // OpenDocument: called later, on the UI thread, when the program that
  // opens documents has ended with an error after it was started; `why` is
  // what it said (may be empty).
  std::function<void(const std::string& why)> failedLater;
};

struct TDesktopAnswer {
  int modalResult = mrCancel;  // mrOk when a file dialog was confirmed
  std::string fileName;        // the chosen file, for file dialogs
};

class TDesktop {
 public:
  virtual ~TDesktop() = default;
  // Runs one request to its end (modal) and returns the user's answer.
  // OpenDocument answers mrOk when the desktop accepted the document.
  virtual TDesktopAnswer Ask(const TDesktopRequest& request) = 0;
};

// The desktop in use: the installed one, or the real Qt one.
TDesktop& Desktop();
// Installs a desktop (not owned); null puts the real one back.
void SetDesktop(TDesktop* desktop);
// The real Qt desktop, whichever is installed (for tests that hand some
// requests on to it).
TDesktop& RealDesktop();

// The real desktop, exposed for the filter conversion it applies.
// "Web Documents|*.htm;*.html;" becomes "Web Documents (*.htm *.html)":
// empty and repeated patterns dropped, pairs turned into Qt filter lines.
// An open dialog with a filter also offers "All files (*)" after it.
std::string QtFileFilter(const std::string& vclFilter);

// --- the program's calls ----------------------------------------------------

// A message box with an OK button; `detail` (if any) says why, under the
// text. A failure carries mtWarning or mtError, never mtInformation.
void ShowMessageBox(const std::string& text, const std::string& caption,
                    TMsgDlgType icon = TMsgDlgType::mtInformation, const std::string& detail = "");
// The confirmation box with Yes and No and the question icon; returns mrYes
// or mrNo (any other way of dismissing it counts as No). `defaultAnswer` is
// the button Enter presses: No where Yes would destroy something.
int ConfirmYesNo(const std::string& text, int defaultAnswer = mrYes);
// The application's error box: the failure's message and an OK button.
void ShowErrorBox(const std::string& text, const std::string& caption);

// Open/save dialog options the program uses.
enum TOpenOption : unsigned {
  ofHideReadOnly = 1u << 0,
  ofOverwritePrompt = 1u << 1,
  ofEnableSizing = 1u << 2,
  ofFileMustExist = 1u << 3,
};

// A file dialog as a component: set Title, Filter, Options; Execute shows
// it modally and, when confirmed, leaves the choice in FileName.
class TFileDialog : public TComponent {
 public:
  explicit TFileDialog(TComponent* owner) : TComponent(owner) {}

  const std::string& Title() const { return title_; }
  void SetTitle(std::string v) { title_ = std::move(v); }
  const std::string& Filter() const { return filter_; }
  void SetFilter(std::string v) { filter_ = std::move(v); }
  const std::string& DefaultExt() const { return defaultExt_; }
  void SetDefaultExt(std::string v) { defaultExt_ = std::move(v); }
  unsigned Options() const { return options_; }
  void SetOptions(unsigned v) { options_ = v; }
  const std::string& FileName() const { return fileName_; }
  void SetFileName(std::string v) { fileName_ = std::move(v); }

  bool Execute();

 protected:
  virtual TDesktopRequest::Kind Kind() const = 0;

 private:
  std::string title_;
  std::string filter_;
  std::string defaultExt_;
  unsigned options_ = ofHideReadOnly | ofEnableSizing;
  std::string fileName_;
};

class TOpenDialog : public TFileDialog {
 public:
  using TFileDialog::TFileDialog;

 protected:
  TDesktopRequest::Kind Kind() const override { return TDesktopRequest::OpenFile; }
};

class TSaveDialog : public TFileDialog {
 public:
  using TFileDialog::TFileDialog;

 protected:
  TDesktopRequest::Kind Kind() const override { return TDesktopRequest::SaveFile; }
};
