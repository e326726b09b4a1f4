// The main window's Restore: Restore undoes what the run changed. An output
// that is the input gets the backup copy back; a separate output gets back
// what it held before the run (or is removed when the run created it), and
// the input, which the run only read, is left alone while it still holds
// the copy's bytes. Whether the output is the input is decided by the files
// (another route to the same file counts) or, failing that, by the wildcard
// matcher on the path texts.
#include <sys/stat.h>

#include <cerrno>

#include "app/Files.h"
#include "app/Layout.h"
#include "app/Unit1.h"
#include "matching/Match.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/StdCtrls.h"

using namespace marklean;

namespace {

const char kRestored[] = "Your file has been restored to its original state";

std::string Quoted(const std::string& path) {
  return "\"" + path + "\"";
}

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
      // Already gone (a second Restore) is no news; anything else that
      // keeps the file is said, with its reason.
      RemoveFile(output);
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
  WhileBusy([&] {
    if (outputBefore_ == OutputBefore::Existed || outputBefore_ == OutputBefore::NotAFile)
      RestoreOutput(output);
    else
      WriteFileAtomically(output, backupCopy_->Text());
  });
  Application->MessageBox(kRestored);
}

void TForm1::RestoreSeparateFiles() {
  const std::string input = inputPath_->Text();
  const std::string output = outputPath_->Text();
  const std::string& copy = backupCopy_->Text();
  // The run only read the input. Written again from the copy it would lose
  // whatever was saved there since (and a read-only input could never be
  // restored at all), so it is only written when it no longer holds the
  // copy's bytes, and then only after a question whose Enter keeps it.
  bool holdsCopy = false;
  WhileBusy([&] { holdsCopy = FileHolds(input, copy); });
  bool kept = false;
  if (!holdsCopy) {
    struct stat info;
    const bool gone = ::stat(input.c_str(), &info) != 0 && errno == ENOENT;
    // Anything but a file of its own content (gone, a folder) is written
    // as before: nothing is lost, or the write says why it cannot be.
    const bool changed = !gone && S_ISREG(info.st_mode);
    kept = changed && ConfirmYesNo(Quoted(input) +
                                       " has changed since it was optimized.\n"
                                       "Do you want to replace it with the document as it "
                                       "was before?",
                                   mrNo) != mrYes;
    if (!kept) WhileBusy([&] { WriteFileAtomically(input, copy); });
  }
  // Two different texts can name one file (a relative path, a link): then
  // the output is the input and must stay.
  if (!SameFile(input, output)) WhileBusy([&] { RestoreOutput(output); });
  if (kept)
    Application->MessageBox(Quoted(input) + " keeps what it holds now; " +
                            (outputBefore_ == OutputBefore::Created
                                 ? "the optimized " + Quoted(output) + " has been removed."
                                 : Quoted(output) + " holds again what it held before."));
  else
    Application->MessageBox(kRestored);
}
