// Runs the real marklean-cli as a child process, the way a user or a script
// would, for the everyday CLI tests (tests/cli) and the fault tests
// (tests/fault): its standard streams wired as each test needs, the signals
// a shell's foreground job starts with, and a deadline: a child that
// outlives it is killed and the run counts as a hang.
//
// When the tests run as root the child runs as an ordinary user (nobody),
// unless the run keeps root, because permission bits mean nothing to root:
// a read-only file is only read-only for someone else. Files the tests
// create for the child are handed to that user with GiveToRunner().
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct CliRun {
  CliRun(std::vector<std::string> arguments = {}, std::string input = {})
      : args(std::move(arguments)), stdinData(std::move(input)) {}

  std::vector<std::string> args;  // after the program name
  std::string stdinData;          // written to a pipe, then closed (at once when empty)
  std::string stdoutFile;         // when set, standard output goes there (e.g. /dev/full)
  bool appendStdout = false;      // open stdoutFile for appending, as a shell's >> does
  bool closeStdout = false;       // start the child with standard output closed
  // Resource limits for the child (RLIMIT_NPROC, RLIMIT_FSIZE...), set just
  // before it becomes the ordinary user.
  std::vector<std::pair<int, unsigned long>> limits;
  std::string workDir;    // the child's current folder; the test's when empty
  bool keepRoot = false;  // for what root itself must meet: do not demote
  mode_t umask = 022;
  int timeoutSeconds = 60;
  // Called about every millisecond while the child runs, with its process
  // id: for tests that interrupt it at a chosen moment.
  std::function<void(pid_t)> whileRunning;
  // A step of the file work (see platform/TestHooks.h) at which the child
  // stops itself; `whenStopped` then runs with the child frozen there (to
  // change its files, or send it a signal), and the child goes on after it.
  std::string stopAt;
  std::function<void(pid_t)> whenStopped;
  // A feature the child's file work is to do without (MARKLEAN_TEST_WITHOUT),
  // to try the path for file systems that lack it.
  std::string without;
};

struct CliResult {
  int exitStatus = -1;  // -1 when the child did not exit normally
  int signal = 0;       // the signal that ended it, if one did
  bool timedOut = false;
  bool stopped = false;  // it reached CliRun::stopAt
  std::string out, err;

  bool Exited(int status) const { return !timedOut && signal == 0 && exitStatus == status; }
  // For assertion messages.
  std::string Describe() const;
};

CliResult RunCli(const CliRun& run);

// Runs `body` in a child process as the user the CLI runs as (root is
// demoted as for the CLI) and returns its result, or -1 when the child did
// not end normally within the deadline. For in-process code, such as the
// component, that must meet permission bits.
int RunAsRunner(const std::function<int()>& body, int timeoutSeconds = 60);

// True when the tests run as root and the child is started as an ordinary
// user instead.
bool RunnerIsDemoted();
// Hands a path the tests created to the user the child runs as (no-op when
// the tests do not run as root). Does not follow a symbolic link.
void GiveToRunner(const std::string& path);

}  // namespace testsupport
