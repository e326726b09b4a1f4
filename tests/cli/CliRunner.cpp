// Starting marklean-cli for the tests: see CliRunner.h.
#include "tests/cli/CliRunner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "tests/support/Files.h"

#ifndef MARKLEAN_CLI
#error "MARKLEAN_CLI must name the marklean-cli binary"
#endif

// Handed to posix_spawn so that the child sees this process's environment.
extern char** environ;

namespace clitest {

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  testsupport::WriteFile(path, bytes);
}

// Lists only the folder's own entries, by file name, not those of its subfolders; the set sorts
// them, so comparisons do not depend on the order the directory yields them.
std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

std::string Optimized(std::string bytes, const TCompressOptions& options) {
  // The engine is not called for empty input, and the empty string comes back as it is.
  if (bytes.empty()) return bytes;
  // OptimizeBytes works inside the buffer it is given and returns the result's length, so the
  // string is cut to that length.
  bytes.resize(OptimizeBytes(bytes.data(), bytes.size(), options));
  return bytes;
}

std::string StatsLine(const std::string& name, size_t before, size_t after) {
  // lrint rounds in the current mode, by default to nearest with halves to even: 8 -> 3 bytes
  // gives 100 - 37.5 = 62.5, printed as 62.
  long saving = std::lrint(100.0L - static_cast<long double>(after) /
                                        static_cast<long double>(before) * 100.0L);
  return name + ": " + std::to_string(before) + " -> " + std::to_string(after) + " bytes, saved " +
         std::to_string(saving) + "%\n";
}

void MakeSite(const fs::path& site) {
  WriteFile(site / "a.html", "<strong>a</strong>");
  WriteFile(site / "B.HTM", "B   B");
  WriteFile(site / "notes.txt", "t  t");
  WriteFile(site / "tool.exe", "x   x");
  WriteFile(site / "README", "r   r");
  WriteFile(site / "sub" / "c.Css", "c   c");
  WriteFile(site / "sub" / "deep" / "d.js", "d   d");
}

void CliTest::SetUp() {
  // mkdtemp replaces the six X's in place and creates the folder with access for the owner only.
  std::string pattern = (fs::temp_directory_path() / "marklean-cli-test-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  dir_ = pattern;
}

void CliTest::TearDown() {
  std::error_code ec;
  // Owner permissions are added back first, so remove_all can enter a folder that a test left
  // locked. The error_code forms report failures instead of throwing.
  fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(dir_, ec);
}

Result CliTest::Run(const std::vector<std::string>& args, const std::string* input,
                    const std::function<bool()>& interruptWhen) {
  Result r;
  // Output goes to files in the test folder rather than to pipes, so nothing has to drain them
  // while the child runs. Both files are removed before returning, so Names(dir_) never shows
  // them.
  fs::path outFile = dir_ / ".stdout", errFile = dir_ / ".stderr";
  int inPipe[2];
  // With O_CLOEXEC the child inherits neither end. Only the read end reaches it, duplicated onto
  // descriptor 0, so the child sees end of input once the feeder closes the write end. If pipe2
  // fails, the Result keeps status -1 and empty streams.
  if (pipe2(inPipe, O_CLOEXEC) != 0) return r;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input != nullptr) {
    posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  // The child runs in the test folder, so relative names in args resolve there.
  posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
  std::vector<char*> argv{const_cast<char*>(MARKLEAN_CLI)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The child starts with the signals a shell's foreground job has, even
  // when this test runs with some of them ignored or blocked.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) sigaddset(&defaults, sig);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  // The default and mask settings above take effect only with these flags set.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid;
  int spawned = posix_spawn(&pid, MARKLEAN_CLI, &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  // The parent keeps only the write end. If it also held the read end, writes would not fail after
  // the child exits.
  close(inPipe[0]);
  if (spawned != 0) {
    close(inPipe[1]);
    ADD_FAILURE() << "cannot start " << MARKLEAN_CLI;
    return r;
  }
  std::thread feeder([&] {
    if (input != nullptr) {
      // Ignoring SIGPIPE, which applies to the whole process, turns a write to a child that
      // stopped reading into an error return instead of ending the test program.
      signal(SIGPIPE, SIG_IGN);
      size_t done = 0;
      while (done < input->size()) {
        ssize_t n = write(inPipe[1], input->data() + done, input->size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
    }
    close(inPipe[1]);
  });
  // A hang is a failure of its own, not a stuck test run.
  int wstatus = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool interrupted = false;
  // waitpid returns 0 while the child runs; its pid, or -1, ends the loop.
  while (waitpid(pid, &wstatus, WNOHANG) == 0) {
    if (interruptWhen && !interrupted && interruptWhen()) {
      // SIGINT is sent at most once, however often the condition holds afterwards.
      kill(pid, SIGINT);
      interrupted = true;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // The blocking wait reaps the killed child, so wstatus records SIGKILL.
      waitpid(pid, &wstatus, 0);
      ADD_FAILURE() << "marklean-cli did not finish";
      break;
    }
    // The loop checks every 0.1 ms when an interruption is awaited, so the signal lands soon after
    // the condition turns true, and every 2 ms otherwise.
    std::this_thread::sleep_for(std::chrono::microseconds(interruptWhen ? 100 : 2000));
  }
  feeder.join();
  // A child that neither exited nor was ended by a signal leaves status -1 and signal 0.
  if (WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) r.signal = WTERMSIG(wstatus);
  r.out = ReadFile(outFile);
  r.err = ReadFile(errFile);
  fs::remove(outFile);
  fs::remove(errFile);
  return r;
}

}  // namespace clitest
