#include "platform/FileReplace.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

#include "platform/FileRead.h"
#include "platform/Paths.h"
#include "platform/TestHooks.h"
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
  char path[4096] = {};
};
// Constant-initialised: a dynamic initialiser would touch all 4 MiB at start-up.
constinit PendingSlot gPending[1024];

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

// Removes every tracked temporary file and ends the process by `sig`, as it
// would have ended without us.
void RemovePendingAndDie(int sig) {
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
  ::signal(sig, SIG_DFL);
  // Sent to the process, not to this thread: a worker that blocks the
  // signal may be the one ending a hold, and another thread then takes it.
  ::kill(::getpid(), sig);
}

// Steps that must not be cut short (a write back into the user's file, the
// exchange of a result with its file and the backup that follows) hold fatal
// signals: one that arrives meanwhile is acted on when the last hold ends.
std::atomic<int> gHolds{0};
std::atomic<int> gDeferred{0};

extern "C" void OnFatalSignal(int sig) {
  // Recorded before the holds are looked at: a hold ending meanwhile sees it.
  gDeferred.store(sig);
  gDying.store(true);
  if (gHolds.load() > 0) return;
  RemovePendingAndDie(sig);
}

class FatalSignalHold {
 public:
  FatalSignalHold() {
    if (!gTrackTemporaries.load()) return;
    gHolds.fetch_add(1);
    active_ = true;
    // A signal already taken: the step must not begin.
    if (gDying.load()) {
      held_ = false;
      Release();
    }
  }
  ~FatalSignalHold() { Release(); }
  FatalSignalHold(const FatalSignalHold&) = delete;
  FatalSignalHold& operator=(const FatalSignalHold&) = delete;

  // False when the process is being ended: nothing may be started.
  bool Held() const { return held_; }
  void Release() {
    if (!active_) return;
    active_ = false;
    if (gHolds.fetch_sub(1) == 1) {
      if (const int sig = gDeferred.load(); sig != 0) RemovePendingAndDie(sig);
    }
  }

 private:
  bool active_ = false;
  bool held_ = true;
};

// --- small pieces ---------------------------------------------------------

// Why a step was not started: a fatal signal is ending the process, which
// the signal handler finishes as soon as the step's caller lets go.
Status Ending(const std::string& target) {
  return Status::Error(Status::Code::kInterrupted, target, "a signal is ending the program");
}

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
// The last look, at `target` itself, goes to `look` (0, and what lstat said
// of it in `found`, or ENOENT).
Status ResolveLinks(const std::string& path, std::string* target, int* look,
                    struct stat* found) {
  std::string p = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat& st = *found;
    if (::lstat(p.c_str(), &st) != 0) {
      if (errno == ENOENT) {
        *target = p;
        *look = ENOENT;
        return Status();
      }
      return Status::IoError(p, errno);
    }
    if (!S_ISLNK(st.st_mode)) {
      *target = p;
      *look = 0;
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

// Temporary names read ".page.html.marklean-Xy3k9Q": hidden, and a person
// who finds one left by a crash sees whose it is and what made it.
constexpr char kTemporaryMark[] = ".marklean-";
constexpr size_t kSuffixLength = 6;

// The start of a temporary name beside `target`, short enough that prefix
// plus suffix fit the folder's name limit even when the target's own name
// is at that limit.
std::string TemporaryPrefix(const std::string& target) {
  const std::string dir = DirName(target);
  long nameMax = ::pathconf(dir.c_str(), _PC_NAME_MAX);
  if (nameMax <= 0 || nameMax > 255) nameMax = 255;
  const size_t room =
      static_cast<size_t>(nameMax) - 1 - (sizeof kTemporaryMark - 1) - kSuffixLength;
  std::string base = BaseName(target);
  if (base.size() > room) base.resize(room);
  return dir + "/." + base + kTemporaryMark;
}

std::string RandomSuffix() {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 random(std::random_device{}());
  uint64_t bits = random();
  std::string suffix(kSuffixLength, '\0');
  for (char& c : suffix) {
    c = kLetters[bits % (sizeof kLetters - 1)];
    bits /= sizeof kLetters - 1;
  }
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
    if (!pending->Track(name)) return Ending(target);
    fd->Reset(::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode));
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
  UniqueFd fd(::open(DirName(target).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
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
    if (!pending->Track(name)) return Ending(target);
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

constexpr char kAccessAcl[] = "system.posix_acl_access";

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
  // A new file takes the folder's default ACL; a file that had none must not
  // come back with one, which would open it to the users the default names.
  if (::getxattr(from.c_str(), kAccessAcl, nullptr, 0) < 0 && errno == ENODATA) {
    [[maybe_unused]] int ignored = ::fremovexattr(fd, kAccessAcl);
  }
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
      return Status::Error(Status::Code::kRefused, target, "a FIFO or device that nothing reads",
                           ENXIO);
    }
    return Status::IoError(target, errno);
  }
  struct stat st;
  if (::fstat(fd.Get(), &st) != 0) return Status::IoError(target, errno);
  if (S_ISREG(st.st_mode)) {
    *becameRegular = true;
    return Status::Error(Status::Code::kRefused, target, "a regular file now");
  }
  Status written = WriteAll(fd.Get(), data, size);
  return CloseAfter(&fd, target, written);
}

// The file read, as far as its inode tells, its change time aside (a rename
// of ours changes that too).
bool SameContentAsRead(const struct stat& st, const ReplaceOptions& o) {
  return st.st_dev == o.expectDevice && st.st_ino == o.expectInode &&
         static_cast<int64_t>(st.st_size) == o.expectSize &&
         static_cast<int64_t>(st.st_mtim.tv_sec) == o.expectMtimeSec &&
         st.st_mtim.tv_nsec == o.expectMtimeNsec;
}

// The change time catches the writer that size and modification time miss:
// one that keeps the size and puts the time back (rsync --inplace -t,
// touch -r) still moves it.
bool SameFileAsRead(const struct stat& st, const ReplaceOptions& o) {
  return SameContentAsRead(st, o) && static_cast<int64_t>(st.st_ctim.tv_sec) == o.expectCtimeSec &&
         st.st_ctim.tv_nsec == o.expectCtimeNsec;
}

// Looks again, just before the old content goes: a newer version saved by
// another program since we read the file must not be overwritten.
Status StillAsRead(const std::string& target, const ReplaceOptions& o) {
  if (!o.checkUnchanged) return Status();
  struct stat now;
  if (::lstat(target.c_str(), &now) != 0 || !SameFileAsRead(now, o)) {
    return ChangedWhileWorking(target);
  }
  return Status();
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
    // ReadFully stops short only at the end of the file: no read more to
    // see it.
    if (n < kChunk) break;
  }
  return same && at == size;
}

// True when the files `a` and `b` hold the same bytes.
bool SameBytes(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino) return true;
  if (!S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode) || sa.st_size != sb.st_size) return false;
  UniqueFd fa(::open(a.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  UniqueFd fb(::open(b.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fa.Valid() || !fb.Valid()) return false;
  constexpr size_t kChunk = size_t{256} << 10;
  std::unique_ptr<char[]> ca(new char[kChunk]), cb(new char[kChunk]);
  for (;;) {
    size_t na = 0, nb = 0;
    if (!ReadFully(fa.Get(), ca.get(), kChunk, &na).Ok() ||
        !ReadFully(fb.Get(), cb.get(), kChunk, &nb).Ok() || na != nb ||
        std::memcmp(ca.get(), cb.get(), na) != 0) {
      return false;
    }
    if (na == 0) return true;
  }
}

// Gives `from`, a complete backup under a temporary name, the name `backup`:
// over an earlier backup of the same bytes (or any, unless `numbered`), and
// beside one of other bytes under the first free name BACKUP.~N~, as GNU's
// numbered backups do. `placed` gets the name used.
Status PlaceBackup(const std::string& from, const std::string& backup, bool numbered,
                   std::string* placed) {
  int races = 0;
  for (int n = 0; n < 100000 && races < 100;) {
    const std::string name = n == 0 ? backup : backup + ".~" + std::to_string(n) + "~";
    struct stat st;
    if (::lstat(name.c_str(), &st) != 0) {
      if (errno != ENOENT) return Status::IoError(backup, errno);
      // A free name is taken only while it is free: a backup another run
      // puts there meanwhile is not overwritten.
      int moved = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE);
      if (moved != 0 && (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
        moved = ::link(from.c_str(), name.c_str());
        if (moved == 0) ::unlink(from.c_str());
      }
      if (moved == 0) {
        if (placed != nullptr) *placed = name;
        return Status();
      }
      if (errno != EEXIST) return Status::IoError(backup, errno);
      ++races;
      continue;
    }
    if (S_ISDIR(st.st_mode)) return Status::IoError(backup, EISDIR);
    if (n == 0 && (!numbered || SameBytes(from, name))) {
      if (::rename(from.c_str(), name.c_str()) != 0) return Status::IoError(backup, errno);
      // A backup name that already is a link to the same file makes the
      // rename a no-op that leaves the temporary name in place.
      ::unlink(from.c_str());
      if (placed != nullptr) *placed = name;
      return Status();
    }
    ++n;
  }
  return Status::IoError(backup, EEXIST);
}

// Writes the finished result back into the file itself, keeping its inode
// and with it every hard link, the owner, the group and the ACL. `copy` is
// the complete result, synced; when the write-back cannot be completed it
// gets a name (in `copyName`, unless it has one), the error gives it, and
// `copyKept` is set. The caller holds fatal signals: this is never cut short
// half-way.
Status WriteBack(const std::string& target, const struct stat& existing, const ReplaceOptions& o,
                 bool backedUp, int copy, std::string* copyName, bool* copyKept, const char* data,
                 size_t size) {
  *copyKept = false;
  UniqueFd fd(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW));
  if (!fd.Valid()) return Status::IoError(target, errno);
  // A backup that replaced another name of the file has changed its link
  // count, and with it the change time, itself.
  struct stat st;
  if (::fstat(fd.Get(), &st) != 0 || st.st_dev != existing.st_dev || st.st_ino != existing.st_ino ||
      (o.checkUnchanged && !(backedUp ? SameContentAsRead(st, o) : SameFileAsRead(st, o)))) {
    return ChangedWhileWorking(target);
  }
  Status status;
  // Where the file system clones (btrfs, XFS), the finished copy becomes
  // the file's content in one step, and a full disk cannot stop it half-way.
  if (::ioctl(fd.Get(), FICLONE, copy) != 0) {
    size_t done = 0;
    const size_t half = size / 2;
    while (status.Ok() && done < size) {
      const size_t upTo = done < half ? half : size;
      ssize_t n = ::pwrite(fd.Get(), data + done, upTo - done, static_cast<off_t>(done));
      if (n > 0) {
        done += static_cast<size_t>(n);
        if (done == half) StopForTest("write-back");
      } else if (n < 0 && errno != EINTR) {
        status = Status::IoError(target, errno);
      }
    }
  }
  if (status.Ok() && ::ftruncate(fd.Get(), static_cast<off_t>(size)) != 0) {
    status = Status::IoError(target, errno);
  }
  if (status.Ok() && ::fsync(fd.Get()) != 0) status = Status::IoError(target, errno);
  status = CloseAfter(&fd, target, status);
  if (!status.Ok() && copyName->empty()) {
    // Named for the user to pick up, and not tracked: it must outlive us.
    PendingFile untracked;
    [[maybe_unused]] Status named = NameUnnamed(copy, target, copyName, &untracked);
    untracked.Clear();
  }
  if (!status.Ok() && !copyName->empty()) {
    status.AddToReason("; the complete result is kept in " + *copyName);
    *copyKept = true;
  }
  return status;
}

// --- originals displaced by their results --------------------------------------

// Removing the name of a replaced original is quick; freeing its blocks is
// not, and on some file systems it is most of what -i costs. The name goes
// at once and a few threads free the blocks while the work goes on: each
// original waits as an open descriptor without a name, which nothing can
// leave behind.
class Discarder {
 public:
  static Discarder& Get() {
    static Discarder* const discarder = new Discarder;  // its threads outlive exit
    return *discarder;
  }

  // Originals waiting to be freed hold descriptors, which the work needs
  // too: beyond a few, the caller frees its own.
  bool Full() {
    std::lock_guard lock(mutex_);
    return queue_.size() >= kMostWaiting;
  }

  void Add(int fd) {
    std::lock_guard lock(mutex_);
    queue_.push_back(fd);
    if (idle_ == 0 && threads_ < kThreads) {
      // The threads take no signal: the program's handler runs elsewhere.
      sigset_t all, previous;
      sigfillset(&all);
      ::pthread_sigmask(SIG_BLOCK, &all, &previous);
      try {
        std::thread([this] { Work(); }).detach();
        ++threads_;
        ++idle_;
      } catch (const std::exception&) {
        // No thread to be had: the next Drain frees what waits.
      }
      ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }
    if (threads_ > 0) ready_.notify_one();
  }

  void Drain() {
    std::unique_lock lock(mutex_);
    if (threads_ == 0) {
      for (int fd : queue_) ::close(fd);
      queue_.clear();
      return;
    }
    empty_.wait(lock, [&] { return queue_.empty() && busy_ == 0; });
  }

 private:
  static constexpr int kThreads = 4;
  static constexpr size_t kMostWaiting = 64;

  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ready_.wait(lock, [&] { return !queue_.empty(); });
      const int fd = queue_.front();
      queue_.pop_front();
      --idle_;
      ++busy_;
      lock.unlock();
      ::close(fd);
      lock.lock();
      --busy_;
      ++idle_;
      if (queue_.empty() && busy_ == 0) empty_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_, empty_;
  std::deque<int> queue_;
  int threads_ = 0, idle_ = 0, busy_ = 0;
};

// Removes `path`, the original a result has displaced.
void DiscardDisplaced(const std::string& path) {
  if (gTrackTemporaries.load() && !Discarder::Get().Full()) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) {
      ::unlink(path.c_str());
      Discarder::Get().Add(fd);
      return;
    }
  }
  ::unlink(path.c_str());
}

// Puts the complete `*temp` in the place of `target`. With a check or a
// backup asked for, the two names are exchanged where the file system can:
// the file that stood there is then looked at under the temporary name, with
// nothing in between, and put back if it is not the one read, or made the
// backup. `*temp` is emptied once it is no longer ours to remove (moved, or
// holding what the target held).
Status PutInPlace(std::string* temp, const std::string& target, const ReplaceOptions& o,
                  std::string* backupKept) {
  Status status = StillAsRead(target, o);
  if (!status.Ok()) return status;
  StopForTest("commit");
  const bool exchange = o.checkUnchanged || !o.backupPath.empty();
  int exchanged = -1;
  if (exchange && TestPretendsNo("exchange")) {
    errno = EINVAL;
  } else if (exchange) {
    exchanged = ::renameat2(AT_FDCWD, temp->c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE);
  }
  if (exchanged == 0) {
    struct stat old;
    Status settled;
    if (::lstat(temp->c_str(), &old) != 0 || (o.checkUnchanged && !SameContentAsRead(old, o))) {
      settled = ChangedWhileWorking(target);
    } else if (!o.backupPath.empty()) {
      settled = PlaceBackup(*temp, o.backupPath, o.numberedBackup, backupKept);
      if (!settled.Ok() && settled.Errno() == EXDEV) {
        // The backup's folder is on another file system (the file was
        // reached through a link): it gets a copy.
        settled = KeepBackupCopy(*temp, o.backupPath, true, o.numberedBackup, backupKept);
        if (settled.Ok()) ::unlink(temp->c_str());
      }
    } else {
      DiscardDisplaced(*temp);
    }
    if (settled.Ok()) {
      temp->clear();
      return Status();
    }
    // The file that stood there goes back; the result leaves with the
    // temporary name.
    if (::renameat2(AT_FDCWD, temp->c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0) {
      settled.AddToReason("; what " + target + " held is kept in " + *temp);
      temp->clear();
    }
    return settled;
  }
  if (exchange && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
    return Status::IoError(target, errno);
  }
  // No exchange on this file system: the backup is a second name of the
  // original, made just before the rename, and removed if the rename fails.
  std::string linkedBackup;
  if (!o.backupPath.empty()) {
    status = KeepBackupCopy(target, o.backupPath, false, o.numberedBackup, &linkedBackup);
    // The new link moved the file's change time; the rest still tells.
    struct stat now;
    if (status.Ok() && o.checkUnchanged &&
        (::lstat(target.c_str(), &now) != 0 || !SameContentAsRead(now, o))) {
      status = ChangedWhileWorking(target);
    }
  }
  if (status.Ok() && ::rename(temp->c_str(), target.c_str()) != 0) {
    status = Status::IoError(target, errno);
  }
  if (status.Ok()) {
    temp->clear();
    if (backupKept != nullptr) *backupKept = linkedBackup;
    return Status();
  }
  if (!linkedBackup.empty()) ::unlink(linkedBackup.c_str());
  return status;
}

// Staged results wait without a name, each holding a descriptor, while
// descriptors are plentiful; past half the process's limit they wait under
// names instead.
std::atomic<long> gStagedDescriptors{0};

bool ReserveStagedDescriptor() {
  static const long budget = [] {
    rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0L;
    const rlim_t soft = limit.rlim_cur == RLIM_INFINITY ? rlim_t{1} << 20 : limit.rlim_cur;
    return std::max(0L, static_cast<long>(std::min(soft, rlim_t{1} << 20)) / 2 - 32);
  }();
  if (gStagedDescriptors.fetch_add(1) < budget) return true;
  gStagedDescriptors.fetch_sub(1);
  return false;
}

}  // namespace

struct StagedAccess {
  static void Fill(StagedReplacement* staged, UniqueFd fd, const std::string& temp,
                   const std::string& target, dev_t device, const ReplaceOptions& o, void* slot) {
    staged->Abandon();
    staged->fd_ = std::move(fd);
    staged->temp_ = temp;
    staged->target_ = target;
    staged->device_ = device;
    staged->options_ = o;
    staged->slot_ = slot;
  }
};

namespace {

Status WriteAndRename(const std::string& target, const struct stat* existing, const char* data,
                      size_t size, const ReplaceOptions& o, StagedReplacement* staged,
                      std::string* backupKept) {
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
      return Status();
    }
    if (errno != EEXIST) return Status::IoError(target, errno);
    // Someone made the file meanwhile: replace it as any other.
  }
  if (status.Ok() && writeBack) {
    status = StillAsRead(target, o);
    // The write-back would reach a backup that is another name of the file:
    // this one is a copy.
    if (status.Ok() && !o.backupPath.empty()) {
      status = KeepBackupCopy(target, o.backupPath, true, o.numberedBackup, backupKept);
    }
    // Short, and never to be cut in the middle: a signal now would leave the
    // new bytes followed by the old file's tail, in every link.
    FatalSignalHold hold;
    if (status.Ok() && !hold.Held()) status = Ending(target);
    if (status.Ok()) {
      bool copyKept = false;
      status = WriteBack(target, *existing, o, !o.backupPath.empty(), fd.Get(), &temp, &copyKept,
                         data, size);
      if (copyKept) {
        // The one complete result now: it stays, whatever ends the process.
        pending.Clear();
        temp.clear();
      }
    }
    if (!temp.empty()) ::unlink(temp.c_str());
    pending.Clear();
    status = CloseAfter(&fd, target, status);
    return status;
  }
  if (status.Ok() && o.stage && staged != nullptr && existing != nullptr) {
    // Waiting for its group's sync, the result has no name where it can:
    // nothing is left behind whatever ends the process.
    if (unnamed && ReserveStagedDescriptor()) {
      StagedAccess::Fill(staged, std::move(fd), "", target, existing->st_dev, o, nullptr);
      return Status();
    }
    if (unnamed) status = NameUnnamed(fd.Get(), target, &temp, &pending);
    status = CloseAfter(&fd, target, status);
    if (!status.Ok()) {
      if (!temp.empty()) ::unlink(temp.c_str());
      return status;
    }
    StagedAccess::Fill(staged, UniqueFd(), temp, target, existing->st_dev, o, pending.Release());
    return Status();
  }
  if (status.Ok() && unnamed) status = NameUnnamed(fd.Get(), target, &temp, &pending);
  status = CloseAfter(&fd, target, status);
  if (status.Ok()) {
    FatalSignalHold hold;
    status = hold.Held() ? PutInPlace(&temp, target, o, backupKept) : Ending(target);
    if (temp.empty()) pending.Clear();
    if (!status.Ok() && !temp.empty()) ::unlink(temp.c_str());
    temp.clear();
    pending.Clear();
  }
  if (!status.Ok() && !temp.empty()) ::unlink(temp.c_str());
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
  return ReplaceFileContents(path, data, size, ReplaceOptions{});
}

Status ReplaceFileContents(const std::string& path, const char* data, size_t size,
                           const ReplaceOptions& o, StagedReplacement* staged,
                           std::string* backupKept) {
  if (path.empty()) return Status::IoError(path, ENOENT);
  // A device or a pipe is written through the name as given: some links
  // to them (/dev/stdout, /proc/self/fd/N) name no path we could follow.
  struct stat given;
  const int looked = o.refuseLinks ? ::lstat(path.c_str(), &given) : ::stat(path.c_str(), &given);
  const int lookError = looked == 0 ? 0 : errno;
  if (looked == 0 && o.refuseLinks && S_ISLNK(given.st_mode)) {
    return Status::Error(Status::Code::kRefused, path, kLinkThere);
  }
  // The first look at the target below, when one just made tells it (0,
  // found as `targetSeen` says, or the errno; -1 when none did): the lstat
  // above where links are refused (the target is the path), or the last of
  // those that followed the links.
  int targetLook = o.refuseLinks ? lookError : -1;
  struct stat targetSeen = given;
  if (looked == 0 && !S_ISREG(given.st_mode) && !S_ISDIR(given.st_mode)) {
    bool becameRegular = false;
    Status direct = WriteDirectly(path, data, size, o.nonBlockingSpecial, &becameRegular);
    if (direct.Ok() || !becameRegular) return direct;
    targetLook = -1;
  }
  std::string target = path;
  if (!o.refuseLinks) {
    Status resolved = ResolveLinks(path, &target, &targetLook, &targetSeen);
    if (!resolved.Ok()) return resolved;
  }
  // Twice at most: a device node swapped for a regular file between our
  // look and our open is then replaced the safe way.
  for (int look = 0; look < 2; ++look) {
    struct stat st = targetSeen;
    int lookedError = look == 0 ? targetLook : -1;
    if (lookedError < 0) lookedError = ::lstat(target.c_str(), &st) == 0 ? 0 : errno;
    const bool exists = lookedError == 0;
    if (!exists && lookedError != ENOENT) return Status::IoError(target, lookedError);
    if (!exists) {
      if (o.checkUnchanged) return ChangedWhileWorking(target);
      return WriteAndRename(target, nullptr, data, size, o, staged, backupKept);
    }
    if (S_ISLNK(st.st_mode)) return Status::Error(Status::Code::kRefused, target, kLinkThere);
    if (S_ISDIR(st.st_mode)) return Status::IoError(target, EISDIR);
    if (S_ISREG(st.st_mode)) {
      // The look just made is the one StillAsRead would make.
      if (o.checkUnchanged && !SameFileAsRead(st, o)) return ChangedWhileWorking(target);
      if (o.skipIdentical && HoldsExactly(target, st, data, size)) {
        if (o.mode >= 0 && (st.st_mode & 07777) != (static_cast<mode_t>(o.mode) & 07777) &&
            ::chmod(target.c_str(), static_cast<mode_t>(o.mode) & 07777) != 0) {
          return Status::IoError(target, errno);
        }
        return Status();
      }
      // Renaming needs only the folder's permission; a file we could not
      // open for writing stays as it is, as it would for a plain write.
      // Root may write anything, but a file without a single write bit was
      // made read-only on purpose and is left alone for root too. A derived
      // result took its bits from its input and is ours to replace.
      if (!o.replaceReadOnly) {
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
          return Status::IoError(target, errno);
        }
        if ((st.st_mode & 0222) == 0) return Status::IoError(target, EACCES);
      }
      return WriteAndRename(target, &st, data, size, o, staged, backupKept);
    }
    bool becameRegular = false;
    Status direct = WriteDirectly(target, data, size, o.nonBlockingSpecial, &becameRegular);
    if (direct.Ok() || !becameRegular) return direct;
  }
  return Status::Error(Status::Code::kChangedMeanwhile, target,
                       "the file kept changing while it was written");
}

StagedReplacement::~StagedReplacement() {
  Abandon();
}

void StagedReplacement::Abandon() {
  if (!temp_.empty()) ::unlink(temp_.c_str());
  if (fd_.Valid()) {
    fd_.Reset();
    gStagedDescriptors.fetch_sub(1);
  }
  if (slot_ != nullptr) PendingFile::ClearSlot(slot_);
  temp_.clear();
  slot_ = nullptr;
}

Status StagedReplacement::Commit() {
  if (!Waiting()) return Status();
  // From the name given to the result to the backup that the original
  // becomes, nothing may stop half-way.
  FatalSignalHold hold;
  PendingFile pending;
  Status status;
  if (!hold.Held()) status = Ending(target_);
  if (status.Ok() && fd_.Valid()) {
    status = NameUnnamed(fd_.Get(), target_, &temp_, &pending);
    Status closed = CloseChecked(&fd_, target_);
    gStagedDescriptors.fetch_sub(1);
    if (status.Ok()) status = closed;
  }
  if (status.Ok()) status = PutInPlace(&temp_, target_, options_, &backupKept_);
  Abandon();
  return status;
}

Status StagedReplacement::Sync() {
  if (fd_.Valid()) {
    if (::fsync(fd_.Get()) != 0) return Status::IoError(target_, errno);
    return Status();
  }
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

Status KeepBackupCopy(const std::string& path, const std::string& backupPath, bool copyOnly,
                      bool numbered, std::string* kept) {
  std::string temp;
  // The cheap way: one more name for the original bytes. A later rename of
  // a new version over `path` leaves this name on the old content.
  const std::string prefix = TemporaryPrefix(backupPath);
  PendingFile pending;
  int err = copyOnly ? EPERM : 0;
  for (int attempt = 0; !copyOnly && attempt < 100; ++attempt) {
    temp = prefix + RandomSuffix();
    if (!pending.Track(temp)) return Ending(backupPath);
    if (::linkat(AT_FDCWD, path.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      pending.Made();
      err = 0;
      break;
    }
    err = errno;
    if (err != EEXIST) break;
  }
  if (err == 0) {
    Status placed = PlaceBackup(temp, backupPath, numbered, kept);
    if (!placed.Ok()) ::unlink(temp.c_str());
    return placed;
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
  if (status.Ok()) status = PlaceBackup(temp, backupPath, numbered, kept);
  if (!status.Ok()) ::unlink(temp.c_str());
  return status;
}
void FinishDiscarding() {
  Discarder::Get().Drain();
}

void RemoveTemporariesOnSignals() {
  gTrackTemporaries.store(true);
  // Over a file size limit a write then fails with "File too large" and is
  // reported like a full disk, instead of the signal ending the run.
  struct sigaction xfsz;
  if (::sigaction(SIGXFSZ, nullptr, &xfsz) == 0 && xfsz.sa_handler == SIG_DFL) {
    ::signal(SIGXFSZ, SIG_IGN);
  }
  constexpr int kFatal[] = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGPIPE, SIGXCPU,
                            SIGALRM, SIGVTALRM, SIGPROF, SIGUSR1, SIGUSR2, SIGABRT};
  struct sigaction act {};
  act.sa_handler = OnFatalSignal;
  // One handler at a time: a second signal waits for the first to be done
  // with the temporary files.
  sigemptyset(&act.sa_mask);
  for (int sig : kFatal) sigaddset(&act.sa_mask, sig);
  for (int sig : kFatal) {
    struct sigaction now;
    // A signal that our caller ignores (nohup) stays ignored.
    if (::sigaction(sig, nullptr, &now) != 0 || now.sa_handler != SIG_DFL) continue;
    ::sigaction(sig, &act, nullptr);
  }
}
