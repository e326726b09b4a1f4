// marklean-cli: the optimizer for batch work and scripts.
#include <fcntl.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/Batch.h"
#include "cli/CommandLine.h"
#include "cli/Destination.h"

namespace {

// A closed standard stream must not lend its number to a file we open:
// "standard output" would then be that file. Park /dev/null there, opened
// the wrong way round, so that using the stream fails as it should.
void ReserveStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    }
  }
}

// Results waiting for their group's sync hold a descriptor each, up to half
// the limit. The soft limit is raised towards the hard one (nothing here
// uses select()), so that they wait without names wherever the system
// allows.
void RaiseDescriptorLimit() {
  rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 65536);
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

int main(int argc, char** argv) {
  cli::NoteCallersDescriptors();
  ReserveStandardStreams();
  RaiseDescriptorLimit();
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
