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

#include "platform/FileRead.h"
#include "platform/Status.h"
#include "platform/UniqueFd.h"

// Makes `path` hold exactly data[0, size).
//  - The new content is written to a file without a name where the file
//    system offers one (else to a temporary file beside the real one,
//    created exclusively, named like ".page.html.marklean-Xy3k9Q" and
//    short enough for the folder's name limit even for a long target name);
//    once complete it is linked in as a new file, or given such a temporary
//    name and renamed over the target: readers see the old or the new
//    content, never a part.
//  - A file without any write permission bit is refused even for root.
//  - A symbolic link stays a link; the file it points to (followed through
//    at most 40 links) is replaced, or created when the link dangles.
//  - An existing file keeps its permission bits, and its owner, group and
//    extended attributes (an ACL) where we may give them, and no more: a
//    file without an ACL does not take the folder's default one. A new file
//    gets what a plain create gives (0666 through the umask or the folder's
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
  // into the file itself (cloned in, where the file system clones), with
  // fatal signals held until it is complete and cut to its length. If it
  // cannot be completed, the complete copy gets a name, which the error
  // gives. A backup asked for is then a copy, made before the write-back.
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
  // A derived result (in an output folder of ours) is replaced whatever its
  // own write bits: it is renamed over, in a folder we may write, and holds
  // nothing but what an earlier run made.
  bool replaceReadOnly = false;
  // With `staged` given to ReplaceFileContents: an existing file that would
  // be renamed over gets its new content written, unsynced and without a
  // name where descriptors allow, and left for the caller to Commit (after
  // one sync for a whole batch).
  bool stage = false;
  // When set, the file about to be replaced must still be the one that was
  // read: same device, inode, size, modification and change time. Otherwise
  // nothing is written and the error is ChangedWhileWorking(). Where the file
  // system can exchange two names, the file that the result displaced is
  // checked once more and put back if it is not that one.
  bool checkUnchanged = false;
  dev_t expectDevice = 0;
  ino_t expectInode = 0;
  int64_t expectSize = 0;
  int64_t expectMtimeSec = 0;
  long expectMtimeNsec = 0;
  int64_t expectCtimeSec = 0;
  long expectCtimeNsec = 0;
  // When set, the original of a replaced file becomes this backup in the
  // same step that puts the result in its place, so that it is never a
  // second name of a file that is then left as it is.
  std::string backupPath;
  // An existing backup that holds other bytes than the original is kept;
  // the new one takes the first free name BACKUP.~1~, BACKUP.~2~, ...
  bool numberedBackup = false;
};

// Why nothing is written where a link is refused.
inline constexpr const char* kLinkThere = "a symbolic link is there; nothing is written through it";

// A new content written completely beside its file but not yet renamed over
// it. Dropped without Commit, it removes its temporary file; a fatal signal
// removes it too.
class StagedReplacement {
 public:
  StagedReplacement() = default;
  ~StagedReplacement();
  StagedReplacement(const StagedReplacement&) = delete;
  StagedReplacement& operator=(const StagedReplacement&) = delete;

  bool Waiting() const { return !temp_.empty() || fd_.Valid(); }
  // The file system the content waits on, for one sync of it.
  dev_t Device() const { return device_; }
  const std::string& Target() const { return target_; }
  // Checks that the file is still the one read (when asked) and puts the
  // new content in its place, the original becoming the backup when asked.
  // A failure to keep the backup leaves the file as it was, with the backup
  // name as the failure's context.
  Status Commit();
  // The name the backup was kept under (a numbered one when the plain name
  // held another backup); empty when none was kept.
  const std::string& BackupKept() const { return backupKept_; }
  // Makes this one content durable (for a group too small to sync the
  // whole file system for).
  Status Sync();
  void Abandon();

 private:
  friend struct StagedAccess;
  std::string temp_, target_, backupKept_;
  UniqueFd fd_;  // the content without a name, until Commit names it
  dev_t device_ = 0;
  ReplaceOptions options_;
  void* slot_ = nullptr;
};

// `backupKept` gets the name of a backup (ReplaceOptions::backupPath) kept
// here; a staged replacement keeps its backup when it is committed.
Status ReplaceFileContents(const std::string& path, const char* data, size_t size,
                           const ReplaceOptions& options, StagedReplacement* staged = nullptr,
                           std::string* backupKept = nullptr);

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
// result too. With `numbered`, an existing backup that holds other bytes is
// kept and the new one takes the first free name BACKUP.~N~; `kept` gets
// the name used.
Status KeepBackupCopy(const std::string& path, const std::string& backupPath, bool copyOnly,
                      bool numbered = false, std::string* kept = nullptr);

// Opt-in, for programs that own their signal handling (marklean-cli): from
// now on a signal that ends the process (Ctrl-C, kill, hang-up, quit, a
// closed pipe) first removes the temporary files being written, so that no
// hidden half-written file stays in the user's folder; the targets keep their
// previous content. One that comes while a result is written back into a
// linked file, or exchanged with its file, waits until that is complete.
// Signals the caller ignores (nohup) stay ignored. Call it once, before any
// file is written.
void RemoveTemporariesOnSignals();

// Waits until the originals that results displaced (in a program that
// asked for RemoveTemporariesOnSignals) are freed: their names go at once,
// their blocks are freed by other threads meanwhile.
void FinishDiscarding();

// Writes everything, retrying short writes and interruptions, and waiting
// on a descriptor someone else made non-blocking (a shared terminal).
Status WriteAll(int fd, const char* data, size_t size);
