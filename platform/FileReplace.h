// Replacing a file's content so that a failure never leaves a half-written
// file behind: the one way the engine, marklean-cli and the window write
// over a user's file. Pure C++ and POSIX, no GUI toolkit.
//
// Every function reports failure as a Status (platform/Status.h) whose
// Reason() is the system's words or our own, and never throws; callers add
// the file's name as they show it and their own framing.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Status.h"

// Makes `path` hold exactly data[0, size).
//  - The new content is written to a file without a name where the file
//    system offers one (else to a temporary file beside the real one,
//    created exclusively, with a name that fits the folder's name limit even
//    for a long target name); once complete it is linked in as a new file,
//    or given a temporary name and renamed over the target: readers see the
//    old or the new content, never a part.
//  - A file without any write permission bit is refused even for root.
//  - A symbolic link stays a link; the file it points to (followed through
//    at most 40 links) is replaced, or created when the link dangles.
//  - An existing file keeps its permission bits, and its owner, group and
//    extended attributes (an ACL) where we may give them; a new file gets
//    what a plain create gives (0666 through the umask or the folder's
//    default ACL). Other hard links to an existing file keep the old content.
//  - An existing file we may not write to is refused ("Permission denied"),
//    although the folder would allow renaming over it.
//  - An existing file's new content is on disk before the rename, so a
//    crash cannot leave an empty file under its name.
//  - A target that is not a regular file (/dev/null, a FIFO, a terminal) is
//    written directly: renaming over it would replace the node itself.
//  - On any failure the target is unchanged and the temporary file is gone.
Status ReplaceFileContents(const std::string& path, const char* data, size_t size);

// What a caller that knows more about the file (marklean-cli) may ask of a
// replacement beyond the rules above. The defaults give exactly the rules
// above.
struct ReplaceOptions {
  // Have an existing file's new content on disk before the rename. A folder
  // of derived results, which can always be made again, does without.
  bool durable = true;
  // A file with other hard links, or whose owner or group we cannot give to
  // a new file, is not swapped for a new one (which would split the links
  // or hand the file to us): the finished and synced result is written back
  // into the file itself. The complete temporary copy is kept until that
  // write has succeeded; if it fails, the error names where the copy is.
  bool keepLinks = false;
  // A symbolic link at the path is refused rather than followed.
  bool refuseLinks = false;
  // A FIFO or other special file at the path is opened without waiting for
  // a reader: none is an error instead of a hang.
  bool nonBlockingSpecial = false;
  // An existing regular file that already holds exactly these bytes is left
  // as it is (no write, times and inode kept).
  bool skipIdentical = false;
  // Permission bits for the result (new or existing file); -1 keeps an
  // existing file's and gives a new one what a plain create gives.
  int mode = -1;
  // With `staged` given to ReplaceFileContents: an existing file that would
  // be renamed over gets its new content written beside it, unsynced, and
  // left there for the caller to Commit (after one sync for a whole batch).
  bool stage = false;
  // When set, the file about to be replaced must still be the one that was
  // read: same device, inode, size and modification time. Otherwise nothing
  // is written and the error is kChangedWhileWorking.
  bool checkUnchanged = false;
  dev_t expectDevice = 0;
  ino_t expectInode = 0;
  int64_t expectSize = 0;
  int64_t expectMtimeSec = 0;
  long expectMtimeNsec = 0;
};

inline constexpr const char* kChangedWhileWorking = "changed while being optimized";
// Why nothing is written where a link is refused.
inline constexpr const char* kLinkThere = "a symbolic link is there; nothing is written through it";

// What a replacement did, for reports.
enum class ReplaceResult { kReplaced, kWrittenBack, kWrittenDirectly, kAlreadyIdentical, kStaged };

// A new content written completely beside its file but not yet renamed over
// it. Dropped without Commit, it removes its temporary file; a fatal signal
// removes it too.
class StagedReplacement {
 public:
  StagedReplacement() = default;
  ~StagedReplacement();
  StagedReplacement(const StagedReplacement&) = delete;
  StagedReplacement& operator=(const StagedReplacement&) = delete;

  bool Waiting() const { return !temp_.empty(); }
  // The file system the content waits on, for one sync of it.
  dev_t Device() const { return device_; }
  const std::string& Target() const { return target_; }
  // Checks that the file is still the one read (when asked) and renames the
  // new content over it.
  Status Commit();
  // Makes this one content durable (for a group too small to sync the
  // whole file system for).
  Status Sync();
  void Abandon();

 private:
  friend struct StagedAccess;
  std::string temp_, target_;
  dev_t device_ = 0;
  ReplaceOptions options_;
  void* slot_ = nullptr;
};

Status ReplaceFileContents(const std::string& path, const char* data, size_t size,
                           const ReplaceOptions& options, ReplaceResult* result = nullptr,
                           StagedReplacement* staged = nullptr);

// Makes everything written to the file system holding `path` durable, in
// one call for a whole batch of staged replacements.
Status SyncFileSystemOf(const std::string& path);

// Makes `backupPath` hold the current content of `path` (following a
// symbolic link), replacing any earlier backup atomically. A hard link when
// the file system allows it, a copy (fsynced, with the original's mode)
// otherwise; the original is untouched.
Status KeepBackupCopy(const std::string& path, const std::string& backupPath);
// The same, but always a copy: for a file whose result will be written back
// into it (ReplaceOptions::keepLinks), where a linked backup would get the
// result too.
Status KeepBackupCopy(const std::string& path, const std::string& backupPath, bool copyOnly);

// Opt-in, for programs that own their signal handling (marklean-cli): from
// now on a signal that ends the process (Ctrl-C, kill, hang-up, quit, a
// closed pipe) first removes the temporary files being written, so that no
// hidden half-written file stays in the user's folder; the targets keep their
// previous content. Signals the caller ignores (nohup) stay ignored. Call it
// once, before any file is written.
void RemoveTemporariesOnSignals();

// Writes everything, retrying short writes and interruptions, and waiting
// on a descriptor someone else made non-blocking (a shared terminal).
Status WriteAll(int fd, const char* data, size_t size);
