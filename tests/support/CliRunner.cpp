/*
 * Starts marklean-cli (the path fixed at build time by MARKLEAN_CLI) in a forked child, wires its
 * standard streams to pipes or a file, and collects its output, exit status or ending signal
 * before a deadline. RunCli builds argv, the environment and the output descriptor before the
 * fork, so the child only rearranges descriptors, limits and identity before exec. The parent then
 * serves stdin, stdout and stderr together in one poll loop, which also runs the caller's
 * callbacks and notices a stop at a chosen step. When the tests run as root, RunCli (unless
 * keepRoot) and RunAsRunner switch the child to the fixed uid and gid, and GiveToRunner hands
 * files to that same owner.
 */
#include "tests/support/CliRunner.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#ifndef MARKLEAN_CLI
#error "MARKLEAN_CLI must name the marklean-cli binary"
#endif

namespace testsupport {

namespace {

// The identity a root-run child takes; GiveToRunner chowns to this same pair so the child can
// reach the files the test made.
constexpr uid_t kRunnerUid = 65534;  // nobody
constexpr gid_t kRunnerGid = 65534;

// Monotonic seconds as a double, so a deadline is not moved by changes to the wall clock.
double Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

[[noreturn]] void ChildFail(const char* what) {
  // Only async-signal-safe calls between fork and exec.
  (void)!write(2, what, strlen(what));
  _exit(127);
}

}  // namespace

bool RunnerIsDemoted() {
  return geteuid() == 0;
}

void GiveToRunner(const std::string& path) {
  if (RunnerIsDemoted() && lchown(path.c_str(), kRunnerUid, kRunnerGid) != 0)
    throw std::runtime_error("lchown " + path + ": " + strerror(errno));
}

int RunAsRunner(const std::function<int()>& body, int timeoutSeconds) {
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Groups and gid are dropped first, while still root: after setuid the process could no longer
    // change them.
    if (geteuid() == 0 && (setgroups(0, nullptr) || setgid(kRunnerGid) || setuid(kRunnerUid)))
      ChildFail("cannot drop root privileges\n");
    _exit(body());
  }
  const double deadline = Now() + timeoutSeconds;
  int status = 0;
  // WNOHANG plus a 1 ms sleep lets the deadline be checked; an overdue child is killed and reaped
  // so no zombie is left, and -1 is returned, as it is for a child ended by a signal.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    usleep(1000);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string CliResult::Describe() const {
  std::string s = timedOut ? "timed out"
                  : signal ? "killed by signal " + std::to_string(signal)
                           : "exit status " + std::to_string(exitStatus);
  // Output is capped (4000 chars of stderr, 400 of stdout) to keep assertion messages readable,
  // while the full stdout size is still reported.
  return s + "\n--- stderr ---\n" + err.substr(0, 4000) + "\n--- stdout (" +
         std::to_string(out.size()) + " bytes) ---\n" + out.substr(0, 400);
}

CliResult RunCli(const CliRun& run) {
  int in[2], out[2], err[2];
  // Every pipe end is close-on-exec, so the child keeps only what dup2 puts on 0 to 2, since the
  // copy dup2 makes is not close-on-exec.
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC))
    throw std::runtime_error("pipe failed");

  // argv points into these strings, so argStore must not grow or change after the pointers are
  // taken.
  std::vector<std::string> argStore{MARKLEAN_CLI};
  argStore.insert(argStore.end(), run.args.begin(), run.args.end());
  std::vector<char*> argv;
  for (std::string& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The environment is made before the fork: only exec comes after it.
  std::vector<std::string> envStore;
  // Inherited MARKLEAN_TEST_ variables are dropped, so only this run's stopAt and without reach
  // the child.
  for (char** e = environ; *e != nullptr; ++e) {
    if (!std::string(*e).starts_with("MARKLEAN_TEST_")) envStore.push_back(*e);
  }
  if (!run.stopAt.empty()) envStore.push_back("MARKLEAN_TEST_STOP_AT=" + run.stopAt);
  if (!run.without.empty()) envStore.push_back("MARKLEAN_TEST_WITHOUT=" + run.without);
  std::vector<char*> envp;
  for (std::string& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);
  int stdoutFd = -1;
  if (!run.stdoutFile.empty()) {
    // No O_CREAT, so the file must already exist; without O_APPEND, writes start at offset 0 and
    // nothing is truncated.
    stdoutFd =
        open(run.stdoutFile.c_str(), O_WRONLY | O_CLOEXEC | (run.appendStdout ? O_APPEND : 0));
    if (stdoutFd < 0) throw std::runtime_error("cannot open " + run.stdoutFile);
  }

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (dup2(in[0], 0) < 0 || dup2(err[1], 2) < 0) ChildFail("dup2\n");
    if (run.closeStdout) {
      close(1);
    } else if (dup2(stdoutFd >= 0 ? stdoutFd : out[1], 1) < 0) {
      ChildFail("dup2\n");
    }
    umask(run.umask);
    if (!run.workDir.empty() && chdir(run.workDir.c_str()) != 0) ChildFail("chdir\n");
    // Soft and hard limits are both set to the value, and this happens while still root, so a
    // value above the current hard limit can still be set.
    for (const auto& [resource, value] : run.limits) {
      rlimit limit{static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
      if (setrlimit(resource, &limit) != 0) ChildFail("setrlimit\n");
    }
    if (geteuid() == 0 && !run.keepRoot) {
      if (setgroups(0, nullptr) || setgid(kRunnerGid) || setuid(kRunnerUid))
        ChildFail("cannot drop root privileges\n");
    }
    // The signals a shell's foreground job starts with, even when these
    // tests run with some of them ignored or blocked (nohup, a CI runner):
    // an interrupted child must end as a user's would.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // The child gets its three standard streams and nothing else, whatever
    // the test runner left open without close-on-exec.
    close_range(3, ~0U, 0);
    // argv[0] is used as a path: execve does not search PATH.
    execve(argv[0], argv.data(), envp.data());
    ChildFail("exec marklean-cli failed\n");
  }
  // The parent must close the child's ends, or its reads would never see end of file after the
  // child exits.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (stdoutFd >= 0) close(stdoutFd);

  // The child may block writing its output while we still feed its input,
  // so all three pipes are served together.
  fcntl(in[1], F_SETFL, O_NONBLOCK);
  // Ignored for the whole test process, so writing to a child that closed its stdin gives EPIPE
  // instead of killing the test binary.
  signal(SIGPIPE, SIG_IGN);
  CliResult result;
  size_t written = 0;
  int inFd = in[1];
  if (run.stdinData.empty()) {
    close(inFd);
    inFd = -1;
  }
  int outFd = out[0], errFd = err[0];
  const double deadline = Now() + run.timeoutSeconds;
  // The loop ends when all three streams are closed or at the deadline.
  while (inFd >= 0 || outFd >= 0 || errFd >= 0) {
    double left = deadline - Now();
    if (left <= 0) {
      result.timedOut = true;
      kill(pid, SIGKILL);
      break;
    }
    // poll skips negative descriptors, so closed streams can stay in the array.
    pollfd fds[3] = {{inFd, POLLOUT, 0}, {outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    const bool watching = run.whileRunning || (!run.stopAt.empty() && !result.stopped);
    // With a callback to run or a stop still to notice, poll wakes every millisecond; otherwise it
    // sleeps until activity or the deadline, and the +1 keeps a remainder below 1 ms (0.0004 s
    // gives 0 + 1) from becoming a zero timeout.
    const int waitMs = watching ? 1 : static_cast<int>(left * 1000) + 1;
    if (poll(fds, 3, waitMs) < 0 && errno != EINTR) break;
    if (run.whileRunning) run.whileRunning(pid);
    siginfo_t info{};
    if (!run.stopAt.empty() && !result.stopped &&
        waitid(P_PID, pid, &info, WSTOPPED | WNOHANG) == 0 && info.si_pid == pid) {
      result.stopped = true;
      if (run.whenStopped) run.whenStopped(pid);
      // The child stays frozen for the whole of whenStopped and resumes only afterwards.
      kill(pid, SIGCONT);
    }
    if (inFd >= 0 && fds[0].revents) {
      ssize_t n = write(inFd, run.stdinData.data() + written, run.stdinData.size() - written);
      if (n > 0) written += n;
      // Any error but EAGAIN (EPIPE when the child closed its input) counts the input as sent, so
      // the pipe gets closed.
      if (n < 0 && errno != EAGAIN) written = run.stdinData.size();  // the child stopped reading
      if (written == run.stdinData.size()) {
        close(inFd);
        inFd = -1;
      }
    }
    int* fdsToRead[2] = {&outFd, &errFd};
    std::string* sinks[2] = {&result.out, &result.err};
    for (int k = 0; k < 2; ++k) {
      // fds[k + 1] pairs with fdsToRead[k] because both list stdout, then stderr.
      if (*fdsToRead[k] < 0 || !fds[k + 1].revents) continue;
      char buf[65536];
      ssize_t n = read(*fdsToRead[k], buf, sizeof buf);
      if (n > 0) {
        sinks[k]->append(buf, n);
      } else if (n == 0 || errno != EINTR) {
        close(*fdsToRead[k]);
        *fdsToRead[k] = -1;
      }
    }
  }
  for (int fd : {inFd, outFd, errFd})
    if (fd >= 0) close(fd);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  // After a timeout the SIGKILL is not recorded, so Describe reports "timed out" rather than a
  // signal.
  if (WIFSIGNALED(status) && !result.timedOut) result.signal = WTERMSIG(status);
  return result;
}

}  // namespace testsupport
