#include "platform/FileReplace.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>

#include "platform/FileRead.h"
#include "platform/Paths.h"
#include "platform/UniqueFd.h"

namespace {

// --- temporaries to remove when a signal ends the process --------------------

std::atomic<bool> gTrackTemporaries{false};
// Set by the handler before it looks at the slots: from then on no thread
// may give a temporary file a name, so none can appear behind its back while
// other threads go on working.
std::atomic<bool> gDying{false};

// One slot per temporary name. A slot is filled only while it is free; the
// name is registered (kCreating) before the file gets it, and the handler
// waits for a name being made to be made before it removes it. So it never
// reads a name half-copied and never misses a file being created.
enum SlotState : int { kFree = 0, kFilling = 1, kCreating = 2, kNamed = 3, kClaimed = 4 };
struct PendingSlot {
  std::atomic<int> state{kFree};
  char path[4096];
};
PendingSlot gPending[1024];

static_assert(std::atomic<int>::is_always_lock_free);

// The name of a temporary file that a fatal signal is to remove, for as long
// as this lives or until Clear(). Does nothing unless tracking was asked for.
class PendingFile {
 public:
  PendingFile() = default;
  ~PendingFile() { Clear(); }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // Registers `path` before the file is given that name. False when the
  // process is being ended by a signal: the name must then not be made.
  bool Track(const std::string& path) {
    Clear();
    if (!gTrackTemporaries.load()) return true;
    if (path.size() >= sizeof gPending[0].path) return !gDying.load();
    for (PendingSlot& slot : gPending) {
      int expected = kFree;
      if (slot.state.compare_exchange_strong(expected, kFilling)) {
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        slot.state.store(kCreating);
        slot_ = &slot;
        break;
      }
    }
    if (gDying.load()) {
      Clear();
      return false;
    }
    return true;
  }
  // The file now exists under the tracked name.
  void Made() {
    if (slot_ == nullptr) return;
    int expected = kCreating;
    slot_->state.compare_exchange_strong(expected, kNamed);
  }
  // Hands the registration over to a StagedReplacement, which clears it
  // with ClearSlot.
  void* Release() {
    void* slot = slot_;
    slot_ = nullptr;
    return slot;
  }
  static void ClearSlot(void* slot) {
    PendingFile owner;
    owner.slot_ = static_cast<PendingSlot*>(slot);
  }
  void Clear() {
    if (slot_ != nullptr) {
      // A slot the handler has claimed stays claimed: the process is ending.
      for (int from : {kNamed, kCreating}) {
        int expected = from;
        if (slot_->state.compare_exchange_strong(expected, kFree)) break;
      }
    }
    slot_ = nullptr;
  }

 private:
  PendingSlot* slot_ = nullptr;
};

extern "C" void RemovePendingAndDie(int sig) {
  gDying.store(true);
  for (PendingSlot& slot : gPending) {
    // A name being made is waited for, briefly: the thread making it may
    // be the one this handler interrupted, and that one never goes on.
    for (int waited = 0; waited < 200; ++waited) {
      int s = slot.state.load();
      if (s != kFilling && s != kCreating) break;
      timespec pause{0, 1000000};
      ::nanosleep(&pause, nullptr);
    }
    for (int from : {kNamed, kCreating}) {
      int expected = from;
      if (slot.state.compare_exchange_strong(expected, kClaimed)) {
        ::unlink(slot.path);
        break;
      }
    }
  }
  // The handler was reset on entry: raised again, the signal ends the
  // process as it would have without us.
  ::raise(sig);
}

// --- small pieces ---------------------------------------------------------

// A close can be the first to report a failed write-back (NFS, quota):
// closes `fd` now and says how that went.
Status CloseChecked(UniqueFd* fd, const std::string& path) {
  const int err = fd->Close();
  return err == 0 ? Status() : Status::IoError(path, err);
}

// Closing after a failure: the close's own failure, if any, is the one
// reported (it can explain the first, as a full disk does).
Status CloseAfter(UniqueFd* fd, const std::string& path, Status status) {
  Status closed = CloseChecked(fd, path);
  return closed.Ok() ? status : closed;
}

// Follows symbolic links from `path` to the file a write should replace.
// A link to nothing yields the missing name, which the write then creates.
Status ResolveLinks(const std::string& path, std::string* target) {
  std::string p = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0) {
      if (errno == ENOENT) {
        *target = p;
        return Status();
      }
      return Status::IoError(p, errno);
    }
    if (!S_ISLNK(st.st_mode)) {
      *target = p;
      return Status();
    }
    std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n;
    while ((n = ::readlink(p.c_str(), link.data(), link.size())) >= 0 &&
           static_cast<size_t>(n) == link.size()) {
      link.resize(link.size() * 2);  // the link grew since we looked
    }
    if (n < 0) return Status::IoError(p, errno);
    link.resize(static_cast<size_t>(n));
    p = (!link.empty() && link[0] == '/') ? link : DirName(p) + "/" + link;
  }
  return Status::IoError(path, ELOOP);
}

constexpr size_t kSuffixLength = 16;

// The start of a temporary name beside `target`: hidden, recognisably the
// target's, and short enough that prefix plus suffix fit the folder's name
// limit even when the target's own name is at that limit.
std::string TemporaryPrefix(const std::string& target) {
  const std::string dir = DirName(target);
  long nameMax = ::pathconf(dir.c_str(), _PC_NAME_MAX);
  if (nameMax <= 0 || nameMax > 255) nameMax = 255;
  const size_t room = static_cast<size_t>(nameMax) - 2 - kSuffixLength;  // the two dots
  std::string base = BaseName(target);
  if (base.size() > room) base.resize(room);
  return dir + "/." + base + ".";
}

std::string RandomSuffix() {
  thread_local std::mt19937_64 random(std::random_device{}());
  char suffix[kSuffixLength + 1];
  std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
  return suffix;
}

// Creates a new, empty, uniquely named file beside `target`. The name is
// registered before the file exists, so that no signal can come between
// the two and leave the file behind. `mode` goes through the umask.
Status CreateTemporary(const std::string& target, mode_t mode, std::string* tempPath,
                       PendingFile* pending, UniqueFd* fd) {
  const std::string prefix = TemporaryPrefix(target);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = prefix + RandomSuffix();
    if (!pending->Track(name)) return Status::IoError(target, EINTR);
    fd->Reset(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode));
    if (fd->Valid()) {
      pending->Made();
      *tempPath = name;
      return Status();
    }
    if (errno != EEXIST) break;
  }
  const int err = errno;
  pending->Clear();
  return Status::IoError(target, err);
}

// Where the file system offers it, the new content is first written to a
// file without a name, which nothing can leave behind; it gets a name only
// once it is complete, just before it is renamed into place.
std::atomic<bool> gNoUnnamedFiles{false};

UniqueFd CreateUnnamed(const std::string& target, mode_t mode) {
  if (gNoUnnamedFiles.load(std::memory_order_relaxed)) return UniqueFd();
  // The file is named later through /proc; without it, named files it is.
  static const bool haveProc = ::access("/proc/self/fd", X_OK) == 0;
  if (!haveProc) return UniqueFd();
  UniqueFd fd(::open(DirName(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
  if (!fd.Valid() &&
      (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOSYS)) {
    gNoUnnamedFiles.store(true, std::memory_order_relaxed);
  }
  return fd;
}

// Gives the unnamed file `fd` a temporary name beside `target`.
Status NameUnnamed(int fd, const std::string& target, std::string* tempPath, PendingFile* pending) {
  const std::string prefix = TemporaryPrefix(target);
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = prefix + RandomSuffix();
    if (!pending->Track(name)) return Status::IoError(target, EINTR);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      pending->Made();
      *tempPath = name;
      return Status();
    }
    if (errno != EEXIST) break;
  }
  const int err = errno;
  pending->Clear();
  return Status::IoError(target, err);
}

// Extended attributes (an access control list, a user's tags, a security
// label) belong to the file, not to its bytes: the replacement keeps those
// we may set. File capabilities are not carried over to new content, as a
// write in place would drop them too.
void CopyExtendedAttributes(const std::string& from, int to) {
  ssize_t listed = ::listxattr(from.c_str(), nullptr, 0);
  if (listed <= 0) return;
  std::string names(static_cast<size_t>(listed), '\0');
  listed = ::listxattr(from.c_str(), names.data(), names.size());
  if (listed <= 0) return;
  names.resize(static_cast<size_t>(listed));
  std::string value;
  for (size_t at = 0; at < names.size();) {
    const char* name = names.c_str() + at;
    at += std::strlen(name) + 1;
    if (std::strcmp(name, "security.capability") == 0) continue;
    ssize_t n = ::getxattr(from.c_str(), name, nullptr, 0);
    if (n < 0) continue;
    value.resize(static_cast<size_t>(n));
    n = ::getxattr(from.c_str(), name, value.data(), value.size());
    if (n < 0) continue;
    [[maybe_unused]] int ignored = ::fsetxattr(to, name, value.data(), static_cast<size_t>(n), 0);
  }
}

// Gives a fresh file the owner, group, extended attributes and permission
// bits of the file at `from`, as far as we may. `ownerKept` tells whether
// both owner and group could be given.
Status CopyAttributes(const std::string& from, int fd, const struct stat& existing,
                      bool* ownerKept = nullptr) {
  // A change of owner clears the set-user-ID bits, so it goes first.
  bool kept = true;
  if (::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
    // An ordinary user cannot give a file away; the group may still work.
    // Otherwise the file becomes ours, as any editor's save makes it.
    kept = false;
    [[maybe_unused]] int ignored = ::fchown(fd, static_cast<uid_t>(-1), existing.st_gid);
  }
  if (ownerKept != nullptr) *ownerKept = kept;
  // An access control list sets the group bits; the exact mode comes last.
  CopyExtendedAttributes(from, fd);
  if (::fchmod(fd, existing.st_mode & 07777) != 0) return Status::IoError(from, errno);
  return Status();
}

Status CopyContent(int from, int to) {
  for (;;) {
    ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, size_t{1} << 30, 0);
    if (n == 0) return Status();
    if (n > 0) continue;
    if (errno == EINTR) continue;
    if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) break;
    return Status::IoError("", errno);
  }
  // The kernel could not copy for us: do it through a buffer.
  constexpr size_t kChunk = size_t{1} << 20;
  std::unique_ptr<char[]> chunk(new char[kChunk]);
  for (;;) {
    size_t n = 0;
    Status read = ReadFully(from, chunk.get(), kChunk, &n);
    if (!read.Ok()) return read;
    if (n == 0) return Status();
    Status written = WriteAll(to, chunk.get(), n);
    if (!written.Ok()) return written;
  }
}

// Writes a device, a FIFO or a terminal as it is. Set to true in
// `becameRegular` (nothing written) when the name turned out to be a
// regular file by the time we opened it.
Status WriteDirectly(const std::string& target, const char* data, size_t size, bool nonBlocking,
                     bool* becameRegular) {
  *becameRegular = false;
  UniqueFd fd(
      ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | (nonBlocking ? O_NONBLOCK : 0)));
  if (!fd.Valid()) {
    if (nonBlocking && errno == ENXIO) {
      return Status::Error(target, "a FIFO or device that nothing reads", ENXIO);
    }
    return Status::IoError(target, errno);
  }
  struct stat st;
  if (::fstat(fd.Get(), &st) != 0) return Status::IoError(target, errno);
  if (S_ISREG(st.st_mode)) {
    *becameRegular = true;
    return Status::Error(target, "a regular file now");
  }
  Status written = WriteAll(fd.Get(), data, size);
  return CloseAfter(&fd, target, written);
}

bool SameFileAsRead(const struct stat& st, const ReplaceOptions& o) {
  return st.st_dev == o.expectDevice && st.st_ino == o.expectInode &&
         static_cast<int64_t>(st.st_size) == o.expectSize &&
         static_cast<int64_t>(st.st_mtim.tv_sec) == o.expectMtimeSec &&
         st.st_mtim.tv_nsec == o.expectMtimeNsec;
}

// Looks again, just before the old content goes: a newer version saved by
// another program since we read the file must not be overwritten.
Status StillAsRead(const std::string& target, const ReplaceOptions& o) {
  if (!o.checkUnchanged) return Status();
  struct stat now;
  if (::lstat(target.c_str(), &now) != 0 || !SameFileAsRead(now, o)) {
    return Status::Error(target, kChangedWhileWorking);
  }
  return Status();
}

bool ChangedWhileWorking(const Status& s) {
  return !s.Ok() && s.Reason() == kChangedWhileWorking;
}

// True when the regular file `target` of `st` holds exactly data[0, size).
bool HoldsExactly(const std::string& target, const struct stat& st, const char* data, size_t size) {
  if (static_cast<uint64_t>(st.st_size) != size) return false;
  UniqueFd fd(::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK));
  if (!fd.Valid()) return false;
  constexpr size_t kChunk = size_t{256} << 10;
  std::unique_ptr<char[]> chunk(new char[kChunk]);
  size_t at = 0;
  bool same = true;
  while (same && at <= size) {
    size_t n = 0;
    if (!ReadFully(fd.Get(), chunk.get(), kChunk, &n).Ok()) {
      same = false;
      break;
    }
    if (n == 0) break;
    same = at + n <= size && std::memcmp(chunk.get(), data + at, n) == 0;
    at += n;
  }
  return same && at == size;
}

// Writes the finished result back into the file itself, keeping its inode
// and with it every hard link, the owner, the group and the ACL. `temp`
// holds the complete result and stays until this has worked.
Status WriteBack(const std::string& target, const struct stat& existing, const std::string& temp,
                 const char* data, size_t size) {
  UniqueFd fd(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW));
  if (!fd.Valid()) return Status::IoError(target, errno);
  struct stat st;
  if (::fstat(fd.Get(), &st) != 0 || st.st_dev != existing.st_dev || st.st_ino != existing.st_ino) {
    return Status::Error(target, kChangedWhileWorking);
  }
  Status status;
  size_t done = 0;
  while (status.Ok() && done < size) {
    ssize_t n = ::pwrite(fd.Get(), data + done, size - done, static_cast<off_t>(done));
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      status = Status::IoError(target, errno);
    }
  }
  if (status.Ok() && ::ftruncate(fd.Get(), static_cast<off_t>(size)) != 0) {
    status = Status::IoError(target, errno);
  }
  if (status.Ok() && ::fsync(fd.Get()) != 0) status = Status::IoError(target, errno);
  status = CloseAfter(&fd, target, status);
  if (!status.Ok()) status.AddToReason("; the complete result is kept in " + temp);
  return status;
}

// Writes a temporary file beside the regular (or missing) `target` and
// renames it over the target (or, see ReplaceOptions::keepLinks, writes it
// back into the target).
}  // namespace

struct StagedAccess {
  static void Fill(StagedReplacement* staged, const std::string& temp, const std::string& target,
                   dev_t device, const ReplaceOptions& o, void* slot) {
    staged->Abandon();
    staged->temp_ = temp;
    staged->target_ = target;
    staged->device_ = device;
    staged->options_ = o;
    staged->slot_ = slot;
  }
};

namespace {

Status WriteAndRename(const std::string& target, const struct stat* existing, const char* data,
                      size_t size, const ReplaceOptions& o, ReplaceResult* result,
                      StagedReplacement* staged) {
  std::string temp;
  PendingFile pending;
  // A replacement starts private and gets the old file's bits before any
  // byte is written; a new file is made as a plain create would make it.
  const mode_t createMode = existing != nullptr || o.mode >= 0 ? 0600 : 0666;
  UniqueFd fd = CreateUnnamed(target, createMode);
  const bool unnamed = fd.Valid();
  if (!unnamed) {
    Status created = CreateTemporary(target, createMode, &temp, &pending, &fd);
    if (!created.Ok()) return created;
  }
  bool ownerKept = true;
  Status status;
  if (existing != nullptr) status = CopyAttributes(target, fd.Get(), *existing, &ownerKept);
  if (status.Ok() && o.mode >= 0 && ::fchmod(fd.Get(), static_cast<mode_t>(o.mode) & 07777) != 0) {
    status = Status::IoError(target, errno);
  }
  const bool writeBack =
      o.keepLinks && existing != nullptr && (existing->st_nlink > 1 || !ownerKept);
  if (status.Ok()) status = WriteAll(fd.Get(), data, size);
  // When a file is replaced its old content is at stake: have the new bytes
  // on disk before the name moves, or a crash could leave an empty file
  // under it. A new file risks nothing, and batches of them stay fast.
  if (status.Ok() && existing != nullptr && (o.durable || writeBack) && ::fsync(fd.Get()) != 0) {
    status = Status::IoError(target, errno);
  }
  if (status.Ok() && unnamed && existing == nullptr) {
    // A new file: the complete content gets its final name at once, and
    // nothing else ever has a name.
    const std::string self = "/proc/self/fd/" + std::to_string(fd.Get());
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      // A late write failure (NFS, quota) takes the new file away again.
      Status closed = CloseChecked(&fd, target);
      if (!closed.Ok()) {
        ::unlink(target.c_str());
        return closed;
      }
      if (result != nullptr) *result = ReplaceResult::kReplaced;
      return Status();
    }
    if (errno != EEXIST) return Status::IoError(target, errno);
    // Someone made the file meanwhile: replace it as any other.
  }
  if (status.Ok() && unnamed) status = NameUnnamed(fd.Get(), target, &temp, &pending);
  status = CloseAfter(&fd, target, status);
  if (status.Ok() && o.stage && staged != nullptr && existing != nullptr && !writeBack) {
    StagedAccess::Fill(staged, temp, target, existing->st_dev, o, pending.Release());
    if (result != nullptr) *result = ReplaceResult::kStaged;
    return Status();
  }
  if (status.Ok()) status = StillAsRead(target, o);
  if (status.Ok() && writeBack) {
    // The copy must outlive a signal now: if the write-back is cut short,
    // it is the only complete result.
    pending.Clear();
    Status back = WriteBack(target, *existing, temp, data, size);
    if (!back.Ok()) {
      if (ChangedWhileWorking(back)) ::unlink(temp.c_str());
      return back;
    }
    ::unlink(temp.c_str());
    if (result != nullptr) *result = ReplaceResult::kWrittenBack;
    return Status();
  }
  if (status.Ok() && ::rename(temp.c_str(), target.c_str()) != 0) {
    status = Status::IoError(target, errno);
  }
  if (!status.Ok() && !temp.empty()) ::unlink(temp.c_str());
  if (status.Ok() && result != nullptr) *result = ReplaceResult::kReplaced;
  return status;
}

}  // namespace

// Writes everything, retrying short writes and interruptions, and waiting
// on a descriptor someone else made non-blocking (a shared terminal).
Status WriteAll(int fd, const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n >= 0) {
      done += static_cast<size_t>(n);
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, -1);
    } else if (errno != EINTR) {
      return Status::IoError("", errno);
    }
  }
  return Status();
}

Status ReplaceFileContents(const std::string& path, const char* data, size_t size) {
  return ReplaceFileContents(path, data, size, ReplaceOptions{}, nullptr, nullptr);
}

Status ReplaceFileContents(const std::string& path, const char* data, size_t size,
                           const ReplaceOptions& o, ReplaceResult* result,
                           StagedReplacement* staged) {
  if (path.empty()) return Status::IoError(path, ENOENT);
  // A device or a pipe is written through the name as given: some links
  // to them (/dev/stdout, /proc/self/fd/N) name no path we could follow.
  struct stat given;
  const int looked = o.refuseLinks ? ::lstat(path.c_str(), &given) : ::stat(path.c_str(), &given);
  if (looked == 0 && o.refuseLinks && S_ISLNK(given.st_mode)) {
    return Status::Error(path, kLinkThere);
  }
  if (looked == 0 && !S_ISREG(given.st_mode) && !S_ISDIR(given.st_mode)) {
    bool becameRegular = false;
    Status direct = WriteDirectly(path, data, size, o.nonBlockingSpecial, &becameRegular);
    if (direct.Ok()) {
      if (result != nullptr) *result = ReplaceResult::kWrittenDirectly;
      return direct;
    }
    if (!becameRegular) return direct;
  }
  std::string target = path;
  if (!o.refuseLinks) {
    Status resolved = ResolveLinks(path, &target);
    if (!resolved.Ok()) return resolved;
  }
  // Twice at most: a device node swapped for a regular file between our
  // look and our open is then replaced the safe way.
  for (int look = 0; look < 2; ++look) {
    struct stat st;
    const bool exists = ::lstat(target.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return Status::IoError(target, errno);
    if (!exists) {
      if (o.checkUnchanged) return Status::Error(target, kChangedWhileWorking);
      return WriteAndRename(target, nullptr, data, size, o, result, staged);
    }
    if (S_ISLNK(st.st_mode)) return Status::Error(target, kLinkThere);
    if (S_ISDIR(st.st_mode)) return Status::IoError(target, EISDIR);
    if (S_ISREG(st.st_mode)) {
      // Renaming needs only the folder's permission; a file we could not
      // open for writing stays as it is, as it would for a plain write.
      // Root may write anything, but a file without a single write bit was
      // made read-only on purpose and is left alone for root too.
      if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
        return Status::IoError(target, errno);
      }
      if ((st.st_mode & 0222) == 0) return Status::IoError(target, EACCES);
      Status still = StillAsRead(target, o);
      if (!still.Ok()) return still;
      if (o.skipIdentical && HoldsExactly(target, st, data, size)) {
        if (o.mode >= 0 && (st.st_mode & 07777) != (static_cast<mode_t>(o.mode) & 07777) &&
            ::chmod(target.c_str(), static_cast<mode_t>(o.mode) & 07777) != 0) {
          return Status::IoError(target, errno);
        }
        if (result != nullptr) *result = ReplaceResult::kAlreadyIdentical;
        return Status();
      }
      return WriteAndRename(target, &st, data, size, o, result, staged);
    }
    bool becameRegular = false;
    Status direct = WriteDirectly(target, data, size, o.nonBlockingSpecial, &becameRegular);
    if (direct.Ok()) {
      if (result != nullptr) *result = ReplaceResult::kWrittenDirectly;
      return direct;
    }
    if (!becameRegular) return direct;
  }
  return Status::Error(target, "the file kept changing while it was written");
}

StagedReplacement::~StagedReplacement() {
  Abandon();
}

void StagedReplacement::Abandon() {
  if (!temp_.empty()) ::unlink(temp_.c_str());
  if (slot_ != nullptr) PendingFile::ClearSlot(slot_);
  temp_.clear();
  slot_ = nullptr;
}

Status StagedReplacement::Commit() {
  if (temp_.empty()) return Status();
  Status status = StillAsRead(target_, options_);
  if (status.Ok() && ::rename(temp_.c_str(), target_.c_str()) != 0) {
    status = Status::IoError(target_, errno);
  }
  if (status.Ok()) temp_.clear();
  Abandon();
  return status;
}

Status StagedReplacement::Sync() {
  UniqueFd fd(::open(temp_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW));
  if (!fd.Valid()) return Status::IoError(temp_, errno);
  if (::fsync(fd.Get()) != 0) return Status::IoError(temp_, errno);
  return Status();
}

Status SyncFileSystemOf(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd.Valid()) return Status::IoError(path, errno);
  if (::syncfs(fd.Get()) != 0) return Status::IoError(path, errno);
  return Status();
}

Status KeepBackupCopy(const std::string& path, const std::string& backupPath) {
  return KeepBackupCopy(path, backupPath, false);
}

Status KeepBackupCopy(const std::string& path, const std::string& backupPath, bool copyOnly) {
  std::string temp;
  // The cheap way: one more name for the original bytes. A later rename of
  // a new version over `path` leaves this name on the old content.
  const std::string prefix = TemporaryPrefix(backupPath);
  PendingFile pending;
  int err = copyOnly ? EPERM : 0;
  for (int attempt = 0; !copyOnly && attempt < 100; ++attempt) {
    temp = prefix + RandomSuffix();
    if (!pending.Track(temp)) return Status::IoError(backupPath, EINTR);
    if (::linkat(AT_FDCWD, path.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      pending.Made();
      err = 0;
      break;
    }
    err = errno;
    if (err != EEXIST) break;
  }
  if (err == 0) {
    if (::rename(temp.c_str(), backupPath.c_str()) == 0) {
      // A backup name that already is a link to the same file makes the
      // rename a no-op that leaves the temporary name in place.
      ::unlink(temp.c_str());
      return Status();
    }
    Status failed = Status::IoError(backupPath, errno);
    ::unlink(temp.c_str());
    return failed;
  }
  pending.Clear();
  if (err != EXDEV && err != EPERM && err != EMLINK && err != EOPNOTSUPP && err != ENOSYS) {
    return Status::IoError(path, err);
  }
  // No hard link here (another file system behind a symbolic link, or one
  // without links): copy the bytes.
  UniqueFd from(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!from.Valid()) return Status::IoError(path, errno);
  struct stat st;
  if (::fstat(from.Get(), &st) != 0) return Status::IoError(path, errno);
  UniqueFd to;
  Status status = CreateTemporary(backupPath, 0600, &temp, &pending, &to);
  if (!status.Ok()) return status;
  status = CopyAttributes(path, to.Get(), st);
  if (status.Ok()) status = CopyContent(from.Get(), to.Get());
  from.Reset();
  // Once the file is replaced this copy is the only original left.
  if (status.Ok() && ::fsync(to.Get()) != 0) status = Status::IoError(backupPath, errno);
  status = CloseAfter(&to, backupPath, status);
  if (status.Ok() && ::rename(temp.c_str(), backupPath.c_str()) != 0) {
    status = Status::IoError(backupPath, errno);
  }
  if (!status.Ok()) ::unlink(temp.c_str());
  return status;
}
void RemoveTemporariesOnSignals() {
  gTrackTemporaries.store(true);
  // Over a file size limit a write then fails with "File too large" and is
  // reported like a full disk, instead of the signal ending the run.
  struct sigaction xfsz;
  if (::sigaction(SIGXFSZ, nullptr, &xfsz) == 0 && xfsz.sa_handler == SIG_DFL) {
    ::signal(SIGXFSZ, SIG_IGN);
  }
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXCPU, SIGALRM, SIGVTALRM, SIGPROF,
                  SIGUSR1, SIGUSR2, SIGABRT}) {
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
