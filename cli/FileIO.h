// The file work of marklean-cli: reading one document into one buffer with
// one read. Replacing files goes through platform/FileReplace.h. Every
// function reports failure as false plus a short reason (the strerror text,
// or our own words) and never throws.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace cli {

struct FreeDeleter {
  void operator()(char* p) const { std::free(p); }
};

struct Document {
  std::unique_ptr<char, FreeDeleter> data;  // null when size is 0
  size_t size = 0;
};

// A named input, opened and checked but not yet read. Only regular files are
// accepted: a FIFO would block us until some writer appears, and a device
// has no size to check against the limit.
class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Refuses folders, non-regular files and files over kMaxDocumentSize
  // without reading a byte of them.
  bool Open(const std::string& path, std::string* error) { return Open(path, false, error); }
  // `seenRegular`: the caller's own look found a regular file, so the look
  // before opening is skipped (the open file is checked all the same).
  bool Open(const std::string& path, bool seenRegular, std::string* error);
  int64_t Size() const { return size_; }
  // What stat said at open (the mode and owner decide how the file is
  // replaced).
  const struct stat& Opened() const { return opened_; }
  // Reads the whole file into one buffer, to its end: bytes another program
  // appends while we read are read too, not dropped.
  bool Read(Document* doc, std::string* error);
  // The file as it was when the read ended: a replacement checks that it is
  // still this file, of this size and modification time.
  const struct stat& AsRead() const { return asRead_; }

 private:
  int fd_ = -1;
  int64_t size_ = 0;
  struct stat opened_ {};
  struct stat asRead_ {};
};

// Reads standard input to its end (a pipe, a terminal or a redirected file),
// refusing more than kMaxDocumentSize bytes.
bool ReadStandardInput(Document* doc, std::string* error);

}  // namespace cli
