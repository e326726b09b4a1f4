/*
 * Reads and writes whole files with bare POSIX calls; ReadAll loops until end of file, retrying on
 * EINTR, and serves both readers, which differ only in returning an empty optional or throwing an
 * error that names the file.
 */
#include "tests/support/Files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace testsupport {
namespace {

[[noreturn]] void Fail(const char* what, const std::string& path, int err) {
  throw std::runtime_error(std::string(what) + " " + path + ": " + std::strerror(err));
}

// Reads to the end; false with errno set on failure.
bool ReadAll(int fd, std::string* bytes) {
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes->append(chunk, static_cast<size_t>(n));
  }
}

}  // namespace

std::optional<std::string> TryReadFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  const bool ok = ReadAll(fd, &bytes);
  ::close(fd);
  if (!ok) return std::nullopt;
  return bytes;
}

std::string ReadFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail("cannot open", path, errno);
  std::string bytes;
  if (!ReadAll(fd, &bytes)) {
    // errno is saved first because close may overwrite it before Fail reads it.
    const int err = errno;
    ::close(fd);
    Fail("cannot read", path, err);
  }
  ::close(fd);
  return bytes;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Fail("cannot create", path, errno);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A zero-byte write would repeat forever, so it is treated as disk full (ENOSPC) to give the
      // message a reason.
      const int err = n < 0 ? errno : ENOSPC;
      ::close(fd);
      Fail("cannot write", path, err);
    }
    done += static_cast<size_t>(n);
  }
  // Write errors can first be reported at close, so its result is checked too.
  if (::close(fd) != 0) Fail("cannot close", path, errno);
}

}  // namespace testsupport
