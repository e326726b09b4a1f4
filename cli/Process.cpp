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

std::string BackupFailureLine(const Job& job, const Status& failed) {
  return ErrorLine(job.shown,
                   "cannot keep the backup " + Printable(job.backup) + ": " + failed.Reason());
}

std::string OutputFailureLine(const Job& job, const Status& failed) {
  return ErrorLine(job.shown, job.outputIsInput ? "cannot replace it: " + failed.Reason()
                                                : "cannot write " + Printable(job.output) + ": " +
                                                      failed.Reason());
}

std::string WriteFailureLine(const Job& job, const Status& failed) {
  if (!job.backup.empty() && failed.Context() == job.backup) return BackupFailureLine(job, failed);
  return OutputFailureLine(job, failed);
}

namespace {

// How a result is written over its file. `asRead` is the input as it was
// read, when the output is the input.
ReplaceOptions ReplaceOptionsFor(const Job& job, const struct stat& asRead) {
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
    ro.checkUnchanged = true;
    ro.expectDevice = asRead.st_dev;
    ro.expectInode = asRead.st_ino;
    ro.expectSize = asRead.st_size;
    ro.expectMtimeSec = asRead.st_mtim.tv_sec;
    ro.expectMtimeNsec = asRead.st_mtim.tv_nsec;
    ro.expectCtimeSec = asRead.st_ctim.tv_sec;
    ro.expectCtimeNsec = asRead.st_ctim.tv_nsec;
    // The original becomes the backup when its result takes its place
    // (a copy, when the result is written back into the file); an
    // earlier backup of other bytes is kept.
    ro.backupPath = job.backup;
    ro.numberedBackup = true;
  }
  return ro;
}

// Makes the job's folder below --out-dir, and checks it for links, once per
// run rather than once per file in it. The report line on failure, else "".
std::string MakeOutFolderOnce(const Job& job, const CliOptions& o, RunState* state) {
  const std::string folder = job.outRelativeFolder.string();
  {
    std::lock_guard lock(state->foldersMutex);
    if (state->folders.count(folder) != 0) return {};
  }
  if (Status made = MakeFolders(fs::path(o.outDir), job.outRelativeFolder); !made.Ok()) {
    return ErrorLine(job.shown,
                     "cannot make the folder for " + Printable(job.output) + ": " + made.Reason());
  }
  std::lock_guard lock(state->foldersMutex);
  state->folders.insert(folder);
  return {};
}

// Where letter case is ignored, whether another input's result already is
// the file this one's would become: its report line, else "". The caller
// holds state->caseMutex.
std::string CaseClashLine(const Job& job, const RunState& state) {
  struct stat st;
  if (::lstat(job.output.c_str(), &st) != 0) return {};
  auto it = state.caseWriter.find(FileId{st.st_dev, st.st_ino});
  if (it == state.caseWriter.end()) return {};
  return ErrorLine(job.shown, "its result would overwrite that of " + Printable(it->second) +
                                  " (both go to " + Printable(job.output) + ", letter case aside)");
}

// Writes a result to its file (Job::Sink::kFile); `r` gets the failure, or
// the staged replacement and the backup kept.
void WriteResultFile(const Job& job, const CliOptions& o, RunState* state, const char* data,
                     size_t size, const struct stat& asRead, Outcome* r) {
  ReplaceOptions ro = ReplaceOptionsFor(job, asRead);
  if (job.intoOutDir) {
    r->error = MakeOutFolderOnce(job, o, state);
    if (!r->error.empty()) return;
  }
  std::unique_lock<std::mutex> caseLock;
  if (job.caseClash) {
    caseLock = std::unique_lock(state->caseMutex);
    r->error = CaseClashLine(job, *state);
    if (!r->error.empty()) return;
  }
  if (job.outputIsInput && o.replaceInputs) {
    // The user's originals need their results on disk before they are
    // renamed over them, but not one sync per file: the batch syncs a
    // group of results at once and then renames them.
    r->staged = std::make_shared<StagedReplacement>();
    ro.stage = true;
    ro.durable = false;
  }
  if (Status replaced =
          ReplaceFileContents(job.output, data, size, ro, r->staged.get(), &r->backupKept);
      !replaced.Ok()) {
    r->error = WriteFailureLine(job, replaced);
    r->staged.reset();
    return;
  }
  if (r->staged && !r->staged->Waiting()) r->staged.reset();
  if (job.caseClash) {
    struct stat st;
    if (::lstat(job.output.c_str(), &st) == 0) {
      state->caseWriter.emplace(FileId{st.st_dev, st.st_ino}, job.shown);
    }
  }
  r->ok = true;
}

}  // namespace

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

  // A result equal to its input changes nothing: the file keeps its inode,
  // times and links, and needs no backup.
  const bool unchanged = job.outputIsInput && after == doc.size;
  if (!unchanged) {
    // The same checks for -n as for the real run, made before anything is
    // written or backed up.
    bool aboutBackup = false;
    if (Status can = CheckDestination(job, o.outDir, &aboutBackup); !can.Ok()) {
      r.error = aboutBackup ? BackupFailureLine(job, can) : OutputFailureLine(job, can);
      return r;
    }
  }
  if (o.dryRun || job.sink == Job::Sink::kNone || (job.sink == Job::Sink::kFile && unchanged)) {
    r.ok = true;
    return r;
  }
  if (job.sink == Job::Sink::kFile) {
    WriteResultFile(job, o, state, doc.data.get(), after, asRead, &r);
    return r;
  }
  if (Status written = WriteAll(job.outFd, doc.data.get(), after); !written.Ok()) {
    r.error =
        ErrorLine(job.shown, job.outFd == STDOUT_FILENO
                                 ? "cannot write to standard output: " + written.Reason()
                                 : "cannot write " + Printable(o.output) + ": " + written.Reason());
    return r;
  }
  r.ok = true;
  return r;
}

}  // namespace cli
