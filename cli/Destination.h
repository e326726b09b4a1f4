// Where a result may go: whether a file may be replaced or made, the
// folders below --out-dir made without following a link out of it, and the
// names that stand for one of our own open descriptors. Each check answers
// with a Status whose reason the report line shows.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "cli/Job.h"
#include "platform/Status.h"

namespace cli {

// The folders for a result at `relative` (a folder path) below --out-dir
// `base`. The output folder itself is made as given, links and all; below
// it a symbolic link is never followed, so that no result lands outside it.
Status MakeFolders(const std::filesystem::path& base, const std::filesystem::path& relative);

// Notes which descriptors the caller handed us open. Called first thing,
// before the program opens anything of its own: later, a descriptor number
// the caller left closed may be one of our files.
void NoteCallersDescriptors();

// What OwnDescriptorNamed answers for a name of a descriptor the caller did
// not give us open: writing there is "Bad file descriptor".
inline constexpr int kDescriptorNotOpen = -2;

// A name of one of our own open descriptors: /dev/stdout, /dev/stderr,
// /dev/fd/N, /proc/self/fd/N (or our own process number), or a link to one
// of them. Renaming a file over such a name would follow it to whatever the
// descriptor has open (a file opened for appending, say) and replace that;
// writing through the descriptor is what the user meant. -1 when `path` is
// none of these; kDescriptorNotOpen when it names a descriptor that was not
// open when the program started.
int OwnDescriptorNamed(const std::string& path);

// The check a replacement makes before writing anything, made early: for
// -n, and before a backup is kept for a file that would then be refused.
Status CanReplace(const std::string& path);

// Whether a new file could be made in `folder`, or in the folders that
// would be made down to it: the nearest existing one must be a folder we
// may write.
Status CanCreateIn(std::filesystem::path folder, bool makeFolders);

// Why nothing is written to a FIFO or device found where a result goes in
// --out-dir: results there are files of ours, replaced by rename.
inline constexpr const char* kSpecialThere =
    "not a regular file (a FIFO or device); nothing is written to it";

// The checks a result's place must pass before anything is written or
// backed up, one function for the real run and for -n, so that a dry run
// predicts the real run's failures. `aboutBackup` is set when the failure
// concerns the backup. Folders below --out-dir that do not exist yet are
// looked at as they would be made.
Status CheckDestination(const Job& job, const std::string& outDir, bool* aboutBackup);

// A file whose result is written back into it rather than renamed over it
// (other hard links, or an owner or group a new file could not get).
bool WillBeWrittenBack(const struct stat& st);

}  // namespace cli
