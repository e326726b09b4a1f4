#include "platform/qt/Dialogs.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <set>
#include <vector>

namespace {

QString FromBytes(const std::string& s) {
  return QString::fromLocal8Bit(s.data(), qsizetype(s.size()));
}

std::vector<std::string> SplitAt(const std::string& s, char separator) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  while (true) {
    const auto end = s.find(separator, start);
    parts.push_back(s.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts;
}

// The dialogs and boxes belong to the window the user is working in, so
// they stay in front of it and block it. The active window may be unknown
// (a window whose stacking just changed has no focus yet): then the first
// visible window of the program serves.
QWidget* ModalParent() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  if (QWidget* active = QApplication::activeWindow()) return active;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    const Qt::WindowType type = w->windowType();
    if (w->isVisible() && (type == Qt::Window || type == Qt::Dialog)) return w;
  }
  return nullptr;
}

// Over a stay-on-top window a box must stay on top too, or it opens behind
// the window it blocks and the program seems to hang.
void KeepAbove(QWidget* box, QWidget* parent) {
  if (parent && (parent->windowFlags() & Qt::WindowStaysOnTopHint))
    box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

int RunBox(QMessageBox::Icon icon, const std::string& caption, const std::string& text,
           QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton,
           const std::string& detail = "") {
  QWidget* parent = ModalParent();
  QMessageBox box(icon, FromBytes(caption), FromBytes(text), buttons, parent);
  box.setDefaultButton(defaultButton);
  if (!detail.empty()) box.setInformativeText(FromBytes(detail));
  KeepAbove(&box, parent);
  return box.exec();
}

QMessageBox::Icon BoxIcon(TMsgDlgType type) {
  switch (type) {
    case TMsgDlgType::mtWarning:
      return QMessageBox::Warning;
    case TMsgDlgType::mtError:
      return QMessageBox::Critical;
    case TMsgDlgType::mtConfirmation:
      return QMessageBox::Question;
    case TMsgDlgType::mtCustom:
      return QMessageBox::NoIcon;
    case TMsgDlgType::mtInformation:
      break;
  }
  return QMessageBox::Information;
}

// The dialog opens where the current path points: in its folder, with its
// file selected (a relative path counts from the current folder). A path
// whose folder is gone leaves the dialog's own start.
void StartAt(QFileDialog& dialog, const std::string& path) {
  if (path.empty()) return;
  const QFileInfo info(QFile::decodeName(path.c_str()));
  if (info.isDir()) {
    dialog.setDirectory(info.absoluteFilePath());
    return;
  }
  if (!QFileInfo(info.absolutePath()).isDir()) return;
  dialog.setDirectory(info.absolutePath());
  dialog.selectFile(info.fileName());
}

// Hands the document to xdg-open and watches it end: Qt's own opener
// reports success as soon as the opener has started, so a desktop without a
// program for the type would say nothing at all. The opener is not killed
// when the program quits first (it may be the viewer itself, in the
// foreground), so it is never given a parent that would delete it.
bool OpenWithDesktop(const QString& path,
                     const std::function<void(const std::string&)>& failedLater) {
  const QString opener = QStandardPaths::findExecutable("xdg-open");
  if (opener.isEmpty()) return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
  auto* process = new QProcess;
  process->setProgram(opener);
  process->setArguments({path});
  process->setStandardOutputFile(QProcess::nullDevice());
  QObject::connect(process, &QProcess::finished, process,
                   [process, failedLater](int code, QProcess::ExitStatus status) {
                     process->deleteLater();
                     if (status == QProcess::NormalExit && code == 0) return;
                     const QString said = QString::fromLocal8Bit(process->readAllStandardError());
                     const QStringList lines = said.trimmed().split('\n', Qt::SkipEmptyParts);
                     if (failedLater)
                       failedLater(lines.isEmpty() ? std::string() : lines.last().toStdString());
                   });
  process->start();
  if (!process->waitForStarted()) {
    delete process;
    return false;
  }
  return true;
}

class QtDesktop : public TDesktop {
 public:
  TDesktopAnswer Ask(const TDesktopRequest& r) override {
    TDesktopAnswer answer;
    switch (r.kind) {
      case TDesktopRequest::OpenFile:
      case TDesktopRequest::SaveFile: {
        QWidget* parent = ModalParent();
        QFileDialog dialog(parent, FromBytes(r.caption));
        KeepAbove(&dialog, parent);
        const bool save = r.kind == TDesktopRequest::SaveFile;
        dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        // The open dialog does not insist that the named file exists; the
        // program itself says what is wrong with a name.
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !r.overwritePrompt);
        dialog.setSizeGripEnabled(true);
        if (!r.filter.empty()) {
          QString filters = QString::fromStdString(QtFileFilter(r.filter));
          // A document of a kind the list forgot can still be picked.
          if (!save) filters += ";;All files (*)";
          dialog.setNameFilter(filters);
        }
        StartAt(dialog, r.fileName);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
          answer.modalResult = mrOk;
          answer.fileName = QFile::encodeName(dialog.selectedFiles().first()).toStdString();
        }
        break;
      }
      case TDesktopRequest::Message:
        RunBox(BoxIcon(r.icon), r.caption, r.text, QMessageBox::Ok, QMessageBox::Ok, r.detail);
        answer.modalResult = mrOk;
        break;
      case TDesktopRequest::Error:
        RunBox(QMessageBox::Critical, r.caption, r.text, QMessageBox::Ok, QMessageBox::Ok,
               r.detail);
        answer.modalResult = mrOk;
        break;
      case TDesktopRequest::Confirmation: {
        const int button =
            RunBox(QMessageBox::Question, r.caption, r.text, QMessageBox::Yes | QMessageBox::No,
                   r.defaultAnswer == mrNo ? QMessageBox::No : QMessageBox::Yes);
        answer.modalResult = button == QMessageBox::Yes ? mrYes : mrNo;
        break;
      }
      case TDesktopRequest::OpenDocument: {
        const QString path = QFileInfo(QFile::decodeName(r.text.c_str())).absoluteFilePath();
        answer.modalResult = OpenWithDesktop(path, r.failedLater) ? mrOk : mrCancel;
        break;
      }
    }
    return answer;
  }
};

TDesktop* installed = nullptr;

}  // namespace

TDesktop& RealDesktop() {
  static QtDesktop real;
  return real;
}

TDesktop& Desktop() {
  return installed ? *installed : RealDesktop();
}

void SetDesktop(TDesktop* desktop) {
  installed = desktop;
}

std::string QtFileFilter(const std::string& vclFilter) {
  const std::vector<std::string> parts = SplitAt(vclFilter, '|');
  std::string result;
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    std::set<std::string> seen;
    std::string patterns;
    for (const std::string& pattern : SplitAt(parts[i + 1], ';')) {
      if (pattern.empty() || !seen.insert(pattern).second) continue;
      if (!patterns.empty()) patterns += ' ';
      patterns += pattern;
    }
    if (!result.empty()) result += ";;";
    result += parts[i] + " (" + patterns + ")";
  }
  return result;
}

void ShowMessageBox(const std::string& text, const std::string& caption, TMsgDlgType icon,
                    const std::string& detail) {
  TDesktopRequest r;
  r.kind = TDesktopRequest::Message;
  r.caption = caption;
  r.text = text;
  r.icon = icon;
  r.detail = detail;
  Desktop().Ask(r);
}

int ConfirmYesNo(const std::string& text, int defaultAnswer) {
  TDesktopRequest r;
  r.defaultAnswer = defaultAnswer;
  r.kind = TDesktopRequest::Confirmation;
  r.caption = "Confirm";
  r.text = text;
  r.icon = TMsgDlgType::mtConfirmation;
  return Desktop().Ask(r).modalResult == mrYes ? mrYes : mrNo;
}

void ShowErrorBox(const std::string& text, const std::string& caption) {
  TDesktopRequest r;
  r.kind = TDesktopRequest::Error;
  r.caption = caption;
  r.text = text;
  r.icon = TMsgDlgType::mtError;
  Desktop().Ask(r);
}

bool TFileDialog::Execute() {
  TDesktopRequest r;
  r.kind = Kind();
  r.caption = title_;
  r.filter = filter_;
  r.fileName = fileName_;
  r.overwritePrompt = (options_ & ofOverwritePrompt) != 0;
  const TDesktopAnswer answer = Desktop().Ask(r);
  if (answer.modalResult != mrOk) return false;
  fileName_ = answer.fileName;
  return true;
}
