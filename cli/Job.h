// One file's place in a batch run: what planning decided for it (a Job) and
// what became of it (an Outcome). Planning makes the jobs, the workers turn
// each into an outcome, and the batch reports the outcomes in input order.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "platform/FileReplace.h"

namespace cli {

// A file as the file system knows it, whatever names reach it.
using FileId = std::pair<dev_t, ino_t>;

struct Job {
  std::string shown;  // the path as reports name it
  std::string input;  // what to open; empty for standard input
  enum class Sink { kNone, kStdout, kFile } sink = Sink::kNone;
  int outFd = STDOUT_FILENO;  // for kStdout: -o -, or a name of one of our descriptors
  std::string output;
  std::string backup;
  bool outputIsInput = false;  // the output is the input file itself (-i, or -o naming it)
  bool intoOutDir = false;     // a derived result under --out-dir
  bool caseClash = false;      // its result may land on another's where case is ignored
  std::filesystem::path outRelativeFolder;  // for --out-dir: the folder below it
  int64_t sizeHint = 0;
  bool inputKnown = false;
  std::pair<dev_t, ino_t> inputId{};
  mode_t inputMode = 0;
  std::string plannedError;  // a complete report line found while planning
  std::string note;          // not processed: a line for --stats, or always when `noteAlways`
  bool noteAlways = false;
};

struct Outcome {
  bool done = false;
  bool ok = false;
  bool counted = true;  // false for files only noted, not processed
  int64_t before = 0;
  int64_t after = 0;
  std::string error;  // a complete report line
  std::string note;
  // The name the backup was kept under, when one was.
  std::string backupKept;
  // -i: the result written beside the file, to be renamed over it once the
  // whole group it belongs to is on disk.
  std::shared_ptr<StagedReplacement> staged;
};

}  // namespace cli
