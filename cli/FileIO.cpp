#include "cli/FileIO.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>

#include "optimizer/HTMLCompressor.h"

namespace cli {
namespace {

std::atomic<mode_t> gUmask{022};

// Temporary files that exist right now, for the signal handler to remove
// when the run is interrupted. One slot per file being written; a slot is
// written only while free, so the handler never reads a half-copied name.
struct PendingSlot {
  std::atomic<int> state{0};  // 0 free, 1 being filled, 2 names a file
  char path[4096];
};
PendingSlot gPending[1024];

static_assert(std::atomic<int>::is_always_lock_free);

// The name of a temporary file that an interruption is to remove, for as
// long as this lives or until Clear().
class PendingFile {
 public:
  PendingFile() = default;
  ~PendingFile() { Clear(); }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  void Track(const std::string& path) {
    Clear();
    if (path.size() >= sizeof gPending[0].path) return;
    for (PendingSlot& slot : gPending) {
      int expected = 0;
      if (slot.state.compare_exchange_strong(expected, 1)) {
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        slot.state.store(2);
        slot_ = &slot;
        return;
      }
    }
  }
  void Clear() {
    if (slot_ != nullptr) slot_->state.store(0);
    slot_ = nullptr;
  }

 private:
  PendingSlot* slot_ = nullptr;
};

extern "C" void RemovePendingAndDie(int sig) {
  for (PendingSlot& slot : gPending) {
    if (slot.state.load() == 2) ::unlink(slot.path);
  }
  // The handler was reset on entry: once we return, the signal, raised
  // again, ends the process as it would have without us.
  ::raise(sig);
}

std::string Reason(int err) {
  return std::strerror(err);
}

std::string TooLarge(int64_t size) {
  std::string s = "too large";
  if (size >= 0) s += " (" + std::to_string(size) + " bytes)";
  return s + ": the limit is " + std::to_string(kMaxDocumentSize) + " bytes (2 GiB - 1)";
}

// Reads up to `size` bytes, retrying interruptions and waiting on a
// non-blocking descriptor; returns the count read (short only at end of
// file) or -1 with errno set.
int64_t ReadFully(int fd, char* data, size_t size) {
  size_t done = 0;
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
      return -1;
    }
  }
  return static_cast<int64_t>(done);
}

std::string DirName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symbolic links from `path` to the file a write should replace.
// A link to nothing yields the missing name, which a write then creates.
bool ResolveLinks(const std::string& path, std::string* target, std::string* error) {
  std::string p = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0) {
      if (errno == ENOENT) {
        *target = p;
        return true;
      }
      *error = Reason(errno);
      return false;
    }
    if (!S_ISLNK(st.st_mode)) {
      *target = p;
      return true;
    }
    std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n;
    while ((n = ::readlink(p.c_str(), link.data(), link.size())) >= 0 &&
           static_cast<size_t>(n) == link.size()) {
      link.resize(link.size() * 2);
    }
    if (n < 0) {
      *error = Reason(errno);
      return false;
    }
    link.resize(static_cast<size_t>(n));
    p = (!link.empty() && link[0] == '/') ? link : DirName(p) + "/" + link;
  }
  *error = Reason(ELOOP);
  return false;
}

// A name for a temporary file beside `target`, short enough for any folder
// even when the target's own name is near the file system's limit.
std::string TemporaryPrefix(const std::string& target) {
  std::string base = BaseName(target);
  if (base.size() > 200) base.resize(200);
  return DirName(target) + "/." + base + ".";
}

std::string RandomSuffix() {
  thread_local std::mt19937_64 random(std::random_device{}());
  char suffix[17];
  std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
  return suffix;
}

// Creates a new, empty, uniquely named file beside `target`. The name is
// registered before the file exists, so that no interruption can come
// between the two and leave the file behind.
int CreateTemporary(const std::string& target, std::string* tempPath, PendingFile* pending,
                    std::string* error) {
  const std::string prefix = TemporaryPrefix(target);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = prefix + RandomSuffix();
    pending->Track(name);
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd >= 0) {
      *tempPath = name;
      return fd;
    }
    if (errno != EEXIST) break;
  }
  *error = Reason(errno);
  pending->Clear();
  return -1;
}

// Gives a new file the permission bits (and owner) that `existing` has, or
// the ones a plain create would give when there was none.
void CopyAttributes(int fd, const struct stat* existing) {
  if (existing != nullptr) {
    // Changing the owner clears set-user-ID bits, so do it before the mode.
    if (::fchown(fd, existing->st_uid, existing->st_gid) != 0) {
      // An ordinary user cannot give a file away; the group may still work.
      [[maybe_unused]] int ignored = ::fchown(fd, static_cast<uid_t>(-1), existing->st_gid);
    }
    ::fchmod(fd, existing->st_mode & 07777);
  } else {
    ::fchmod(fd, 0666 & ~gUmask.load());
  }
}

bool CloseChecked(int fd, std::string* error) {
  if (::close(fd) != 0 && errno != EINTR) {
    *error = Reason(errno);
    return false;
  }
  return true;
}

bool CopyContent(int from, int to, std::string* error) {
  for (;;) {
    ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, size_t{1} << 30, 0);
    if (n == 0) return true;
    if (n > 0) continue;
    if (errno == EINTR) continue;
    if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) break;
    *error = Reason(errno);
    return false;
  }
  // The kernel could not copy for us: do it through a small buffer.
  std::unique_ptr<char[]> chunk(new char[1 << 20]);
  for (;;) {
    int64_t n = ReadFully(from, chunk.get(), 1 << 20);
    if (n < 0) {
      *error = Reason(errno);
      return false;
    }
    if (n == 0) return true;
    if (!WriteAll(to, chunk.get(), static_cast<size_t>(n), error)) return false;
  }
}

}  // namespace

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool InputFile::Open(const std::string& path, std::string* error) {
  // Look before opening: opening a FIFO or a device can block or act.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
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
  return true;
}

bool InputFile::Read(Document* doc, std::string* error) {
  doc->data.reset();
  doc->size = 0;
  if (size_ == 0) return true;
  char* block = static_cast<char*>(std::malloc(static_cast<size_t>(size_)));
  if (block == nullptr) {
    *error = Reason(ENOMEM);
    return false;
  }
  doc->data.reset(block);
  int64_t n = ReadFully(fd_, block, static_cast<size_t>(size_));
  if (n < 0) {
    *error = Reason(errno);
    doc->data.reset();
    return false;
  }
  if (n != size_) {
    *error = "the file became shorter while it was read";
    doc->data.reset();
    return false;
  }
  doc->size = static_cast<size_t>(n);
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

bool WriteAll(int fd, const char* data, size_t size, std::string* error) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n >= 0) {
      done += static_cast<size_t>(n);
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, -1);
    } else if (errno != EINTR) {
      *error = Reason(errno);
      return false;
    }
  }
  return true;
}

void CaptureUmask() {
  mode_t mask = ::umask(022);
  ::umask(mask);
  gUmask = mask;
}

void RemoveTemporariesOnInterrupt() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
    struct sigaction now;
    // A signal that our caller ignores (nohup) stays ignored.
    if (::sigaction(sig, nullptr, &now) != 0 || now.sa_handler != SIG_DFL) continue;
    struct sigaction act {};
    act.sa_handler = RemovePendingAndDie;
    act.sa_flags = SA_RESETHAND;
    sigemptyset(&act.sa_mask);
    ::sigaction(sig, &act, nullptr);
  }
}

bool ReplaceFile(const std::string& path, const char* data, size_t size, std::string* error) {
  std::string target;
  if (!ResolveLinks(path, &target, error)) return false;
  struct stat st;
  bool exists = ::lstat(target.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) {
    *error = Reason(errno);
    return false;
  }
  if (exists && S_ISDIR(st.st_mode)) {
    *error = Reason(EISDIR);
    return false;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or a FIFO: renaming over it would replace the node itself.
    int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
      *error = Reason(errno);
      return false;
    }
    bool ok = WriteAll(fd, data, size, error);
    return CloseChecked(fd, error) && ok;
  }
  // Renaming would get past a file's own write protection; a file we may
  // not write stays as it is, as it would for a plain write.
  if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    *error = Reason(errno);
    return false;
  }
  std::string temp;
  PendingFile pending;
  int fd = CreateTemporary(target, &temp, &pending, error);
  if (fd < 0) return false;
  CopyAttributes(fd, exists ? &st : nullptr);
  bool ok = WriteAll(fd, data, size, error);
  // When a file is replaced its old content is at stake: have the new bytes
  // on disk before the name moves, or a crash could leave an empty file
  // under it. A new file risks nothing, and batches of them stay fast.
  if (ok && exists && ::fsync(fd) != 0) {
    *error = Reason(errno);
    ok = false;
  }
  ok = CloseChecked(fd, error) && ok;
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
    *error = Reason(errno);
    ok = false;
  }
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

bool KeepBackup(const std::string& path, const std::string& backupPath, std::string* error) {
  std::string temp;
  // The cheap way: one more name for the original bytes. The later
  // rename of the optimized file leaves this name on the old content.
  const std::string prefix = TemporaryPrefix(backupPath);
  PendingFile pending;
  int err = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = prefix + RandomSuffix();
    pending.Track(temp);
    if (::linkat(AT_FDCWD, path.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      err = 0;
      break;
    }
    err = errno;
    if (err != EEXIST) break;
  }
  if (err == 0) {
    if (::rename(temp.c_str(), backupPath.c_str()) == 0) return true;
    *error = Reason(errno);
    ::unlink(temp.c_str());
    return false;
  }
  if (err != EXDEV && err != EPERM && err != EMLINK && err != EOPNOTSUPP && err != ENOSYS) {
    *error = Reason(err);
    return false;
  }
  // No hard links here (another file system behind a symbolic link, or one
  // without links): copy the bytes.
  int from = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (from < 0) {
    *error = Reason(errno);
    return false;
  }
  struct stat st;
  if (::fstat(from, &st) != 0) {
    *error = Reason(errno);
    ::close(from);
    return false;
  }
  int to = CreateTemporary(backupPath, &temp, &pending, error);
  if (to < 0) {
    ::close(from);
    return false;
  }
  CopyAttributes(to, &st);
  bool ok = CopyContent(from, to, error);
  ::close(from);
  // Once the file is replaced this copy is the only original left.
  if (ok && ::fsync(to) != 0) {
    *error = Reason(errno);
    ok = false;
  }
  ok = CloseChecked(to, error) && ok;
  if (ok && ::rename(temp.c_str(), backupPath.c_str()) != 0) {
    *error = Reason(errno);
    ok = false;
  }
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

}  // namespace cli
