#include "optimizer/HTMLCompressor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "optimizer/Passes.h"

size_t OptimizeBytes(char* data, size_t length, const TCompressOptions& o) {
  // Every call's replacement is shorter than its find, so each pass only
  // shrinks the text; centre conversion grows a closer only after shrinking
  // its opener by more. Calls that guard the same regions and cannot make
  // or break each other's matches run fused, in one scan (Passes.h).
  if (length == 0) return 0;
  if (o.InvCommas) length = RemoveQuotes(data, length);
  if (o.AllReturns || o.Returns) length = ReplaceLineBreaks(data, length, o.AllReturns, o.Webbots);
  if (o.Spaces) length = CollapseSpaces(data, length);
  length = ReplaceTags(data, length, o.SimpleTags, o.BlockquoteToUl);
  if (o.Center) length = ConvertCentres(data, length);
  return length;
}

// ---------------------------------------------------------------------------

namespace {

std::string Reason(const char* what, int err) {
  return std::string(what) + ": " + std::strerror(err);
}

// Closes on every path; a failing close of a file only read is of no interest.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now and reports the error a write-back cache may only show here.
  int Close() {
    int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

// Reads up to `count` bytes, resuming after signals; the number read, short
// only at end of file, or -1.
ssize_t ReadFully(int fd, char* data, size_t count) {
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::read(fd, data + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

bool WriteFully(int fd, const char* data, size_t count) {
  while (count > 0) {
    ssize_t n = ::write(fd, data, count);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    data += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

const std::string kTooLarge =
    "file too large: 2 GiB or more (the limit is " + std::to_string(kMaxDocumentSize) + " bytes)";

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Follows symbolic links to the file that is really to be replaced, so that
// a link stays a link. A missing final file is fine: it gets created.
bool ResolveTarget(std::string path, std::string* resolved, std::string* error) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      *resolved = path;
      return true;
    }
    std::string link(4096, '\0');
    ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
    if (n < 0) {
      *error = Reason("cannot read link", errno);
      return false;
    }
    link.resize(static_cast<size_t>(n));
    path = (!link.empty() && link[0] == '/') ? link : DirectoryOf(path) + "/" + link;
  }
  *error = Reason("cannot resolve link", ELOOP);
  return false;
}

// A name for the temporary file beside `target`, unlikely to be taken; the
// caller creates it exclusively and asks again when it is.
std::string TemporaryName(const std::string& target) {
  static std::atomic<unsigned> counter{0};
  size_t slash = target.rfind('/');
  std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
  std::string suffix = ".marklean-" + std::to_string(::getpid()) + "-" +
                       std::to_string(counter++) + "-" + std::to_string(tick & 0xffffff) + ".tmp";
  // A target whose name is already near the file system's limit must still
  // get a temporary name that fits; the name only has to be recognisable.
  constexpr size_t kNameMax = 255;
  if (1 + base.size() + suffix.size() > kNameMax) base.resize(kNameMax - 1 - suffix.size());
  return dir + "." + base + suffix;
}

// Writes a regular file (or a new one) by writing a temporary file beside it
// and renaming that over it, so the target holds either its old or its new
// content, never a part.
bool ReplaceFile(const std::string& target, const struct stat* existing, const char* data,
                 size_t size, std::string* error) {
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = TemporaryName(target);
    // 0666 through the umask, as a plain create would give a new file.
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    *error = Reason("cannot create temporary file", errno);
    return false;
  }
  Fd file(fd);
  auto fail = [&](const char* what) {
    int err = errno;
    if (file.get() >= 0) file.Close();
    ::unlink(temp.c_str());
    *error = Reason(what, err);
    return false;
  };
  if (existing != nullptr) {
    // Keep the owner where we may (root, or a group we belong to); an
    // ordinary user cannot give a file away, and the new file is then ours.
    // The permission bits go after, since a change of owner can clear some.
    [[maybe_unused]] int owned = ::fchown(fd, existing->st_uid, existing->st_gid);
    if (::fchmod(fd, existing->st_mode & 07777) != 0) return fail("cannot set permissions");
  }
  if (!WriteFully(fd, data, size)) return fail("cannot write");
  if (::fsync(fd) != 0) return fail("cannot write");
  if (file.Close() != 0) return fail("cannot write");
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail("cannot replace file");
  // Make the rename itself durable; a failure here no longer risks the content.
  int dir = ::open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

// Devices and pipes cannot be renamed over: they are written to as they are.
bool WriteInPlace(const std::string& target, const char* data, size_t size, std::string* error) {
  int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) {
    *error = Reason("cannot open", errno);
    return false;
  }
  Fd file(fd);
  if (!WriteFully(fd, data, size)) {
    *error = Reason("cannot write", errno);
    return false;
  }
  if (file.Close() != 0) {
    *error = Reason("cannot write", errno);
    return false;
  }
  return true;
}

}  // namespace

THTMLCompressor::THTMLCompressor(TComponent* owner) : TComponent(owner) {}

THTMLCompressor::~THTMLCompressor() {
  FreeBuffer();
}

void THTMLCompressor::FreeBuffer() {
  std::free(buffer_);
  buffer_ = nullptr;
}

bool THTMLCompressor::LoadFromFile(const std::string& fileName) {
  resultSize_ = 0;
  optimized_ = false;
  // A failed load must leave nothing behind that could be optimized or saved
  // in place of the file asked for; dropping the old document first also
  // keeps only one document in memory.
  FreeBuffer();
  loadedSize_ = 0;
  lastError_.clear();

  // Read-only: an input we may not write to can still be optimized into
  // another file. Non-blocking, so that a FIFO without a writer cannot hold
  // the open; only regular files are read.
  int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    lastError_ = Reason("cannot open", errno);
    return false;
  }
  Fd file(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    lastError_ = Reason("cannot open", errno);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    lastError_ = Reason("cannot read", EISDIR);
    return false;
  }
  // A pipe or a device has no size to take and may never end (/dev/zero):
  // refused, as marklean-cli refuses it.
  if (!S_ISREG(st.st_mode)) {
    lastError_ = "cannot read: not a regular file";
    return false;
  }
  // Sizes are 32-bit: refuse rather than truncate, before reading a byte.
  if (st.st_size > kMaxDocumentSize) {
    lastError_ = kTooLarge;
    return false;
  }
  const size_t size = static_cast<size_t>(st.st_size);
  if (size == 0) return true;
  char* data = static_cast<char*>(std::malloc(size));
  if (data == nullptr) {
    lastError_ = Reason("cannot load", ENOMEM);
    return false;
  }
  ssize_t got = ReadFully(fd, data, size);
  if (got != static_cast<ssize_t>(size)) {
    lastError_ = got < 0 ? Reason("cannot read", errno) : "cannot read: the file got shorter";
    std::free(data);
    return false;
  }
  buffer_ = data;
  loadedSize_ = static_cast<int32_t>(size);
  return true;
}

void THTMLCompressor::Optimize() {
  if (loadedSize_ == 0 || optimized_) return;
  // The passes only ever shrink the text behind their read cursor, so the
  // loaded block is its own working copy; only the unused tail is given back.
  size_t length = OptimizeBytes(buffer_, static_cast<size_t>(loadedSize_), options_);
  resultSize_ = static_cast<int32_t>(length);
  optimized_ = true;
  if (length == 0) {
    FreeBuffer();
  } else if (length < static_cast<size_t>(loadedSize_)) {
    char* exact = static_cast<char*>(std::realloc(buffer_, length));
    if (exact != nullptr) buffer_ = exact;
  }
}

bool THTMLCompressor::SaveToFile(const std::string& fileName) {
  lastError_.clear();
  if (buffer_ == nullptr) {
    lastError_ = "nothing to save";
    return false;
  }
  // Loaded but not optimized: the file is still created or emptied, and the
  // result says that no document was written.
  const bool notOptimized = resultSize_ == 0;
  const size_t size = static_cast<size_t>(resultSize_);

  std::string target;
  if (!ResolveTarget(fileName, &target, &lastError_)) return false;
  struct stat st;
  bool ok;
  if (::stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      lastError_ = Reason("cannot write", EISDIR);
      return false;
    }
    // Renaming needs only the folder's permission; a file we could not
    // open for writing must not be replaced behind its back.
    if (S_ISREG(st.st_mode) && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
      lastError_ = Reason("cannot write", errno);
      return false;
    }
    ok = S_ISREG(st.st_mode) ? ReplaceFile(target, &st, buffer_, size, &lastError_)
                             : WriteInPlace(target, buffer_, size, &lastError_);
  } else if (errno == ENOENT) {
    ok = ReplaceFile(target, nullptr, buffer_, size, &lastError_);
  } else {
    lastError_ = Reason("cannot write", errno);
    return false;
  }
  if (!ok) return false;
  if (notOptimized) {
    lastError_ = "the document has not been optimized";
    return false;
  }
  return true;
}
