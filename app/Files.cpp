#include "app/Files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <stdexcept>

#include "optimizer/HTMLCompressor.h"
#include "platform/FileRead.h"
#include "platform/FileReplace.h"
#include "platform/Paths.h"
#include "platform/Status.h"
#include "platform/UniqueFd.h"

namespace marklean {

namespace {

// The window shows failures in its error box: the pure layer's Status
// becomes an exception here and nowhere else.
[[noreturn]] void Fail(const char* what, const std::string& path, const Status& failed) {
  throw std::runtime_error(std::string(what) + " \"" + path + "\". " + failed.Reason());
}

// Why the optimizer will not take this file, in its own words.
[[noreturn]] void Refuse(const std::string& path, const Status& refused) {
  throw std::runtime_error(CannotOptimizeText(path, RefusalText(refused)));
}

// Opens for reading only, refusing folders. Non-blocking, so that a FIFO
// without a writer cannot hold the window.
UniqueFd OpenFile(const std::string& path, struct stat* info) {
  UniqueFd fd;
  Status opened = OpenForReading(path, &fd, info);
  if (!opened.Ok()) Fail("Cannot open file", path, opened);
  if (S_ISDIR(info->st_mode)) Fail("Cannot open file", path, Status::IoError(path, EISDIR));
  return fd;
}

// Opens a document for reading, refusing what the optimizer refuses.
UniqueFd OpenDocument(const std::string& path, struct stat* info) {
  UniqueFd fd = OpenFile(path, info);
  Status checked = CheckDocument(path, *info, kMaxDocumentSize);
  if (!checked.Ok()) Refuse(path, checked);
  return fd;
}

}  // namespace

std::string CannotOptimizeText(const std::string& path, const std::string& why) {
  return "Cannot optimize \"" + path + "\": " + why + ".";
}

int64_t MeasureDocument(const std::string& path) {
  struct stat info;
  OpenDocument(path, &info);
  return static_cast<int64_t>(info.st_size);
}

namespace {

// The bytes, or the platform's failure with `bytes` empty.
Status ReadDocumentBytes(const std::string& path, std::string* bytes, ReadState* asRead) {
  // Taken before the open, from the coarse clock that file times come
  // from: a change after the read is no earlier than this.
  struct timespec readAt {};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &readAt);
  struct stat file;
  const Status read = ReadDocumentFile(path, kMaxDocumentSize, bytes, &file);
  if (read.Ok() && asRead != nullptr) *asRead = {file, readAt};
  return read;
}

}  // namespace

std::string ReadDocument(const std::string& path, ReadState* asRead) {
  std::string bytes;
  const Status read = ReadDocumentBytes(path, &bytes, asRead);
  if (read.IsRefused() || read.IsTooLarge()) Refuse(path, read);
  if (!read.Ok()) Fail("Cannot read file", path, read);
  return bytes;
}

std::string LoadDocument(const std::string& path, ReadState* asRead) {
  std::string bytes;
  const Status read = ReadDocumentBytes(path, &bytes, asRead);
  if (!read.Ok()) Refuse(path, read);
  return bytes;
}

bool Unchanged(const std::string& path, const ReadState& asRead) {
  // FAT keeps times to two seconds, many file systems to one, and Linux's
  // clock for them steps by a jiffy: after a change time this much older
  // than the read, no change can get that same time.
  const time_t settled = 2;
  if (asRead.file.st_ctim.tv_sec > asRead.readAt.tv_sec - settled) return false;
  struct stat now;
  return ::stat(path.c_str(), &now) == 0 && SameIdentity(now, asRead.file);
}

bool FileExists(const std::string& path) {
  struct stat info;
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

int64_t MeasureFile(const std::string& path) {
  struct stat info;
  OpenFile(path, &info);
  return static_cast<int64_t>(info.st_size);
}

void WriteFileAtomically(const std::string& path, const std::string& bytes) {
  WriteFileAtomically(path, bytes.data(), bytes.size());
}

void WriteFileAtomically(const std::string& path, const char* data, size_t size) {
  ReplaceOptions options;
  options.keepLinks = true;
  Status written = ReplaceFileContents(path, data, size, options);
  if (!written.Ok()) Fail("Cannot write file", path, written);
}

bool RemoveFile(const std::string& path) {
  if (::unlink(path.c_str()) == 0) return true;
  if (errno == ENOENT) return false;
  Fail("Cannot remove file", path, Status::IoError(path, errno));
}

bool FileHolds(const std::string& path, const std::string& bytes) {
  UniqueFd fd;
  struct stat info;
  if (!OpenForReading(path, &fd, &info).Ok() || !S_ISREG(info.st_mode)) return false;
  if (static_cast<uint64_t>(info.st_size) != bytes.size()) return false;
  std::string block(size_t(1) << 20, '\0');
  size_t at = 0;
  while (true) {
    size_t got = 0;
    if (!ReadFully(fd.Get(), block.data(), block.size(), &got).Ok()) return false;
    if (got == 0) return at == bytes.size();
    if (at + got > bytes.size() || bytes.compare(at, got, block.data(), got) != 0) return false;
    at += got;
  }
}

namespace {

// The path with its folder resolved (links, ".", ".."), relative to the
// current folder; the last part as written. Empty when the folder does
// not exist.
std::string Resolved(const std::string& path) {
  const std::string folder = DirName(path);
  const std::string name = BaseName(path);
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

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Exists(const std::string& path) {
  struct stat info;
  return !path.empty() && ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

std::string TypedPath(const std::string& text) {
  if (Exists(text)) return text;
  const char* blanks = " \t\r\n";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return text;
  std::string path = text.substr(first, text.find_last_not_of(blanks) - first + 1);
  const std::string scheme = "file://";
  if (path.compare(0, scheme.size(), scheme) == 0) {
    std::string rest = path.substr(scheme.size());
    // file:///path, or file://localhost/path; another host is no local file.
    if (rest.compare(0, 9, "localhost") == 0) rest.erase(0, 9);
    if (!rest.empty() && rest[0] == '/') {
      std::string decoded;
      for (size_t i = 0; i < rest.size(); ++i) {
        int high, low;
        if (rest[i] == '%' && i + 2 < rest.size() && (high = HexDigit(rest[i + 1])) >= 0 &&
            (low = HexDigit(rest[i + 2])) >= 0) {
          decoded += static_cast<char>(high * 16 + low);
          i += 2;
        } else {
          decoded += rest[i];
        }
      }
      path = decoded;
    }
  } else if (path == "~" || path.compare(0, 2, "~/") == 0) {
    const char* home = std::getenv("HOME");
    if (home && *home) path = std::string(home) + path.substr(1);
  }
  return path;
}

std::string ExtractFileName(const std::string& path) {
  return BaseName(path);
}

}  // namespace marklean
