// marklean-cli: the optimizer for batch work and scripts.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/Batch.h"
#include "cli/CommandLine.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  cli::ParseResult parsed = cli::ParseCommandLine(args);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", cli::kProgramName,
                 parsed.error.c_str(), cli::kProgramName);
    return 2;
  }
  switch (parsed.options.action) {
    case cli::CliOptions::Action::kHelp:
      std::fputs(cli::UsageText().c_str(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    case cli::CliOptions::Action::kVersion:
      std::fputs(cli::VersionText().c_str(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    case cli::CliOptions::Action::kRun:
      break;
  }
  return cli::RunBatch(parsed.options);
}
