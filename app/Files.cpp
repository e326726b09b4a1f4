#include "app/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "optimizer/HTMLCompressor.h"
#include "platform/FileReplace.h"

namespace marklean {

namespace {

[[noreturn]] void Fail(const char* what, const std::string& path, int error) {
  throw std::runtime_error(std::string(what) + " \"" + path + "\". " + std::strerror(error));
}

// Opens for reading only, refusing folders; the caller closes. Non-blocking,
// so that a FIFO without a writer cannot hold the window.
int OpenForReading(const std::string& path, struct stat* info) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) Fail("Cannot open file", path, errno);
  if (::fstat(fd, info) != 0) {
    const int error = errno;
    ::close(fd);
    Fail("Cannot open file", path, error);
  }
  if (S_ISDIR(info->st_mode)) {
    ::close(fd);
    Fail("Cannot open file", path, EISDIR);
  }
  return fd;
}

// Reads from an open file to its end, or `limit` bytes beyond what it held.
std::string ReadAll(int fd, const std::string& path, int64_t limit) {
  std::string bytes;
  char chunk[1 << 16];
  while (true) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      Fail("Cannot read file", path, error);
    }
    bytes.append(chunk, static_cast<size_t>(n));
    if (static_cast<int64_t>(bytes.size()) > limit) break;
  }
  ::close(fd);
  return bytes;
}

// Why the optimizer will not take this file; it refuses pipes, devices and
// oversize files before reading, so asking it costs nothing.
[[noreturn]] void Refuse(const std::string& path) {
  THTMLCompressor probe(nullptr);
  std::string reason = "cannot read: not a regular file";
  if (!probe.LoadFromFile(path)) reason = probe.LastError();
  throw std::runtime_error("Cannot optimize \"" + path + "\": " + reason + ".");
}

// Opens a document for reading, refusing what the optimizer refuses.
int OpenDocument(const std::string& path, struct stat* info) {
  const int fd = OpenForReading(path, info);
  if (!S_ISREG(info->st_mode) || info->st_size > kMaxDocumentSize) {
    ::close(fd);
    Refuse(path);
  }
  return fd;
}

}  // namespace

int64_t MeasureDocument(const std::string& path) {
  struct stat info;
  ::close(OpenDocument(path, &info));
  return static_cast<int64_t>(info.st_size);
}

std::string ReadDocument(const std::string& path) {
  struct stat info;
  const int fd = OpenDocument(path, &info);
  std::string bytes = ReadAll(fd, path, kMaxDocumentSize);
  // Grown past the limit while we read.
  if (static_cast<int64_t>(bytes.size()) > kMaxDocumentSize) Refuse(path);
  return bytes;
}

bool FileExists(const std::string& path) {
  struct stat info;
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

int64_t MeasureFile(const std::string& path) {
  struct stat info;
  const int fd = OpenForReading(path, &info);
  ::close(fd);
  return static_cast<int64_t>(info.st_size);
}

std::string ReadWholeFile(const std::string& path) {
  struct stat info;
  return ReadAll(OpenForReading(path, &info), path, INT64_MAX);
}

void WriteFileAtomically(const std::string& path, const std::string& bytes) {
  std::string reason;
  if (!ReplaceFileContents(path, bytes.data(), bytes.size(), &reason)) {
    throw std::runtime_error("Cannot write file \"" + path + "\". " + reason);
  }
}

namespace {

// The path with its folder resolved (links, ".", ".."), relative to the
// current folder; the last part as written. Empty when the folder does
// not exist.
std::string Resolved(const std::string& path) {
  const auto slash = path.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  char* real = ::realpath(folder.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string resolved(real);
  std::free(real);
  if (name.empty() || name == "." || name == "..") return {};
  return (resolved == "/" ? "" : resolved) + "/" + name;
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  struct stat sa, sb;
  const bool hasA = ::stat(a.c_str(), &sa) == 0;
  const bool hasB = ::stat(b.c_str(), &sb) == 0;
  if (hasA && hasB) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  if (hasA != hasB) return false;
  const std::string ra = Resolved(a);
  return !ra.empty() && ra == Resolved(b);
}

std::string ExtractFileName(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace marklean
