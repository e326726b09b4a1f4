// The checks and folder making of cli/Destination.h.
#include "cli/Destination.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <bitset>
#include <cerrno>
#include <string>

#include "cli/Report.h"
#include "platform/FileReplace.h"
#include "platform/Paths.h"
#include "platform/UniqueFd.h"

namespace cli {
namespace fs = std::filesystem;

namespace {

// mkdir -p that tolerates another thread making the same folder meanwhile.
Status MakePlainFolders(const fs::path& folder) {
  if (folder.empty()) return Status();
  struct stat st;
  if (::stat(folder.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Status();
    return Status::IoError(folder.string(), ENOTDIR);
  }
  if (folder.has_parent_path() && folder.parent_path() != folder) {
    Status parent = MakePlainFolders(folder.parent_path());
    if (!parent.Ok()) return parent;
  }
  if (::mkdir(folder.c_str(), 0777) == 0) return Status();
  if (errno == EEXIST && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Status();
  return Status::IoError(folder.string(), errno);
}

bool InGroup(gid_t gid) {
  if (gid == ::getegid()) return true;
  gid_t groups[256];
  int n = ::getgroups(256, groups);
  for (int i = 0; i < n; ++i) {
    if (groups[i] == gid) return true;
  }
  return false;
}

}  // namespace

Status MakeFolders(const fs::path& base, const fs::path& relative) {
  Status made = MakePlainFolders(base);
  if (!made.Ok()) return made;
  fs::path p = base;
  for (const fs::path& part : relative) {
    p /= part;
    if (::mkdir(p.c_str(), 0777) == 0) continue;
    if (errno != EEXIST) return Status::IoError(p.string(), errno);
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0) return Status::IoError(p.string(), errno);
    if (S_ISLNK(st.st_mode)) {
      return Status::Error(Status::Code::kRefused, p.string(),
                           std::string(kLinkThere) + " (" + Printable(p.string()) + ")");
    }
    if (!S_ISDIR(st.st_mode)) return Status::IoError(p.string(), ENOTDIR);
  }
  return Status();
}

namespace {

// Descriptors below this are looked at when the program starts; a larger
// number is looked at when it is named, still before any file of ours is
// open (planning comes first), and no run opens this many.
constexpr int kNotedDescriptors = 1024;
std::bitset<kNotedDescriptors> gCallersDescriptors;
bool gDescriptorsNoted = false;

bool OpenedByCaller(int fd) {
  if (gDescriptorsNoted && fd < kNotedDescriptors && !gCallersDescriptors[fd]) return false;
  return ::fcntl(fd, F_GETFD) != -1;
}

}  // namespace

void NoteCallersDescriptors() {
  for (int fd = 0; fd < kNotedDescriptors; ++fd) {
    gCallersDescriptors[fd] = ::fcntl(fd, F_GETFD) != -1;
  }
  gDescriptorsNoted = true;
}

int OwnDescriptorNamed(const std::string& path) {
  const std::string self = "/proc/" + std::to_string(::getpid()) + "/fd/";
  std::string p = path;
  for (int hops = 0; hops < 40; ++hops) {
    int fd = -1;
    if (p == "/dev/stdin") fd = 0;
    if (p == "/dev/stdout") fd = 1;
    if (p == "/dev/stderr") fd = 2;
    for (const std::string& prefix : {std::string("/dev/fd/"), std::string("/proc/self/fd/"),
                                      std::string("/proc/thread-self/fd/"), self}) {
      if (p.starts_with(prefix) && p.size() > prefix.size() && p.size() - prefix.size() <= 9 &&
          p.find_first_not_of("0123456789", prefix.size()) == std::string::npos) {
        fd = std::stoi(p.substr(prefix.size()));
      }
    }
    if (fd >= 0) return OpenedByCaller(fd) ? fd : kDescriptorNotOpen;
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return -1;
    char link[4096];
    ssize_t n = ::readlink(p.c_str(), link, sizeof link - 1);
    if (n <= 0) return -1;
    std::string target(link, static_cast<size_t>(n));
    if (target[0] != '/') target = DirName(p) + "/" + target;
    p = fs::path(target).lexically_normal().string();
  }
  return -1;
}

namespace {

// CanReplace, given what stat said of `path`: 0 and `st`, or the errno.
Status CanReplaceSeen(const std::string& path, int lookError, const struct stat& st) {
  if (lookError != 0) {
    if (lookError == ENOENT) return Status();
    return Status::IoError(path, lookError);
  }
  if (S_ISDIR(st.st_mode)) return Status::IoError(path, EISDIR);
  if (!S_ISREG(st.st_mode)) return Status();
  if (::access(path.c_str(), W_OK) != 0 || (st.st_mode & 0222) == 0) {
    return Status::IoError(path, errno != 0 && (st.st_mode & 0222) != 0 ? errno : EACCES);
  }
  return Status();
}

}  // namespace

Status CanReplace(const std::string& path) {
  struct stat st;
  const int lookError = ::stat(path.c_str(), &st) == 0 ? 0 : errno;
  return CanReplaceSeen(path, lookError, st);
}

Status CanCreateIn(fs::path folder, bool makeFolders) {
  if (folder.empty()) folder = ".";
  for (bool first = true;; first = false) {
    struct stat st;
    if (::stat(folder.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return Status::IoError(folder.string(), ENOTDIR);
      if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        return Status::IoError(folder.string(), errno);
      }
      return Status();
    }
    if (errno != ENOENT || (!makeFolders && first)) return Status::IoError(folder.string(), errno);
    if (!folder.has_parent_path() || folder.parent_path() == folder) return Status();
    folder = folder.parent_path();
  }
}

namespace {

// The result's folder below --out-dir, opened in one step that fails on any
// symbolic link on the way (or anything that is not a folder): when it
// opens, the look at each folder in CheckDestination would have found
// nothing to refuse. Invalid on any failure, whatever its cause (a link,
// a folder not made yet, a kernel or sandbox without openat2): the caller
// then looks folder by folder, which says exactly what is wrong.
UniqueFd OpenFolderWithoutLinks(const std::string& outDir, const fs::path& relative) {
  static std::atomic<bool> unavailable{false};
  if (unavailable.load(std::memory_order_relaxed)) return UniqueFd();
  open_how how{};
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS;
  // Usually the output folder's own path has no link either, and the whole
  // path is one step; when it has one, the output folder is opened as given
  // and only the part below it is held to the rule.
  const fs::path whole = fs::path(outDir) / relative;
  long fd = ::syscall(SYS_openat2, AT_FDCWD, whole.c_str(), &how, sizeof how);
  if (fd >= 0) return UniqueFd(static_cast<int>(fd));
  if (errno == ENOSYS || errno == EPERM || errno == E2BIG) {
    unavailable.store(true, std::memory_order_relaxed);
    return UniqueFd();
  }
  if (errno != ELOOP) return UniqueFd();
  UniqueFd base(::open(outDir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!base.Valid()) return UniqueFd();
  fd = ::syscall(SYS_openat2, base.Get(), relative.c_str(), &how, sizeof how);
  return UniqueFd(fd >= 0 ? static_cast<int>(fd) : -1);
}

// What CanCreateIn says of `folder`, known to be a folder and open as `fd`.
Status CanCreateInOpen(int fd, const fs::path& folder) {
  if (::faccessat(fd, "", W_OK | X_OK, AT_EMPTY_PATH) == 0) return Status();
  // Kernels before faccessat2 know no AT_EMPTY_PATH: the name answers.
  if (errno == EINVAL || errno == ENOSYS) return CanCreateIn(folder, true);
  return Status::IoError(folder.string(), errno);
}

// What is found at a result's name below --out-dir (not followed): only a
// regular file, an earlier result, may be replaced.
Status CheckResultThere(const std::string& output, const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return Status::Error(Status::Code::kRefused, output, kLinkThere);
  if (S_ISDIR(st.st_mode)) return Status::IoError(output, EISDIR);
  if (!S_ISREG(st.st_mode)) return Status::Error(Status::Code::kRefused, output, kSpecialThere);
  return Status();
}

// The result's place below --out-dir: no link on the way to it, and the
// result itself, if there, a regular file.
Status CheckOutDirPlace(const Job& job, const std::string& outDir) {
  const fs::path output(job.output);
  if (!job.outRelativeFolder.empty()) {
    if (UniqueFd folder = OpenFolderWithoutLinks(outDir, job.outRelativeFolder); folder.Valid()) {
      struct stat st;
      if (::fstatat(folder.Get(), output.filename().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (Status there = CheckResultThere(job.output, st); !there.Ok()) return there;
      }
      return CanCreateInOpen(folder.Get(), output.parent_path());
    }
  }
  // The output folder itself is taken as given, links and all; below it
  // nothing is followed, and a result is only ever a regular file of ours.
  fs::path folder = fs::path(outDir);
  bool whole = true;
  for (const fs::path& part : job.outRelativeFolder) {
    folder /= part;
    struct stat st;
    if (::lstat(folder.c_str(), &st) != 0) {
      if (errno != ENOENT) return Status::IoError(folder.string(), errno);
      whole = false;
      break;
    }
    if (S_ISLNK(st.st_mode)) {
      return Status::Error(Status::Code::kRefused, folder.string(),
                           std::string(kLinkThere) + " (" + Printable(folder.string()) + ")");
    }
    if (!S_ISDIR(st.st_mode)) return Status::IoError(folder.string(), ENOTDIR);
  }
  struct stat st;
  if (whole && ::lstat(job.output.c_str(), &st) == 0) {
    if (Status there = CheckResultThere(job.output, st); !there.Ok()) return there;
  }
  return CanCreateIn(fs::path(job.output).parent_path(), true);
}

}  // namespace

Status CheckDestination(const Job& job, const std::string& outDir, bool* aboutBackup) {
  *aboutBackup = false;
  if (job.sink != Job::Sink::kFile) return Status();
  if (job.intoOutDir) return CheckOutDirPlace(job, outDir);
  // One look serves both questions: whether the file may be replaced, and
  // where its result is made.
  struct stat st;
  const bool exists = ::stat(job.output.c_str(), &st) == 0;
  Status can = CanReplaceSeen(job.output, exists ? 0 : errno, st);
  if (!can.Ok()) return can;
  // A result is made beside the file it replaces: in the folder of the file
  // itself when the name is a link.
  if (!exists || S_ISREG(st.st_mode)) {
    fs::path folder = fs::path(job.output).parent_path();
    struct stat named;
    if (exists && ::lstat(job.output.c_str(), &named) == 0 && S_ISLNK(named.st_mode)) {
      std::error_code ec;
      fs::path real = fs::canonical(job.output, ec);
      if (!ec) folder = real.parent_path();
    }
    can = CanCreateIn(folder, false);
    if (!can.Ok()) return can;
  }
  if (!job.backup.empty()) {
    *aboutBackup = true;
    if (::stat(job.backup.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      return Status::IoError(job.backup, EISDIR);
    }
    can = CanCreateIn(fs::path(job.backup).parent_path(), false);
    if (!can.Ok()) return can;
    *aboutBackup = false;
  }
  return Status();
}

bool WillBeWrittenBack(const struct stat& st) {
  if (st.st_nlink > 1) return true;
  if (::geteuid() == 0) return false;
  return st.st_uid != ::geteuid() || !InGroup(st.st_gid);
}

}  // namespace cli
