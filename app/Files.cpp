#include "app/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/FileReplace.h"

namespace marklean {

namespace {

[[noreturn]] void Fail(const char* what, const std::string& path, int error) {
  throw std::runtime_error(std::string(what) + " \"" + path + "\". " + std::strerror(error));
}

// Opens for reading only, refusing folders; the caller closes.
int OpenForReading(const std::string& path, struct stat* info) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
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

}  // namespace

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
  const int fd = OpenForReading(path, &info);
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
  }
  ::close(fd);
  return bytes;
}

void WriteFileAtomically(const std::string& path, const std::string& bytes) {
  std::string reason;
  if (!ReplaceFileContents(path, bytes.data(), bytes.size(), &reason)) {
    throw std::runtime_error("Cannot write file \"" + path + "\". " + reason);
  }
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

std::string ExtractFileName(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace marklean
