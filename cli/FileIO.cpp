#include "cli/FileIO.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "optimizer/HTMLCompressor.h"
#include "platform/FileReplace.h"
#include "platform/TestHooks.h"

namespace cli {

Status InputFile::Open(const std::string& path, bool seenRegular) {
  path_ = path;
  // Look before opening: opening a FIFO or a device can block or act.
  struct stat st;
  if (!seenRegular) {
    if (::stat(path.c_str(), &st) != 0) return Status::IoError(path, errno);
    Status looked = CheckDocument(path, st, kMaxDocumentSize);
    if (!looked.Ok()) return looked;
  }
  Status opened = OpenForReading(path, &fd_, &st);
  if (!opened.Ok()) return opened;
  // The name may have been swapped for something else since we looked.
  Status checked = CheckDocument(path, st, kMaxDocumentSize);
  if (!checked.Ok()) return checked;
  size_ = st.st_size;
  opened_ = st;
  return Status();
}

Status InputFile::Read(Document* doc) {
  *doc = Document();
  StopForTest("opened");
  // Room for what stat said and one byte more, to see the end at once in
  // the usual case of a file nobody else is writing.
  Status read = ReadToEnd(fd_.Get(), static_cast<size_t>(size_), kMaxDocumentSize, doc);
  if (!read.Ok()) return read;
  if (::fstat(fd_.Get(), &asRead_) != 0) {
    *doc = Document();
    return Status::IoError(path_, errno);
  }
  // Any write while we read moves the change time, even one that keeps the
  // size and puts the modification time back: what we hold may then be
  // half old, half new, and is not ours to write over the file.
  if (!SameIdentity(asRead_, opened_) || static_cast<uint64_t>(asRead_.st_size) != doc->size) {
    *doc = Document();
    return ChangedWhileWorking(path_);
  }
  StopForTest("read");
  return Status();
}

Status ReadStandardInput(Document* doc) {
  *doc = Document();
  struct stat st;
  if (::fstat(STDIN_FILENO, &st) != 0) return Status::IoError("", errno);
  if (S_ISDIR(st.st_mode)) return Status::IoError("", EISDIR);
  // A redirected file tells its size: read it into a block of just that
  // size (plus one byte to see the end), as for named files.
  size_t expected = (size_t{64} << 10) - 1;
  if (S_ISREG(st.st_mode)) {
    off_t at = ::lseek(STDIN_FILENO, 0, SEEK_CUR);
    int64_t left = st.st_size - (at > 0 ? at : 0);
    if (left > kMaxDocumentSize) {
      return Status::TooLarge("", TooLargeText(left, kMaxDocumentSize));
    }
    expected = static_cast<size_t>(left > 0 ? left : 0);
  }
  return ReadToEnd(STDIN_FILENO, expected, kMaxDocumentSize, doc);
}

}  // namespace cli
