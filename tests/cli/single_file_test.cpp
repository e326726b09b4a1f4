// marklean-cli on one file at a time: where the result goes (standard
// output, -o, -i with and without a backup), and files that fail.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/CliTest.h"

namespace clitest {
namespace {

// ---------------------------------------------------------------------------
// Where the result goes.

TEST_F(CliTest, StandardInputToStandardOutput) {
  // The loop runs twice: once with no arguments and once with a lone "-". Both runs must read
  // standard input and write only to standard output.
  for (std::vector<std::string> args : {std::vector<std::string>{}, {"-"}}) {
    Result r = RunWithInput(args, kPage);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.out, Optimized(kPage));
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(CliTest, OneFileGoesToStandardOutput) {
  WriteFile(Path("page.html"), kPage);
  Result r = Run({"page.html"});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.out, Optimized(kPage));
  // The input keeps its bytes. The folder check on the next line shows that a plain run creates
  // nothing beside it.
  EXPECT_EQ(ReadFile(Path("page.html")), kPage);
  EXPECT_EQ(Names(dir_), (std::set<std::string>{"page.html"}));
}

TEST_F(CliTest, EmptyInputGivesEmptyOutput) {
  Result fromPipe = RunWithInput({}, "");
  EXPECT_EQ(fromPipe.exitStatus, 0);
  EXPECT_EQ(fromPipe.out, "");
  EXPECT_EQ(fromPipe.err, "");

  WriteFile(Path("empty.html"), "");
  // out.html starts out holding "old". The later checks therefore prove that an empty result still
  // replaces it, rather than skipping the write or leaving the old bytes.
  WriteFile(Path("out.html"), "old");
  Result toFile = Run({"-o", "out.html", "empty.html"});
  EXPECT_EQ(toFile.exitStatus, 0);
  EXPECT_EQ(toFile.err, "");
  EXPECT_TRUE(fs::exists(Path("out.html")));
  EXPECT_EQ(ReadFile(Path("out.html")), "");
}

TEST_F(CliTest, OutputWritesThePathGiven) {
  WriteFile(Path("page.html"), kPage);
  // This uses the long spelling "--output". The next test uses the value joined to the short flag,
  // "-oout.html".
  Result r = Run({"--output", "out.html", "page.html"});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ReadFile(Path("out.html")), Optimized(kPage));
  EXPECT_EQ(ReadFile(Path("page.html")), kPage);
  // No temporary file is left beside it.
  EXPECT_EQ(Names(dir_), (std::set<std::string>{"out.html", "page.html"}));
}

TEST_F(CliTest, OutputReplacesAnExistingFileAndKeepsItsPermissions) {
  WriteFile(Path("page.html"), kPage);
  // The old file is 5000 bytes, far longer than the result. A write that did not truncate would
  // leave trailing 'x' bytes, and the content check would catch them.
  WriteFile(Path("out.html"), std::string(5000, 'x'));
  // Mode 0640 differs from a usual default. Matching st_mode & 07777 afterwards therefore shows
  // the permissions were carried over to the new file.
  ASSERT_EQ(chmod(Path("out.html").c_str(), 0640), 0);
  Result r = Run({"-oout.html", "page.html"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(ReadFile(Path("out.html")), Optimized(kPage));
  struct stat st;
  ASSERT_EQ(stat(Path("out.html").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(CliTest, OutputDashIsStandardOutput) {
  WriteFile(Path("page.html"), kPage);
  // After -o, "-" names standard output, not a file called "-".
  Result r = Run({"-o", "-", "page.html"});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.out, Optimized(kPage));
}

TEST_F(CliTest, OutputToTheInputItselfReplacesIt) {
  WriteFile(Path("page.html"), kPage);
  // The input and the output are the same path. The whole input has to be read before the file is
  // replaced, or the result would be built from a half-written file.
  Result r = Run({"-o", "page.html", "page.html"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(ReadFile(Path("page.html")), Optimized(kPage));
}

TEST_F(CliTest, OutputToDevNullLeavesTheDevice) {
  WriteFile(Path("page.html"), kPage);
  Result r = Run({"-o", "/dev/null", "page.html"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  struct stat st;
  // The output is a character device. The S_ISCHR check proves it was written through rather than
  // replaced by a regular file.
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST_F(CliTest, InPlaceReplacesEachFile) {
  WriteFile(Path("a.html"), kPage);
  // The second file has a different extension, .htm, and must be handled the same way.
  WriteFile(Path("b.htm"), "<em>b</em>   x");
  // An unusual mode, 0604, makes the permission check below meaningful.
  ASSERT_EQ(chmod(Path("a.html").c_str(), 0604), 0);
  Result r = Run({"-i", "a.html", "b.htm"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ReadFile(Path("a.html")), Optimized(kPage));
  EXPECT_EQ(ReadFile(Path("b.htm")), Optimized("<em>b</em>   x"));
  struct stat st;
  ASSERT_EQ(stat(Path("a.html").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  // Only the two inputs remain: no temporary file and no backup, since no --backup was given.
  EXPECT_EQ(Names(dir_), (std::set<std::string>{"a.html", "b.htm"}));
}

TEST_F(CliTest, InPlaceWorksForTheLongestFileName) {
  // The temporary name beside it must still fit the file system's limit.
  const std::string name = std::string(250, 'a') + ".html";
  // The name is 250 + 5 = 255 bytes long. The final set check shows the run leaves nothing under
  // any other name.
  WriteFile(Path(name), kPage);
  Result r = Run({"-i", name});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(ReadFile(Path(name)), Optimized(kPage));
  EXPECT_EQ(Names(dir_), (std::set<std::string>{name}));
}

TEST_F(CliTest, InPlaceWithBackupKeepsTheOriginal) {
  WriteFile(Path("page.html"), kPage);
  Result r = Run({"-i", "--backup", ".orig", "page.html"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(ReadFile(Path("page.html")), Optimized(kPage));
  EXPECT_EQ(ReadFile(Path("page.html.orig")), kPage);
  EXPECT_EQ(Names(dir_), (std::set<std::string>{"page.html", "page.html.orig"}));

  // A second run keeps the first backup, which holds other bytes, and
  // backs up what the file held before it under the next free number.
  WriteFile(Path("page.html"), "<strong>again</strong>");
  // This is the "--backup=.orig" spelling. page.html.orig already exists with different bytes, so
  // the new backup must go to "page.html.orig.~1~".
  r = Run({"-i", "--backup=.orig", "page.html"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(ReadFile(Path("page.html")), "<b>again</b>");
  EXPECT_EQ(ReadFile(Path("page.html.orig")), kPage);
  EXPECT_EQ(ReadFile(Path("page.html.orig.~1~")), "<strong>again</strong>");
}

TEST_F(CliTest, InPlaceThroughASymbolicLinkKeepsTheLink) {
  WriteFile(Path("real.html"), kPage);
  ASSERT_EQ(symlink("real.html", Path("link.html").c_str()), 0);
  // The suffix is "~", so the backup is expected as "link.html~", named after the link and not
  // after its target.
  Result r = Run({"-i", "--backup", "~", "link.html"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  struct stat st;
  // lstat does not follow the link. This checks that link.html itself is still a symbolic link
  // after the in-place write.
  ASSERT_EQ(lstat(Path("link.html").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadFile(Path("real.html")), Optimized(kPage));
  EXPECT_EQ(ReadFile(Path("link.html~")), kPage);
}

TEST_F(CliTest, BackupOfAFileOnAnotherFileSystemIsACopy) {
  // No hard link can reach across file systems: the backup is copied.
  struct stat here, shm;
  // The test is skipped when either stat fails or /dev/shm shares a device number with the test
  // folder. In both cases no cross-file-system case can be set up.
  if (stat(dir_.c_str(), &here) != 0 || stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev) {
    GTEST_SKIP() << "needs /dev/shm on a file system of its own";
  }
  std::string pattern = "/dev/shm/marklean-cli-test-XXXXXX";
  // mkdtemp replaces the XXXXXX in the string's own buffer. Afterwards pattern holds the created
  // folder's path.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path real = fs::path(pattern) / "real.html";
  WriteFile(real, kPage);
  ASSERT_EQ(chmod(real.c_str(), 0640), 0);
  // The link holds an absolute target in the other file system, while its name lives in the test
  // folder.
  ASSERT_EQ(symlink(real.c_str(), Path("link.html").c_str()), 0);
  Result r = Run({"-i", "--backup", ".orig", "link.html"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(ReadFile(real), Optimized(kPage));
  EXPECT_EQ(ReadFile(Path("link.html.orig")), kPage);
  struct stat st;
  ASSERT_EQ(lstat(Path("link.html.orig").c_str(), &st), 0);
  // The backup must be a regular file holding the target's bytes and its 0640 mode, not a copy of
  // the link.
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Names(dir_), (std::set<std::string>{"link.html", "link.html.orig"}));
  fs::remove_all(pattern);
}

TEST_F(CliTest, InPlaceDoesAFileNamedTwiceOnce) {
  WriteFile(Path("page.html"), kPage);
  ASSERT_EQ(symlink("page.html", Path("alias.html").c_str()), 0);
  // page.html is named twice, and alias.html is a link to it. All three refer to one file, so it
  // must be processed once.
  Result r = Run({"-i", "--stats", "--backup", ".orig", "page.html", "alias.html", "page.html"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  // Only one stats line appears, under the first name given. The numbers are 123 -> 92 bytes: 31 /
  // 123 is about 25.2%, printed as 25%.
  EXPECT_EQ(r.err, "page.html: 123 -> 92 bytes, saved 25%\n");
  EXPECT_EQ(ReadFile(Path("page.html")), Optimized(kPage));
  // The backup holds the original. A second pass would have backed up the already optimized bytes
  // instead.
  EXPECT_EQ(ReadFile(Path("page.html.orig")), kPage);
}

// ---------------------------------------------------------------------------
// Files that fail: status 1, one line each, the others still done.

TEST_F(CliTest, MissingFileIsReportedAndTheOthersAreDone) {
  WriteFile(Path("a.html"), "a   a");
  WriteFile(Path("c.html"), "c   c");
  // Each input is 5 bytes and becomes 3 bytes: 2 / 5 saved is 40%. The total counts only the 2
  // files done: 10 -> 6 bytes, also 40%.
  Result r = Run({"-i", "--stats", "a.html", "missing.html", "c.html"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.err,
            "a.html: 5 -> 3 bytes, saved 40%\n"
            "marklean-cli: missing.html: No such file or directory\n"
            "c.html: 5 -> 3 bytes, saved 40%\n"
            "total: 2 of 3 files, 10 -> 6 bytes, saved 40%\n");
  EXPECT_EQ(ReadFile(Path("a.html")), "a a");
  EXPECT_EQ(ReadFile(Path("c.html")), "c c");
  EXPECT_EQ(Names(dir_), (std::set<std::string>{"a.html", "c.html"}));
}

// name selects how the test body builds the input, and it also names the test case. reason is the
// text expected after "marklean-cli: input: ".
struct BadInputCase {
  const char* name;
  const char* reason;
};

// This lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const BadInputCase& c, std::ostream* os) {
  *os << c.name;
}

class BadInputTest : public CliTest, public ::testing::WithParamInterface<BadInputCase> {};

// Each bad input is made in the test body by name; nothing is written for
// it, and the run neither hangs nor reads what it must not.
TEST_P(BadInputTest, IsRefusedWithTheReasonAndNothingWritten) {
  // The branches below build the input from the case name. A name matched by no branch would leave
  // no input at all.
  const std::string name = GetParam().name;
  fs::path input = Path("input");
  if (name == "Folder") {
    fs::create_directory(input);
  } else if (name == "Fifo") {
    ASSERT_EQ(mkfifo(input.c_str(), 0600), 0);
  } else if (name == "TwoGiB" || name == "FourGiB") {
    WriteFile(input, "");
    // 1 << 31 is 2147483648, one byte over the 2147483647 limit. 1 << 32 is 4294967296, whose low
    // 32 bits are zero. truncate makes each size without the test writing the bytes.
    ASSERT_EQ(truncate(input.c_str(), name == "TwoGiB" ? off_t{1} << 31 : off_t{1} << 32), 0);
  } else if (name == "Unreadable") {
    // root is not stopped by mode 0, so the case could not fail as expected.
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    WriteFile(input, kPage);
    ASSERT_EQ(chmod(input.c_str(), 0), 0);
  } else if (name == "DanglingLink") {
    ASSERT_EQ(symlink("nowhere.html", input.c_str()), 0);
  }
  // This snapshot is taken after the input exists. Each of the three runs must leave the folder
  // exactly as it was.
  auto before = Names(dir_);
  // The same input is tried three ways: with -o, to standard output and with -i. The message is
  // the same in every mode.
  for (std::vector<std::string> args :
       {std::vector<std::string>{"-o", "out.html", "input"}, {"input"}, {"-i", "input"}}) {
    Result r = Run(args);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.err, "marklean-cli: input: " + std::string(GetParam().reason) + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Names(dir_), before);
  }
}

// The reasons for Folder, Unreadable and DanglingLink are system error texts. The Fifo and size
// reasons are the tool's own wording.
const BadInputCase kBadInputs[] = {
    {"Folder", "Is a directory"},
    {"Fifo", "not a regular file"},
    {"TwoGiB", "too large (2147483648 bytes): the limit is 2147483647 bytes (2 GiB - 1)"},
    {"FourGiB", "too large (4294967296 bytes): the limit is 2147483647 bytes (2 GiB - 1)"},
    {"Unreadable", "Permission denied"},
    {"DanglingLink", "No such file or directory"},
};

// The generator makes each case's test name its name field.
INSTANTIATE_TEST_SUITE_P(Cases, BadInputTest, ::testing::ValuesIn(kBadInputs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliTest, DeviceInputIsRefused) {
  // /dev/zero yields bytes forever. Refusing anything that is not a regular file keeps the run
  // from reading without end.
  Result r = Run({"/dev/zero"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.err, "marklean-cli: /dev/zero: not a regular file\n");
}

TEST_F(CliTest, OutputIntoAMissingFolderFailsAndLeavesNothing) {
  WriteFile(Path("page.html"), kPage);
  Result r = Run({"-o", "no/such/out.html", "page.html"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.err,
            "marklean-cli: page.html: cannot write no/such/out.html: No such file or directory\n");
  // The failed write leaves no partial or temporary file behind.
  EXPECT_EQ(Names(dir_), (std::set<std::string>{"page.html"}));
}

TEST_F(CliTest, FullDeviceAsOutputFails) {
  WriteFile(Path("page.html"), kPage);
  Result r = Run({"-o", "/dev/full", "page.html"});
  EXPECT_EQ(r.exitStatus, 1);
  // Writes to /dev/full fail with "No space left on device". The message names the input first,
  // then the output path.
  EXPECT_EQ(r.err, "marklean-cli: page.html: cannot write /dev/full: No space left on device\n");
}

TEST_F(CliTest, InterruptedRunLeavesNoTemporaryFiles) {
  std::string big;
  while (big.size() < (24u << 20)) big += "<td>  cell   </td>\r\n";
  // The expected result is computed before the run, to compare with whatever the file holds
  // afterwards.
  const std::string optimized = Optimized(big);
  WriteFile(Path("page.html"), big);
  // Ctrl-C while the result is being written beside the file.
  bool sawTemporary = false;
  const auto start = std::chrono::steady_clock::now();
  // When a named temporary file shows, or, where the result is written to
  // an unnamed file first, part-way through the run.
  auto writing = [&] {
    for (const auto& e : fs::directory_iterator(dir_)) {
      // A temporary file is recognised by a name starting with ".page.html." beside the input.
      if (e.path().filename().string().starts_with(".page.html.")) sawTemporary = true;
    }
    // This becomes true once a temporary has been seen, or once 60 ms have passed since start.
    return sawTemporary || std::chrono::steady_clock::now() - start > std::chrono::milliseconds(60);
  };
  Result r = Run({"-i", "page.html"}, nullptr, writing);
  // A run that ended before the signal proves nothing either way, so the test is skipped.
  if (r.signal == 0) GTEST_SKIP() << "the run was over before the interruption";
  EXPECT_EQ(r.signal, SIGINT) << r.exitStatus << " " << r.err;
  const std::string now = ReadFile(Path("page.html"));
  // The file must hold either all of the old bytes or all of the new ones, never a mix.
  EXPECT_TRUE(now == big || now == optimized);
  EXPECT_EQ(Names(dir_), (std::set<std::string>{"page.html"}));
}

}  // namespace
}  // namespace clitest
