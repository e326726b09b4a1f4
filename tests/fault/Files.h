// Small file-system helpers for the fault tests: a private scratch folder
// per test, and whole files written for the CLI's user (read and written
// through tests/support/Files.h).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/CliRunner.h"
#include "tests/support/Files.h"

// The runner the everyday CLI tests start marklean-cli with too.
using testsupport::CliResult;
using testsupport::CliRun;
using testsupport::GiveToRunner;
using testsupport::RunAsRunner;
using testsupport::RunCli;
using testsupport::RunnerIsDemoted;

using Names = std::vector<std::string>;

// Whether `text` says `what` somewhere.
inline bool Mentions(const std::string& text, const std::string& what) {
  return text.find(what) != std::string::npos;
}

// `s` over and over, to at least `bytes` bytes.
inline std::string Repeat(const std::string& s, size_t bytes) {
  std::string out;
  out.reserve(bytes + s.size());
  while (out.size() < bytes) out += s;
  return out;
}

// A fresh folder under $TMPDIR (or /tmp), handed to the user the CLI runs
// as; removed with everything in it, mounts included, when destroyed.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // Remembers a mount point below this folder, to unmount before removal.
  void AddMount(const std::string& mountPoint) { mounts_.push_back(mountPoint); }

 private:
  std::string path_;
  std::vector<std::string> mounts_;
};

// Mounts a tmpfs of `size` (e.g. "1m") on a new folder `mountPoint` inside
// `dir`, handed to the CLI's user. False, with the reason, where the machine
// does not allow it (not root, no mount rights in a container).
bool MountTmpfs(ScratchDir& dir, const std::string& mountPoint, const char* size, std::string* why);
// Fills the file system of `folder` with a file named "filler", then frees
// `freeBytes` of it again. Throws on failure.
void FillLeaving(const std::string& folder, size_t freeBytes);

// Writes `bytes` as the whole file, sets `mode` and hands the file to the
// CLI's user. Throws on failure.
void WriteFile(const std::string& path, const std::string& bytes, mode_t mode = 0644);
void MakeDir(const std::string& path, mode_t mode = 0755);
// The whole file; throws when it cannot be read.
using testsupport::ReadFile;
bool Exists(const std::string& path);  // without following a symbolic link
struct stat LStat(const std::string& path);
// The names in a folder, sorted, without "." and "..".
std::vector<std::string> ListDir(const std::string& path);
