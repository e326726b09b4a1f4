#include "cli/FileIO.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "optimizer/HTMLCompressor.h"
#include "platform/TestHooks.h"

namespace cli {

Status ReadInput(const std::string& path, bool seenRegular, Document* doc, struct stat* asRead) {
  *doc = Document();
  if (!seenRegular) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return Status::IoError(path, errno);
    Status looked = CheckDocument(path, st, kMaxDocumentSize);
    if (!looked.Ok()) return looked;
  }
  // The open file is checked again: the name may have been swapped for
  // something else since we looked.
  Status read = ReadDocumentFile(path, kMaxDocumentSize, doc, asRead);
  if (read.Ok()) StopForTest("read");
  return read;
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
