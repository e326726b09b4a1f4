// marklean-cli's command line: what the user asked for, checked for
// contradictions before any file is touched, and the help text that
// describes it.
#pragma once

#include <string>
#include <vector>

#include "optimizer/HTMLCompressor.h"

namespace cli {

inline constexpr const char* kProgramName = "marklean-cli";

// The extensions -r picks up unless --ext replaces them: web documents only.
// The window's open dialog offers more kinds, but there the user picks one
// file on purpose; a walk over a site must not rewrite its scripts.
const std::vector<std::string>& DefaultExtensions();

struct CliOptions {
  enum class Action { kRun, kHelp, kVersion };
  Action action = Action::kRun;

  // As given; "-" stands for standard input. Empty means standard input.
  std::vector<std::string> inputs;

  bool hasOutput = false;
  std::string output;          // -o; "-" is standard output
  bool replaceInputs = false;  // -i: each input is replaced by its result
  bool hasBackup = false;
  std::string backupSuffix;
  bool recursive = false;
  bool hasOutDir = false;
  std::string outDir;
  std::vector<std::string> extensions;  // lower case, without the dot

  bool dryRun = false;
  bool stats = false;
  unsigned jobs = 0;  // 0: one per core

  TCompressOptions compress;
};

struct ParseResult {
  CliOptions options;
  // Empty when the command line is usable; otherwise one line saying why
  // not (without the program name).
  std::string error;
};

ParseResult ParseCommandLine(const std::vector<std::string>& args);

std::string UsageText();
std::string VersionText();

}  // namespace cli
