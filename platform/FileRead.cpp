#include "platform/FileRead.h"

#include <sys/mman.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/TestHooks.h"

Status OpenForReading(const std::string& path, UniqueFd* fd, struct stat* info) {
  fd->Reset(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd->Valid()) return Status::IoError(path, errno);
  if (::fstat(fd->Get(), info) != 0) {
    const int err = errno;
    fd->Reset();
    return Status::IoError(path, err);
  }
  return Status();
}

std::string TooLargeText(int64_t size, int64_t limit) {
  std::string s = "too large";
  if (size >= 0) s += " (" + std::to_string(size) + " bytes)";
  s += ": the limit is " + std::to_string(limit) + " bytes";
  if (limit == INT32_MAX) s += " (2 GiB - 1)";
  return s;
}

Status CheckDocument(const std::string& path, const struct stat& info, int64_t limit) {
  if (S_ISDIR(info.st_mode))
    return Status::Error(Status::Code::kRefused, path, ErrnoText(EISDIR), EISDIR);
  if (!S_ISREG(info.st_mode))
    return Status::Error(Status::Code::kRefused, path, "not a regular file");
  if (info.st_size > limit) return Status::TooLarge(path, TooLargeText(info.st_size, limit));
  return Status();
}

Status ReadFully(int fd, char* data, size_t size, size_t* got) {
  size_t done = 0;
  *got = 0;
  while (done < size) {
    ssize_t n = ::read(fd, data + done, size - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n == 0) {
      break;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd p{fd, POLLIN, 0};
      ::poll(&p, 1, -1);
    } else if (errno != EINTR) {
      *got = done;
      return Status::IoError("", errno);
    }
  }
  *got = done;
  return Status();
}

namespace {

// A large document is read into memory the kernel first touches page by
// page, one fault each 4 KiB (a quarter of the time of reading a 64 MiB
// file): where the system lends large pages on request, ask for them over
// the whole 2 MiB pieces of the block. Only a hint; nothing fails without.
void AskForLargePages(char* data, size_t capacity) {
#if defined(MADV_HUGEPAGE)
  constexpr uintptr_t kLarge = uintptr_t{2} << 20;
  if (capacity < 2 * kLarge) return;
  const uintptr_t from = (reinterpret_cast<uintptr_t>(data) + kLarge - 1) & ~(kLarge - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(data) + capacity) & ~(kLarge - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
  (void)data;
  (void)capacity;
#endif
}

// Growing a block the way each kind of buffer grows best; false when no
// memory is left.
bool Grow(ByteBlock* block, size_t capacity) {
  char* bigger = static_cast<char*>(std::realloc(block->data.get(), capacity));
  if (bigger == nullptr) return false;
  [[maybe_unused]] char* old = block->data.release();
  block->data.reset(bigger);
  block->capacity = capacity;
  AskForLargePages(bigger, capacity);
  return true;
}

struct StringBuffer {
  std::string* bytes;
  size_t size;
  size_t capacity;
};

bool Grow(StringBuffer* buffer, size_t capacity) {
  try {
    buffer->bytes->resize(capacity);
  } catch (const std::bad_alloc&) {
    return false;
  }
  buffer->capacity = capacity;
  return true;
}

char* Data(ByteBlock* block) {
  return block->data.get();
}
char* Data(StringBuffer* buffer) {
  return buffer->bytes->data();
}

// The one read-to-the-end loop, over either kind of buffer.
template <typename Buffer>
Status ReadInto(int fd, size_t expected, int64_t limit, Buffer* buffer) {
  const size_t most = static_cast<size_t>(limit);
  const size_t ceiling = most < SIZE_MAX ? most + 1 : SIZE_MAX;
  if (buffer->capacity == buffer->size) {
    const size_t first = buffer->size == 0 ? std::min(expected, ceiling - 1) + 1 : buffer->capacity;
    if (first > buffer->capacity && !Grow(buffer, first)) return Status::IoError("", ENOMEM);
  }
  for (;;) {
    if (buffer->size == buffer->capacity) {
      if (buffer->capacity > most) return Status::TooLarge("", TooLargeText(-1, limit));
      // Grow by half: large blocks are remapped by the allocator rather
      // than copied, and halves keep the slack small.
      const size_t grown = std::min(buffer->capacity + buffer->capacity / 2 + 4096, ceiling);
      if (!Grow(buffer, grown)) return Status::IoError("", ENOMEM);
    }
    size_t got = 0;
    Status s = ReadFully(fd, Data(buffer) + buffer->size, buffer->capacity - buffer->size, &got);
    if (!s.Ok()) return s;
    buffer->size += got;
    if (buffer->size < buffer->capacity) break;  // end of file
  }
  if (buffer->size > most) return Status::TooLarge("", TooLargeText(-1, limit));
  return Status();
}

}  // namespace

Status ReadToEnd(int fd, size_t expected, int64_t limit, ByteBlock* bytes) {
  Status s = ReadInto(fd, expected, limit, bytes);
  if (!s.Ok() || bytes->size == 0) {
    bytes->data.reset();
    bytes->size = 0;
    bytes->capacity = 0;
  }
  return s;
}

Status ReadToEnd(int fd, size_t expected, int64_t limit, std::string* bytes) {
  StringBuffer buffer{bytes, bytes->size(), bytes->size()};
  Status s = ReadInto(fd, expected, limit, &buffer);
  bytes->resize(s.Ok() ? buffer.size : 0);
  return s;
}

namespace {

size_t SizeOf(const ByteBlock& bytes) {
  return bytes.size;
}
size_t SizeOf(const std::string& bytes) {
  return bytes.size();
}

template <typename Bytes>
Status ReadDocumentInto(const std::string& path, int64_t limit, Bytes* bytes, struct stat* asRead) {
  *bytes = Bytes();
  UniqueFd fd;
  struct stat opened;
  Status status = OpenForReading(path, &fd, &opened);
  if (status.Ok()) status = CheckDocument(path, opened, limit);
  if (!status.Ok()) return status;
  StopForTest("opened");
  // Room for what stat said and one byte more, to see the end at once in
  // the usual case of a file nobody else is writing.
  status = ReadToEnd(fd.Get(), static_cast<size_t>(opened.st_size), limit, bytes);
  if (!status.Ok()) return Status::Error(status.code(), path, status.Reason(), status.Errno());
  struct stat now;
  if (::fstat(fd.Get(), &now) != 0) status = Status::IoError(path, errno);
  if (status.Ok() &&
      (!SameIdentity(now, opened) || static_cast<uint64_t>(now.st_size) != SizeOf(*bytes))) {
    status = ChangedWhileWorking(path);
  }
  if (!status.Ok()) {
    *bytes = Bytes();
    return status;
  }
  if (asRead != nullptr) *asRead = now;
  return Status();
}

}  // namespace

Status ReadDocumentFile(const std::string& path, int64_t limit, ByteBlock* bytes,
                        struct stat* asRead) {
  return ReadDocumentInto(path, limit, bytes, asRead);
}

Status ReadDocumentFile(const std::string& path, int64_t limit, std::string* bytes,
                        struct stat* asRead) {
  return ReadDocumentInto(path, limit, bytes, asRead);
}
