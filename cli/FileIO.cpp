#include "cli/FileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "optimizer/HTMLCompressor.h"
#include "platform/FileReplace.h"

namespace cli {
namespace {

std::string Reason(int err) {
  return std::strerror(err);
}

std::string TooLarge(int64_t size) {
  std::string s = "too large";
  if (size >= 0) s += " (" + std::to_string(size) + " bytes)";
  return s + ": the limit is " + std::to_string(kMaxDocumentSize) + " bytes (2 GiB - 1)";
}

}  // namespace

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool InputFile::Open(const std::string& path, bool seenRegular, std::string* error) {
  // Look before opening: opening a FIFO or a device can block or act.
  struct stat st;
  if (seenRegular) {
    st.st_mode = S_IFREG;
    st.st_size = 0;
  } else if (::stat(path.c_str(), &st) != 0) {
    *error = Reason(errno);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    *error = Reason(EISDIR);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *error = "not a regular file";
    return false;
  }
  if (st.st_size > kMaxDocumentSize) {
    *error = TooLarge(st.st_size);
    return false;
  }
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd_ < 0) {
    *error = Reason(errno);
    return false;
  }
  // The name may have been swapped for something else since we looked.
  if (::fstat(fd_, &st) != 0) {
    *error = Reason(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *error = S_ISDIR(st.st_mode) ? Reason(EISDIR) : "not a regular file";
    return false;
  }
  if (st.st_size > kMaxDocumentSize) {
    *error = TooLarge(st.st_size);
    return false;
  }
  size_ = st.st_size;
  opened_ = st;
  return true;
}

bool InputFile::Read(Document* doc, std::string* error) {
  doc->data.reset();
  doc->size = 0;
  const size_t limit = static_cast<size_t>(kMaxDocumentSize);
  // Room for what stat said and one byte more, to see the end at once in
  // the usual case of a file nobody else is writing.
  size_t capacity = static_cast<size_t>(size_) + 1;
  char* block = static_cast<char*>(std::malloc(capacity));
  if (block == nullptr) {
    *error = Reason(ENOMEM);
    return false;
  }
  doc->data.reset(block);
  size_t used = 0;
  for (int round = 0;; ++round) {
    for (;;) {
      if (used == capacity) {
        if (capacity > limit) {
          doc->data.reset();
          *error = TooLarge(-1);
          return false;
        }
        size_t grown = std::min(capacity + capacity / 2 + 4096, limit + 1);
        char* bigger = static_cast<char*>(std::realloc(doc->data.get(), grown));
        if (bigger == nullptr) {
          doc->data.reset();
          *error = Reason(ENOMEM);
          return false;
        }
        doc->data.release();
        doc->data.reset(bigger);
        capacity = grown;
      }
      int64_t n = ReadFully(fd_, doc->data.get() + used, capacity - used);
      if (n < 0) {
        *error = Reason(errno);
        doc->data.reset();
        return false;
      }
      used += static_cast<size_t>(n);
      if (used < capacity) break;  // end of file
    }
    if (::fstat(fd_, &asRead_) != 0) {
      *error = Reason(errno);
      doc->data.reset();
      return false;
    }
    if (static_cast<uint64_t>(asRead_.st_size) == used) break;
    // Written to between our last read and the look: read on, a few times;
    // a file that never settles, or that was cut, is not ours to replace.
    if (static_cast<uint64_t>(asRead_.st_size) < used || round == 3) {
      *error = kChangedWhileWorking;
      doc->data.reset();
      return false;
    }
  }
  if (used > limit) {
    doc->data.reset();
    *error = TooLarge(-1);
    return false;
  }
  doc->size = used;
  if (used == 0) doc->data.reset();
  return true;
}

bool ReadStandardInput(Document* doc, std::string* error) {
  doc->data.reset();
  doc->size = 0;
  const size_t limit = static_cast<size_t>(kMaxDocumentSize);
  struct stat st;
  if (::fstat(STDIN_FILENO, &st) != 0) {
    *error = Reason(errno);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    *error = Reason(EISDIR);
    return false;
  }
  // A redirected file tells its size: read it into a block of just that
  // size (plus one byte to see the end), as for named files.
  size_t capacity = size_t{64} << 10;
  if (S_ISREG(st.st_mode)) {
    off_t at = ::lseek(STDIN_FILENO, 0, SEEK_CUR);
    int64_t left = st.st_size - (at > 0 ? at : 0);
    if (left > kMaxDocumentSize) {
      *error = TooLarge(left);
      return false;
    }
    capacity = static_cast<size_t>(left > 0 ? left : 0) + 1;
  }
  char* block = static_cast<char*>(std::malloc(capacity));
  if (block == nullptr) {
    *error = Reason(ENOMEM);
    return false;
  }
  doc->data.reset(block);
  size_t used = 0;
  for (;;) {
    if (used == capacity) {
      if (capacity > limit) {
        doc->data.reset();
        *error = TooLarge(-1);
        return false;
      }
      // Grow by half: large blocks are remapped by the allocator rather
      // than copied, and halves keep the slack small.
      size_t grown = std::min(capacity + capacity / 2, limit + 1);
      char* bigger = static_cast<char*>(std::realloc(doc->data.get(), grown));
      if (bigger == nullptr) {
        doc->data.reset();
        *error = Reason(ENOMEM);
        return false;
      }
      doc->data.release();
      doc->data.reset(bigger);
      capacity = grown;
    }
    int64_t n = ReadFully(STDIN_FILENO, doc->data.get() + used, capacity - used);
    if (n < 0) {
      doc->data.reset();
      *error = Reason(errno);
      return false;
    }
    used += static_cast<size_t>(n);
    if (used < capacity) break;  // end of input
  }
  if (used > limit) {
    doc->data.reset();
    *error = TooLarge(-1);
    return false;
  }
  doc->size = used;
  if (used == 0) doc->data.reset();
  return true;
}

}  // namespace cli
