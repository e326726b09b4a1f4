// Reading documents whole, the one way the engine, marklean-cli and the
// window do it (ReadDocumentFile): open without waiting on a FIFO, refuse
// what is not a document before reading a byte, read to the end through
// interruptions and non-blocking descriptors, and refuse what another
// program changed meanwhile. Pure C++ and POSIX, no GUI toolkit.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "platform/Status.h"
#include "platform/UniqueFd.h"

inline constexpr const char* kChangedWhileWorking = "changed while being optimized";
// The failure of a file that another program changed while we read or
// replaced it: kChangedMeanwhile, in the words above.
inline Status ChangedWhileWorking(std::string path) {
  return Status::Error(Status::Code::kChangedMeanwhile, std::move(path), kChangedWhileWorking);
}

struct FreeDeleter {
  void operator()(char* p) const { std::free(p); }
};

// A document's bytes in one block from malloc: optimized in place, and grown
// or shrunk by realloc, which moves large blocks by remapping, not copying.
struct ByteBlock {
  std::unique_ptr<char, FreeDeleter> data;  // null when nothing was read
  size_t size = 0;                          // bytes held
  size_t capacity = 0;                      // bytes allocated
};

// Opens `path` (OpenForReading), refuses what CheckDocument refuses with
// `limit`, and reads the file to its end (ReadToEnd). Any write by another
// program meanwhile, even one that keeps the size and puts the modification
// time back, moves the change time: a file whose identity (SameIdentity)
// at the end differs from the one at the open, or whose size is not the
// count read, fails with ChangedWhileWorking, for what was read may be half
// old, half new. `asRead` (when given) gets the file as it was read: a
// replacement can check that it is still that file. Failures name `path`;
// `bytes` is empty after one.
Status ReadDocumentFile(const std::string& path, int64_t limit, ByteBlock* bytes,
                        struct stat* asRead = nullptr);
Status ReadDocumentFile(const std::string& path, int64_t limit, std::string* bytes,
                        struct stat* asRead = nullptr);

// Opens `path` for reading only: close-on-exec, never our controlling
// terminal, and non-blocking, so that a FIFO without a writer cannot hold
// us. `info` gets what fstat says of the open file.
Status OpenForReading(const std::string& path, UniqueFd* fd, struct stat* info);

// Whether `a` and `b` describe one file in one state: the same inode, size,
// modification and change time. Any write to it, or to its attributes, moves
// the change time, which no program can set back.
inline bool SameIdentity(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Whether `info` describes a document we take: a regular file of at most
// `limit` bytes. A folder fails with EISDIR, anything else that is not a
// regular file (a FIFO, a device) with "not a regular file", a larger file
// with TooLargeText and EFBIG as its errno.
Status CheckDocument(const std::string& path, const struct stat& info, int64_t limit);

// "too large (SIZE bytes): the limit is LIMIT bytes"; without the size when
// it is negative (not known: the file grew while it was read).
std::string TooLargeText(int64_t size, int64_t limit);

// Reads up to `size` bytes, retrying interruptions and waiting on a
// non-blocking descriptor; `got` is the count read (short only at end of
// file).
Status ReadFully(int fd, char* data, size_t size, size_t* got);

// Reads from `fd` to its end, appending to what `bytes` holds. A first
// block is sized `expected` + 1, so that a file whose size is known is read
// in one go and its end seen at once; it grows by half after that. More
// than `limit` bytes in all fail with TooLargeText and EFBIG.
Status ReadToEnd(int fd, size_t expected, int64_t limit, ByteBlock* bytes);
Status ReadToEnd(int fd, size_t expected, int64_t limit, std::string* bytes);
