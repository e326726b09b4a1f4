// The file work of marklean-cli: reading one document into one buffer with
// one read. Replacing files goes through platform/FileReplace.h, reading
// through platform/FileRead.h. Every function reports failure as a Status
// whose Reason() the report line shows, and never throws.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

#include "platform/FileRead.h"
#include "platform/Status.h"
#include "platform/UniqueFd.h"

namespace cli {

// One document's bytes: null when its size is 0.
using Document = ByteBlock;

// A named input, opened and checked but not yet read. Only regular files are
// accepted: a FIFO would block us until some writer appears, and a device
// has no size to check against the limit.
class InputFile {
 public:
  // Refuses folders, non-regular files and files over kMaxDocumentSize
  // without reading a byte of them. `seenRegular`: the caller's own look
  // found a regular file, so the look before opening is skipped (the open
  // file is checked all the same).
  Status Open(const std::string& path, bool seenRegular = false);
  int64_t Size() const { return size_; }
  // What stat said at open (the mode and owner decide how the file is
  // replaced).
  const struct stat& Opened() const { return opened_; }
  // Reads the whole file into one buffer, to its end. A file that another
  // program changed meanwhile (its identity at the end differs from the one
  // at open) fails with ChangedWhileWorking().
  Status Read(Document* doc);
  // The file as it was opened and read: a replacement checks that it is
  // still this file, of this size, modification and change time.
  const struct stat& AsRead() const { return asRead_; }

 private:
  UniqueFd fd_;
  std::string path_;
  int64_t size_ = 0;
  struct stat opened_ {};
  struct stat asRead_ {};
};

// Reads standard input to its end (a pipe, a terminal or a redirected file),
// refusing more than kMaxDocumentSize bytes.
Status ReadStandardInput(Document* doc);

}  // namespace cli
