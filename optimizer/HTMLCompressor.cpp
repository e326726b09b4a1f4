#include "optimizer/HTMLCompressor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "optimizer/Passes.h"
#include "optimizer/ScanWidth.h"
#include "platform/FileReplace.h"

size_t OptimizeBytes(char* data, size_t length, const TCompressOptions& o, ScanWidth width) {
  // Every call's replacement is shorter than its find, so each pass only
  // shrinks the text; centre conversion grows a closer only after shrinking
  // its opener by more. Calls that guard the same regions and cannot make
  // or break each other's matches run fused, in one scan (Passes.h).
  if (length == 0) return 0;
  if (o.InvCommas) length = RemoveQuotes(data, length, width);
  if (o.AllReturns || o.Returns)
    length = ReplaceLineBreaks(data, length, o.AllReturns, o.Webbots, width);
  if (o.Spaces) length = CollapseSpaces(data, length, width);
  length = ReplaceTags(data, length, o.SimpleTags, o.BlockquoteToUl, width);
  if (o.Center) length = ConvertCentres(data, length, width);
  return length;
}

size_t OptimizeBytes(char* data, size_t length, const TCompressOptions& o) {
  return OptimizeBytes(data, length, o, BestScanWidth());
}

// ---------------------------------------------------------------------------

namespace {

std::string Reason(const char* what, int err) {
  return std::string(what) + ": " + std::strerror(err);
}

// Closes on every path; a failing close of a file only read is of no interest.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

const std::string kTooLarge =
    "file too large: 2 GiB or more (the limit is " + std::to_string(kMaxDocumentSize) + " bytes)";

}  // namespace

THTMLCompressor::THTMLCompressor(TComponent* owner) : TComponent(owner) {}

THTMLCompressor::~THTMLCompressor() {
  FreeBuffer();
}

void THTMLCompressor::FreeBuffer() {
  std::free(buffer_);
  buffer_ = nullptr;
}

bool THTMLCompressor::LoadFromFile(const std::string& fileName) {
  resultSize_ = 0;
  optimized_ = false;
  // A failed load must leave nothing behind that could be optimized or saved
  // in place of the file asked for; dropping the old document first also
  // keeps only one document in memory.
  FreeBuffer();
  loadedSize_ = 0;
  lastError_.clear();

  // Read-only: an input we may not write to can still be optimized into
  // another file. Non-blocking, so that a FIFO without a writer cannot hold
  // the open; only regular files are read.
  int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    lastError_ = Reason("cannot open", errno);
    return false;
  }
  Fd file(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    lastError_ = Reason("cannot open", errno);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    lastError_ = Reason("cannot read", EISDIR);
    return false;
  }
  // A pipe or a device has no size to take and may never end (/dev/zero):
  // refused, as marklean-cli refuses it.
  if (!S_ISREG(st.st_mode)) {
    lastError_ = "cannot read: not a regular file";
    return false;
  }
  // Sizes are 32-bit: refuse rather than truncate, before reading a byte.
  if (st.st_size > kMaxDocumentSize) {
    lastError_ = kTooLarge;
    return false;
  }
  const size_t size = static_cast<size_t>(st.st_size);
  if (size == 0) return true;
  char* data = static_cast<char*>(std::malloc(size));
  if (data == nullptr) {
    lastError_ = Reason("cannot load", ENOMEM);
    return false;
  }
  int64_t got = ReadFully(fd, data, size);
  if (got != static_cast<int64_t>(size)) {
    lastError_ = got < 0 ? Reason("cannot read", errno) : "cannot read: the file got shorter";
    std::free(data);
    return false;
  }
  buffer_ = data;
  loadedSize_ = static_cast<int32_t>(size);
  return true;
}

void THTMLCompressor::Optimize() {
  if (loadedSize_ == 0 || optimized_) return;
  // The passes only ever shrink the text behind their read cursor, so the
  // loaded block is its own working copy; only the unused tail is given back.
  size_t length = OptimizeBytes(buffer_, static_cast<size_t>(loadedSize_), options_);
  resultSize_ = static_cast<int32_t>(length);
  optimized_ = true;
  if (length == 0) {
    FreeBuffer();
  } else if (length < static_cast<size_t>(loadedSize_)) {
    char* exact = static_cast<char*>(std::realloc(buffer_, length));
    if (exact != nullptr) buffer_ = exact;
  }
}

bool THTMLCompressor::SaveToFile(const std::string& fileName) {
  lastError_.clear();
  if (buffer_ == nullptr) {
    lastError_ = "nothing to save";
    return false;
  }
  // Loaded but not optimized: the file is still created or emptied, and the
  // result says that no document was written.
  const bool notOptimized = resultSize_ == 0;
  const size_t size = static_cast<size_t>(resultSize_);

  // Written beside the target and renamed over it, so that a failure
  // leaves the previous content; links, permission bits, read-only files
  // and devices are handled there.
  std::string reason;
  if (!ReplaceFileContents(fileName, buffer_, size, &reason)) {
    lastError_ = "cannot write: " + reason;
    return false;
  }
  if (notOptimized) {
    lastError_ = "the document has not been optimized";
    return false;
  }
  return true;
}
