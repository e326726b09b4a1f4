// The main window's Restore: the backup copy goes back to the input, and
// the output gets back what it held before the run. Whether the output is
// the input is decided by the files (another route to the same file counts)
// or, failing that, by the wildcard matcher on the path texts.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "app/Build.h"
#include "app/Files.h"
#include "app/Unit1.h"
#include "matching/Match.h"
#include "platform/StdCtrls.h"

using namespace marklean;

namespace {

const char kRestored[] = "Your file has been restored to its original state";

}  // namespace

void TForm1::NoteOutputBefore(const std::string& input, const std::string& output) {
  outputBytes_.clear();
  outputBefore_ = OutputBefore::None;
  if (SameFile(input, output)) {
    outputBefore_ = OutputBefore::Input;
    return;
  }
  struct stat info;
  if (::stat(output.c_str(), &info) != 0) {
    // Missing: the run creates it. Anything else the save will report.
    outputBefore_ = errno == ENOENT ? OutputBefore::Created : OutputBefore::NotAFile;
    return;
  }
  if (!S_ISREG(info.st_mode)) {
    outputBefore_ = OutputBefore::NotAFile;
    return;
  }
  outputBytes_ = ReadDocument(output);
  outputBefore_ = OutputBefore::Existed;
}

void TForm1::RestoreOutput(const std::string& output) {
  switch (outputBefore_) {
    case OutputBefore::Existed:
      // The user agreed to replace it, not to lose it.
      WriteFileAtomically(output, outputBytes_);
      break;
    case OutputBefore::Created:
      // A failed deletion (already gone) is no news.
      std::remove(output.c_str());
      break;
    case OutputBefore::Input:     // restored already
    case OutputBefore::NotAFile:  // a device or pipe is left as it is
    case OutputBefore::None:
      break;
  }
}

void TForm1::Restore() {
  // Whether the output is the input is a question about the files: another
  // route to the same file counts, another letter case does not.
  if (SameFile(inputPath_->Text(), outputPath_->Text()) || outputMatcher_->Matches())
    RestoreSameFile();
  else
    RestoreSeparateFiles();
}

void TForm1::RestoreSameFile() {
  const std::string output = outputPath_->Text();
  // An output that held something else before the run gets that back.
  if (outputBefore_ == OutputBefore::Existed || outputBefore_ == OutputBefore::NotAFile)
    RestoreOutput(output);
  else
    WriteFileAtomically(output, backupCopy_->Text());
  Application->MessageBox(kRestored);
}

void TForm1::RestoreSeparateFiles() {
  const std::string input = inputPath_->Text();
  const std::string output = outputPath_->Text();
  WriteFileAtomically(input, backupCopy_->Text());
  // Two different texts can name one file (a relative path, a link): then
  // the output is the file just restored and must stay.
  if (!SameFile(input, output)) RestoreOutput(output);
  Application->MessageBox(kRestored);
}
