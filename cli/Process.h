// One file's work in a batch run: read it, optimize it, and write the result
// where its job says (standard output, a file, or staged beside the file it
// replaces), with the same checks made and nothing written under -n.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>

#include "cli/CommandLine.h"
#include "cli/Job.h"
#include "platform/Status.h"

namespace cli {

// What the workers share beyond their own file.
struct RunState {
  // Results whose names differ only in letter case are written one at a
  // time, each checked against the files the others became.
  std::mutex caseMutex;
  std::map<FileId, std::string> caseWriter;
  // Folders below --out-dir already made and checked in this run.
  std::mutex foldersMutex;
  std::set<std::string> folders;
};

// A failure comes back as the outcome's report line. Called from the worker
// threads at once; what they share is in `state`.
Outcome Process(const Job& job, const CliOptions& o, RunState* state);

// The report lines of a result that could not be written: about the backup
// it was to keep, about the output itself ("cannot replace it" when that is
// the input), and whichever of the two the failure's context names.
std::string BackupFailureLine(const Job& job, const Status& failed);
std::string OutputFailureLine(const Job& job, const Status& failed);
std::string WriteFailureLine(const Job& job, const Status& failed);

}  // namespace cli
