/*
 * Creates and tears down the fault tests' scratch folders and builds the file-system situations
 * they need: small tmpfs mounts, nearly full disks, and files or folders with chosen modes. Each
 * file or folder it creates is handed to the runner user with GiveToRunner. Failures throw
 * std::runtime_error carrying the strerror text. A ScratchDir records every mount made under it
 * through AddMount, and its destructor unmounts them before it restores permissions and deletes
 * the tree, so MountTmpfs must be given the ScratchDir that owns the mount point.
 */
#include "tests/fault/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "tests/support/CliRunner.h"

namespace {

// Formats the message as "what path: reason". errno must still hold the failing call's error when
// this is reached.
[[noreturn]] void Throw(const std::string& what, const std::string& path) {
  throw std::runtime_error(what + " " + path + ": " + strerror(errno));
}

}  // namespace

ScratchDir::ScratchDir() {
  const char* tmp = getenv("TMPDIR");
  // mkdtemp replaces the trailing XXXXXX in place, which is why the template is kept in a writable
  // std::string. An unset or empty TMPDIR falls back to /tmp.
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/marklean-fault-XXXXXX";
  if (!mkdtemp(templ.data())) Throw("mkdtemp", templ);
  path_ = templ;
  // mkdtemp creates the folder as 0700; widening it to 0755 lets another user reach the folder.
  chmod(path_.c_str(), 0755);
  GiveToRunner(path_);
}

ScratchDir::~ScratchDir() {
  // Unmounts in reverse order of AddMount, so a mount made inside an earlier one is detached
  // first. MNT_DETACH lets the unmount go ahead even while the mount is still busy.
  for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) umount2(it->c_str(), MNT_DETACH);
  // Tests take permissions away; give them back so that everything can go.
  std::error_code ec;
  chmod(path_.c_str(), 0755);
  // Each folder is met before the iterator descends into it.
  for (auto i = std::filesystem::recursive_directory_iterator(path_, ec);
       i != std::filesystem::recursive_directory_iterator(); i.increment(ec)) {
    // Symbolic links are skipped so that chmod, which follows links, cannot change a target
    // outside the tree. Errors go into ec and are ignored, so cleanup carries on past unreadable
    // entries.
    if (i->is_directory(ec) && !i->is_symlink(ec)) chmod(i->path().c_str(), 0755);
  }
  std::filesystem::remove_all(path_, ec);
}

bool MountTmpfs(ScratchDir& dir, const std::string& mountPoint, const char* size,
                std::string* why) {
  // mount(2) is only attempted as root; otherwise false comes back with a reason, so the caller
  // can skip the case.
  if (geteuid() != 0) {
    *why = "mounting a small tmpfs needs root; run the tests as root to include this case";
    return false;
  }
  MakeDir(mountPoint);
  const std::string options = std::string("size=") + size + ",mode=0755";
  // The tmpfs is mounted without setuid or device files, and its root folder gets mode 0755.
  if (mount("tmpfs", mountPoint.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    *why = std::string("cannot mount a tmpfs here (") + strerror(errno) +
           "); this case needs a machine that allows it";
    return false;
  }
  // Recorded so the ScratchDir destructor unmounts it before remove_all runs.
  dir.AddMount(mountPoint);
  GiveToRunner(mountPoint);
  return true;
}

void FillLeaving(const std::string& folder, size_t freeBytes) {
  const std::string filler = folder + "/filler";
  int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Throw("cannot create", filler);
  std::string block(4096, 'x');
  off_t size = 0;
  ssize_t n;
  while ((n = write(fd, block.data(), block.size())) > 0) size += n;
  const int err = errno;
  // Truncating to size minus freeBytes frees that many bytes. For example, after 1048576 bytes and
  // a freeBytes of 4096, the file is cut to 1044480. If freeBytes exceeds size, the file is cut to
  // 0.
  const off_t keep = size > static_cast<off_t>(freeBytes) ? size - freeBytes : 0;
  // Only ENOSPC counts as a full disk; any other error, or a failed ftruncate, throws.
  if (err != ENOSPC || ftruncate(fd, keep) != 0) {
    close(fd);
    // errno is put back after close so that Throw reports the write error.
    errno = err;
    Throw("cannot fill", filler);
  }
  close(fd);
}

void WriteFile(const std::string& path, const std::string& bytes, mode_t mode) {
  testsupport::WriteFile(path, bytes);
  // The mode is set after writing, so the requested mode is what the file ends up with.
  if (chmod(path.c_str(), mode) != 0) Throw("chmod", path);
  GiveToRunner(path);
}

void MakeDir(const std::string& path, mode_t mode) {
  // Created as 0755 and handed over first; the requested mode, which may be more restrictive, is
  // applied last.
  if (mkdir(path.c_str(), 0755) != 0) Throw("mkdir", path);
  GiveToRunner(path);
  if (chmod(path.c_str(), mode) != 0) Throw("chmod", path);
}

bool Exists(const std::string& path) {
  struct stat st;
  // lstat reports a symbolic link itself, so a dangling link still counts as existing.
  return lstat(path.c_str(), &st) == 0;
}

struct stat LStat(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) Throw("lstat", path);
  return st;
}

std::vector<std::string> ListDir(const std::string& path) {
  std::vector<std::string> names;
  DIR* d = opendir(path.c_str());
  if (!d) Throw("opendir", path);
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  closedir(d);
  // readdir returns names in no set order; sorting makes the list comparable.
  std::sort(names.begin(), names.end());
  return names;
}
