// The work on one file behind cli/Process.h.
#include "cli/Process.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "cli/Destination.h"
#include "cli/FileIO.h"
#include "cli/Report.h"
#include "optimizer/HTMLCompressor.h"
#include "platform/FileReplace.h"
#include "platform/Status.h"

namespace cli {
namespace fs = std::filesystem;

Outcome Process(const Job& job, const CliOptions& o, RunState* state) {
  Outcome r;
  if (!job.plannedError.empty()) {
    r.error = job.plannedError;
    return r;
  }
  if (!job.note.empty()) {
    r.ok = true;
    r.counted = false;
    r.note = job.note;
    return r;
  }
  Document doc;
  struct stat asRead {};
  Status read = job.input.empty() ? ReadStandardInput(&doc)
                                  : ReadInput(job.input, S_ISREG(job.inputMode), &doc, &asRead);
  if (!read.Ok()) {
    r.error = ErrorLine(job.shown, read.Reason());
    return r;
  }
  size_t after = doc.size == 0 ? 0 : OptimizeBytes(doc.data.get(), doc.size, o.compress);
  r.before = static_cast<int64_t>(doc.size);
  r.after = static_cast<int64_t>(after);
  const std::string shownOutput = Printable(job.output);
  auto writeFailure = [&](const Status& failed) {
    return ErrorLine(job.shown, job.outputIsInput
                                    ? "cannot replace it: " + failed.Reason()
                                    : "cannot write " + shownOutput + ": " + failed.Reason());
  };
  auto backupFailure = [&](const Status& failed) {
    return ErrorLine(job.shown,
                     "cannot keep the backup " + Printable(job.backup) + ": " + failed.Reason());
  };

  // A result equal to its input changes nothing: the file keeps its inode,
  // times and links, and needs no backup.
  const bool unchanged = job.outputIsInput && after == doc.size;
  if (!unchanged) {
    // The same checks for -n as for the real run, made before anything is
    // written or backed up.
    bool aboutBackup = false;
    if (Status can = CheckDestination(job, o.outDir, &aboutBackup); !can.Ok()) {
      r.error = aboutBackup ? backupFailure(can) : writeFailure(can);
      return r;
    }
  }
  if (o.dryRun) {
    r.ok = true;
    return r;
  }

  switch (job.sink) {
    case Job::Sink::kNone:
      break;
    case Job::Sink::kStdout:
      if (Status written = WriteAll(job.outFd, doc.data.get(), after); !written.Ok()) {
        r.error = ErrorLine(job.shown,
                            job.outFd == STDOUT_FILENO
                                ? "cannot write to standard output: " + written.Reason()
                                : "cannot write " + Printable(o.output) + ": " + written.Reason());
        return r;
      }
      break;
    case Job::Sink::kFile: {
      if (unchanged) break;
      ReplaceOptions ro;
      ro.durable = !job.intoOutDir;
      ro.refuseLinks = job.intoOutDir;
      ro.nonBlockingSpecial = job.intoOutDir;
      ro.skipIdentical = job.intoOutDir;
      ro.replaceReadOnly = job.intoOutDir;
      if (job.intoOutDir) ro.mode = static_cast<int>(job.inputMode & 0777);
      // -o over an existing file keeps its links and owner as -i does.
      ro.keepLinks = !job.intoOutDir;
      if (job.outputIsInput) {
        // The file as opened and read: it must still be that one when its
        // result takes its place.
        const struct stat& st = asRead;
        ro.checkUnchanged = true;
        ro.expectDevice = st.st_dev;
        ro.expectInode = st.st_ino;
        ro.expectSize = st.st_size;
        ro.expectMtimeSec = st.st_mtim.tv_sec;
        ro.expectMtimeNsec = st.st_mtim.tv_nsec;
        ro.expectCtimeSec = st.st_ctim.tv_sec;
        ro.expectCtimeNsec = st.st_ctim.tv_nsec;
        // The original becomes the backup when its result takes its place
        // (a copy, when the result is written back into the file); an
        // earlier backup of other bytes is kept.
        ro.backupPath = job.backup;
        ro.numberedBackup = true;
      }
      if (job.intoOutDir) {
        // Each folder is made (and checked for links) once per run, not
        // once per file in it.
        bool known;
        {
          std::lock_guard lock(state->foldersMutex);
          known = state->folders.count(job.outRelativeFolder.string()) != 0;
        }
        if (!known) {
          if (Status made = MakeFolders(fs::path(o.outDir), job.outRelativeFolder); !made.Ok()) {
            r.error = ErrorLine(job.shown,
                                "cannot make the folder for " + shownOutput + ": " + made.Reason());
            return r;
          }
        }
        if (!known) {
          std::lock_guard lock(state->foldersMutex);
          state->folders.insert(job.outRelativeFolder.string());
        }
      }
      std::unique_lock<std::mutex> caseLock;
      if (job.caseClash) {
        caseLock = std::unique_lock(state->caseMutex);
        struct stat st;
        if (::lstat(job.output.c_str(), &st) == 0) {
          auto it = state->caseWriter.find(FileId{st.st_dev, st.st_ino});
          if (it != state->caseWriter.end()) {
            r.error =
                ErrorLine(job.shown, "its result would overwrite that of " + Printable(it->second) +
                                         " (both go to " + shownOutput + ", letter case aside)");
            return r;
          }
        }
      }
      if (job.outputIsInput && o.replaceInputs) {
        // The user's originals need their results on disk before they are
        // renamed over them, but not one sync per file: the batch syncs a
        // group of results at once and then renames them.
        r.staged = std::make_shared<StagedReplacement>();
        ro.stage = true;
        ro.durable = false;
      }
      if (Status replaced = ReplaceFileContents(job.output, doc.data.get(), after, ro,
                                                r.staged.get(), &r.backupKept);
          !replaced.Ok()) {
        r.error = !job.backup.empty() && replaced.Context() == job.backup ? backupFailure(replaced)
                                                                          : writeFailure(replaced);
        r.staged.reset();
        return r;
      }
      if (r.staged && !r.staged->Waiting()) r.staged.reset();
      if (job.caseClash) {
        struct stat st;
        if (::lstat(job.output.c_str(), &st) == 0) {
          state->caseWriter.emplace(FileId{st.st_dev, st.st_ino}, job.shown);
        }
      }
      break;
    }
  }
  r.ok = true;
  return r;
}

}  // namespace cli
