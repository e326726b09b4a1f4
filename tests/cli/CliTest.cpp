// The marklean-cli tests' fixture and helpers: see CliTest.h.
#include "tests/cli/CliTest.h"

#include <signal.h>

#include <cstdint>
#include <cstdlib>

#include "tests/support/Files.h"

namespace clitest {

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  testsupport::WriteFile(path, bytes);
}

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

std::string Optimized(std::string bytes, const TCompressOptions& options) {
  // Empty input never reaches the engine and is returned as it is.
  if (bytes.empty()) return bytes;
  // The engine rewrites the buffer in place and returns the result's length, which the string is
  // cut to.
  bytes.resize(OptimizeBytes(bytes.data(), bytes.size(), options));
  return bytes;
}

std::string StatsLine(const std::string& name, size_t before, size_t after) {
  // 100 * (before - after) / before, rounded to the nearest whole number,
  // a half to the even one: exact, as only whole numbers take part.
  int64_t saving = 0;
  // With before 0 the saving stays 0, as for an empty file, and no division happens.
  if (before > 0) {
    const int64_t removed = static_cast<int64_t>(before) - static_cast<int64_t>(after);
    const int64_t whole = static_cast<int64_t>(before);
    // The rounding works on the magnitude, so growth rounds the same way as shrinkage, and the
    // sign is restored afterwards.
    const int64_t hundredfold = std::llabs(100 * removed);
    int64_t rounded = hundredfold / whole;
    const int64_t twiceLeft = 2 * (hundredfold % whole);
    // For 8 -> 3: 500 / 8 = 62 remainder 4. Twice 4 equals 8 and 62 is even, so it stays 62. For 3
    // -> 1: 200 / 3 = 66 remainder 2, and 4 > 3, so the result is 67.
    if (twiceLeft > whole || (twiceLeft == whole && rounded % 2 == 1)) ++rounded;
    saving = removed < 0 ? -rounded : rounded;
  }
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
  std::string pattern = (fs::temp_directory_path() / "marklean-cli-test-XXXXXX").string();
  // If mkdtemp fails, this assertion stops SetUp with a fatal failure and dir_ stays empty.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  dir_ = pattern;
}

void CliTest::TearDown() {
  std::error_code ec;
  fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
  // Owner permissions come back first so remove_all can enter folders a test locked; errors are
  // collected, not thrown.
  fs::remove_all(dir_, ec);
}

Result CliTest::Run(const std::vector<std::string>& args, const std::string* input,
                    const std::function<bool()>& interruptWhen) {
  // A null input is passed on as an empty string.
  testsupport::CliRun run(args, input != nullptr ? *input : std::string());
  run.workDir = dir_.string();
  // These tests are about what the program does for whoever runs it; the
  // fault tests see to permissions.
  run.keepRoot = true;
  bool interrupted = false;
  if (interruptWhen) {
    // The callback refers to interrupted and interruptWhen, locals of this call, so it is only
    // good while RunCli runs. It sends SIGINT at most once.
    run.whileRunning = [&](pid_t pid) {
      if (!interrupted && interruptWhen()) {
        kill(pid, SIGINT);
        interrupted = true;
      }
    };
  }
  Result r = testsupport::RunCli(run);
  // A run that ran out of time fails the test here, but its Result is still returned to the
  // caller.
  if (r.timedOut) ADD_FAILURE() << "marklean-cli did not finish";
  return r;
}

}  // namespace clitest
