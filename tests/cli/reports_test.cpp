// What marklean-cli reports: --stats lines and their totals, -n, the order of
// reports from a parallel run, and the progress line on a terminal.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/CliTest.h"

namespace clitest {
namespace {

// ---------------------------------------------------------------------------
// --stats and -n.

struct SavingCase {
  const char* name;
  std::string input;
  const char* line;  // after "page.html: "
};

void PrintTo(const SavingCase& c, std::ostream* os) {
  *os << c.name;
}

// Each saving is rounded half to even. 5/8 = 62.5% prints 62 and 7/8 = 87.5% prints 88, while 2/3
// = 66.7% prints 67. An empty file reports 0% rather than dividing by zero.
const SavingCase kSavingCases[] = {
    {"HalfRoundsDownToEven", "a      b", "8 -> 3 bytes, saved 62%"},
    {"HalfRoundsUpToEven", "        ", "8 -> 1 bytes, saved 88%"},
    {"TwoThirdsRoundsUp", "   ", "3 -> 1 bytes, saved 67%"},
    {"NothingToRemove", "abc", "3 -> 3 bytes, saved 0%"},
    {"EmptyFileSavesNothing", "", "0 -> 0 bytes, saved 0%"},
};

class SavingTest : public CliTest, public ::testing::WithParamInterface<SavingCase> {};

TEST_P(SavingTest, StatsLineRoundsTheSavingHalvesToEven) {
  WriteFile(Path("page.html"), GetParam().input);
  // -o keeps the result off standard output. A single file gets no total line, so err holds
  // exactly one line.
  Result r = Run({"--stats", "-o", "out.html", "page.html"});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.err, "page.html: " + std::string(GetParam().line) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, SavingTest, ::testing::ValuesIn(kSavingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliTest, StatsForStandardInput) {
  // Standard input is reported under the name (standard input), and its result still goes to
  // standard output.
  Result r = RunWithInput({"--stats"}, "a      b");
  EXPECT_EQ(r.out, "a b");
  EXPECT_EQ(r.err, "(standard input): 8 -> 3 bytes, saved 62%\n");
}

TEST_F(CliTest, DryRunReportsAndWritesNothing) {
  WriteFile(Path("a.html"), "a      b");
  WriteFile(Path("b.html"), "   ");
  MakeSite(Path("site"));
  // This snapshot of the working folder must be unchanged after all the dry runs below.
  auto before = Names(dir_);

  // Even with -i and --backup, -n writes no replacements and no .orig copies, yet --stats still
  // reports. The total of 11 -> 4 saves 7/11 = 63.6%, which prints as 64%.
  Result inPlace = Run({"-n", "--stats", "-i", "--backup", ".orig", "a.html", "b.html"});
  EXPECT_EQ(inPlace.exitStatus, 0);
  EXPECT_EQ(inPlace.err,
            "a.html: 8 -> 3 bytes, saved 62%\n"
            "b.html: 3 -> 1 bytes, saved 67%\n"
            "total: 2 files, 11 -> 4 bytes, saved 64%\n");
  EXPECT_EQ(ReadFile(Path("a.html")), "a      b");

  EXPECT_EQ(Run({"--dry-run", "-o", "out.html", "a.html"}).exitStatus, 0);
  EXPECT_EQ(Run({"-n", "-r", "--out-dir", "dist", "site"}).exitStatus, 0);
  // Without --stats, a dry run to standard output prints nothing at all.
  Result toStdout = Run({"-n", "a.html"});
  EXPECT_EQ(toStdout.exitStatus, 0);
  EXPECT_EQ(toStdout.out, "");
  EXPECT_EQ(toStdout.err, "");
  Result several = Run({"-n", "a.html", "b.html"});
  EXPECT_EQ(several.exitStatus, 0);
  EXPECT_EQ(several.out, "");

  EXPECT_EQ(Names(dir_), before);
  // Names covers only the top level, so a file inside site is read to show the tree was not
  // rewritten.
  EXPECT_EQ(ReadFile(Path("site/a.html")), "<strong>a</strong>");
}

// ---------------------------------------------------------------------------
// Many files on two threads: the reports keep the order of the inputs.

TEST_F(CliTest, ParallelRunReportsInInputOrder) {
  // Two jobs with results sent to dist, so the inputs stay as written for the last check.
  std::vector<std::string> args{"-j", "2", "--stats", "--out-dir", "dist"};
  std::string expected;
  int64_t sumBefore = 0, sumAfter = 0;
  int succeeded = 0;
  const int kFiles = 60;
  for (int i = 0; i < kFiles; ++i) {
    std::string name = "f" + std::to_string(100 + i) + ".html";
    // i % 11 == 5 picks i = 5, 16, 27, 38 and 49: five names that are never written, leaving 55 to
    // succeed.
    if (i % 11 == 5) {
      // Missing files fail at once, long before the big ones finish.
      args.push_back(name);
      expected += "marklean-cli: " + name + ": No such file or directory\n";
      continue;
    }
    // Every seventh file is large, so files finish out of order.
    std::string content = "<p>" + std::string(i % 7 == 0 ? 3000000 : 10 + i, ' ') + "x</p>";
    WriteFile(Path(name), content);
    args.push_back(name);
    std::string result = Optimized(content);
    sumBefore += static_cast<int64_t>(content.size());
    sumAfter += static_cast<int64_t>(result.size());
    ++succeeded;
    // The expected lines follow input order, whatever order the files finish in.
    expected += StatsLine(name, content.size(), result.size());
  }
  Result r = Run(args);
  // Status 1 because some inputs were missing, even though the others succeeded.
  EXPECT_EQ(r.exitStatus, 1);
  // Everything before the last total line must match exactly, so reports emitted in completion
  // order would fail here.
  std::string body = r.err.substr(0, r.err.rfind("total: "));
  EXPECT_EQ(body, expected);
  // With failures, the total reads "55 of 60 files". Only the byte counts are checked, not the
  // percentage after them.
  EXPECT_NE(r.err.find("total: " + std::to_string(succeeded) + " of 60 files, " +
                       std::to_string(sumBefore) + " -> " + std::to_string(sumAfter) + " bytes"),
            std::string::npos)
      << r.err.substr(body.size());
  EXPECT_EQ(ReadFile(Path("dist/f100.html")), Optimized(ReadFile(Path("f100.html"))));
}

// ---------------------------------------------------------------------------
// The progress line: only on a terminal, and gone at the end.

TEST_F(CliTest, ProgressLineOnlyOnATerminal) {
  for (int i = 0; i < 3; ++i) WriteFile(Path("p" + std::to_string(i) + ".html"), "a   b");
  // Under Run, standard error is not a terminal, so no progress line appears.
  Result plain = Run({"-n", "p0.html", "p1.html", "p2.html"});
  EXPECT_EQ(plain.err, "");

  int master = -1;
  // forkpty makes a pseudo-terminal the child's terminal and standard streams; the parent reads
  // what the child writes through master.
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Exit codes 99 and 98 mark a failed chdir or exec, which the exit-status check then catches.
    if (chdir(dir_.c_str()) != 0) _exit(99);
    int devNull = open("/dev/null", O_RDWR);
    // Standard input and output go to /dev/null, so only standard error reaches the terminal and
    // ends up in seen.
    dup2(devNull, 0);
    dup2(devNull, 1);  // only standard error stays on the terminal
    execl(MARKLEAN_CLI, MARKLEAN_CLI, "-n", "p0.html", "p1.html", "p2.html", nullptr);
    _exit(98);
  }
  std::string seen;
  char chunk[4096];
  for (;;) {
    pollfd p{master, POLLIN, 0};
    // Reading stops after 30 seconds without data, or when read returns 0 or -1 once the child's
    // side is closed.
    if (poll(&p, 1, 30000) <= 0) break;
    ssize_t n = read(master, chunk, sizeof chunk);
    if (n <= 0) break;
    seen.append(chunk, static_cast<size_t>(n));
  }
  int wstatus = 0;
  // The child is reaped before its exit status is judged.
  waitpid(pid, &wstatus, 0);
  close(master);
  EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0);
  // Each progress update starts with a carriage return so that it overwrites the line; the last
  // one reads 3/3 files.
  EXPECT_NE(seen.find("\rmarklean-cli: 3/3 files"), std::string::npos) << seen;
  // Cleared at the end: the last thing written returns to an empty line.
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), '\r') << seen;
  std::string afterLast = seen.substr(seen.rfind("files"));
  // Past the " MB" figure after the last "files", only spaces and carriage returns may follow: the
  // line is blanked and the cursor sent back to its start.
  EXPECT_EQ(afterLast.find_first_not_of(" \r", afterLast.find(" MB") + 3), std::string::npos)
      << seen;
}

}  // namespace
}  // namespace clitest
