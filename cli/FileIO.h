// The file work of marklean-cli: reading one document into one buffer with
// one read, and replacing files so that a failure never leaves a half-written
// target behind. Every function reports failure as false plus a short reason
// (the strerror text, or our own words) and never throws.
#pragma once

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
  bool Open(const std::string& path, std::string* error);
  int64_t Size() const { return size_; }
  // Reads the whole file with one read into one exactly sized buffer.
  bool Read(Document* doc, std::string* error);

 private:
  int fd_ = -1;
  int64_t size_ = 0;
};

// Reads standard input to its end (a pipe, a terminal or a redirected file),
// refusing more than kMaxDocumentSize bytes.
bool ReadStandardInput(Document* doc, std::string* error);

// Writes everything, retrying short writes and interruptions.
bool WriteAll(int fd, const char* data, size_t size, std::string* error);

// Remember the process's file creation mask; call once before any thread
// starts (reading the mask means setting it).
void CaptureUmask();

// From now on a signal that ends the process (Ctrl-C, kill, hang-up, a
// closed pipe) first removes the temporary files being written; the targets
// keep their previous content.
void RemoveTemporariesOnInterrupt();

// Makes `path` hold exactly data[0, size): a temporary file in the target's
// folder is written and renamed over it. A symbolic link stays a link and
// the file it points to is replaced; an existing file keeps its permission
// bits (and, where allowed, its owner). A target that is not a regular file
// (/dev/null, a FIFO) is written directly. On failure the target is
// unchanged and the temporary file is gone.
bool ReplaceFile(const std::string& path, const char* data, size_t size, std::string* error);

// Makes `backupPath` hold the current content of `path` (following a
// symbolic link), replacing any earlier backup atomically. A hard link when
// the file system allows it, a copy otherwise; the original is untouched.
bool KeepBackup(const std::string& path, const std::string& backupPath, std::string* error);

}  // namespace cli
