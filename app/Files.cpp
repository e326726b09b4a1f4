#include "app/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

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

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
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
  std::string target = path;
  mode_t mode = 0666 & ~0022;
  struct stat info;
  if (::stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) Fail("Cannot create file", path, EISDIR);
    // The rename would replace a read-only file without asking; refuse as
    // writing it in place would.
    if (::access(path.c_str(), W_OK) != 0) Fail("Cannot create file", path, errno);
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved)) target = resolved;
    mode = info.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }

  const auto slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  std::string temp = (slash == std::string::npos ? std::string() : folder) + ".marklean-XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) Fail("Cannot create file", path, errno);
  bool ok = WriteAll(fd, bytes.data(), bytes.size()) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
  int error = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    Fail("Cannot write file", path, error);
  }
}

bool MayWrite(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return true;
  return ::access(path.c_str(), W_OK) == 0;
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
