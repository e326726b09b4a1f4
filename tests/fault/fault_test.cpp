// What marklean-cli does when the file system works against it: full disks,
// missing permissions, odd kinds of files, links and huge sparse files. The
// rule throughout: a failure is reported with status 1 and the path, and no
// file the user had is lost or half-written.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fault/Files.h"
#include "tests/fault/Page.h"
#include "tests/optimizer/Oracle.h"
#include "tests/support/CliRunner.h"

namespace {

// Permission bits only hold for someone other than root.
void SkipWhenPermissionsDoNotApply() {
  // Root passes permission bits, so the test is marked skipped unless RunnerIsDemoted reports that
  // the CLI runs as another user.
  if (geteuid() == 0 && !RunnerIsDemoted())
    GTEST_SKIP() << "running as root without a user to demote the CLI to: permission bits "
                    "would not apply";
}

// Each test gets a fresh ScratchDir for its files.
class FaultTest : public ::testing::Test {
 protected:
  ScratchDir dir_;
};

// --- disk full -------------------------------------------------------------

class DiskFullTest : public FaultTest {
 protected:
  // Mounts a 1m tmpfs below the scratch folder, skipping with the reason where that cannot be
  // done, then writes the large page onto it; each test fills the rest of the disk itself.
  void SetUp() override {
    mountPoint_ = dir_ / "small";
    std::string why;
    if (!MountTmpfs(dir_, mountPoint_, "1m", &why)) GTEST_SKIP() << why;
    original_ = Repeat(kPage, 256 * 1024);
    target_ = mountPoint_ + "/page.html";
    WriteFile(target_, original_);
  }

  // Room for the first blocks of a result, never for all of it.
  void FillLeaving(size_t freeBytes) { ::FillLeaving(mountPoint_, freeBytes); }

  // mountPoint_ is the tmpfs, target_ the page on it and original_ the bytes it starts with,
  // compared after each failing run.
  std::string mountPoint_, target_, original_;
};

// With 16 KiB left the result cannot be written whole; the run must fail with status 1 naming the
// page, and the listing shows no temporary file stayed beside it.
TEST_F(DiskFullTest, InPlaceRunKeepsTheOriginalAndLeavesNoTemporaryFile) {
  FillLeaving(16 * 1024);
  CliResult r = RunCli({{"-i", target_}});
  EXPECT_TRUE(r.Exited(1)) << r.Describe();
  EXPECT_TRUE(Mentions(r.err, target_)) << r.err;
  EXPECT_EQ(ReadFile(target_), original_);
  EXPECT_EQ(ListDir(mountPoint_), (Names{"filler", "page.html"}));
}

TEST_F(DiskFullTest, InPlaceRunWithBackupKeepsTheOriginal) {
  FillLeaving(16 * 1024);
  CliResult r = RunCli({{"-i", "--backup", ".orig", target_}});
  EXPECT_TRUE(r.Exited(1)) << r.Describe();
  EXPECT_EQ(ReadFile(target_), original_);
  // A backup that could be made (a hard link needs no room) is whole.
  if (Exists(target_ + ".orig")) {
    EXPECT_EQ(ReadFile(target_ + ".orig"), original_);
  }
  // Only the filler, the page and its backup may be in the folder; any other name would be a
  // leftover temporary file.
  for (const std::string& name : ListDir(mountPoint_))
    EXPECT_TRUE(name == "filler" || name == "page.html" || name == "page.html.orig") << name;
}

// The input lies on the roomy scratch folder and only the output on the full disk, so the failure
// is in writing, and out.html must not be there afterwards.
TEST_F(DiskFullTest, OutputOntoTheFullDiskLeavesNothingBehind) {
  FillLeaving(16 * 1024);
  const std::string input = dir_ / "in.html";
  WriteFile(input, original_);
  const std::string output = mountPoint_ + "/out.html";
  CliResult r = RunCli({{"-o", output, input}});
  EXPECT_TRUE(r.Exited(1)) << r.Describe();
  EXPECT_TRUE(Mentions(r.err, output)) << r.err;
  EXPECT_EQ(ListDir(mountPoint_), (Names{"filler", "page.html"}));
}

// Every write to /dev/full fails with ENOSPC; the run must name the device and leave the input
// alone.
TEST_F(FaultTest, OutputToDevFullFails) {
  const std::string input = dir_ / "page.html";
  WriteFile(input, kPage);
  CliResult r = RunCli({{"-o", "/dev/full", input}});
  EXPECT_TRUE(r.Exited(1)) << r.Describe();
  EXPECT_TRUE(Mentions(r.err, "/dev/full")) << r.err;
  EXPECT_EQ(ReadFile(input), kPage);
}

// Here the result goes to standard output opened on /dev/full, so opening succeeds and the failure
// comes only on writing or flushing; status 1 and a message are still required.
TEST_F(FaultTest, StandardOutputOnDevFullFails) {
  const std::string input = dir_ / "page.html";
  WriteFile(input, kPage);
  CliRun run{{input}};
  run.stdoutFile = "/dev/full";
  CliResult r = RunCli(run);
  EXPECT_TRUE(r.Exited(1)) << r.Describe();
  EXPECT_FALSE(r.err.empty());
}

// No arguments, so the page goes in through standard input and the result out to /dev/full; only
// the status is checked.
TEST_F(FaultTest, StandardInputToDevFullFails) {
  CliRun run{{}, kPage};
  run.stdoutFile = "/dev/full";
  CliResult r = RunCli(run);
  EXPECT_TRUE(r.Exited(1)) << r.Describe();
}

// With standard output closed, writing the result must fail the run with status 1, and the input
// must stay as it was.
TEST_F(FaultTest, ClosedStandardOutputFails) {
  const std::string input = dir_ / "page.html";
  WriteFile(input, kPage);
  CliRun run{{input}};
  run.closeStdout = true;
  CliResult r = RunCli(run);
  EXPECT_TRUE(r.Exited(1)) << r.Describe();
  EXPECT_EQ(ReadFile(input), kPage);
}

// --- permissions -----------------------------------------------------------

TEST_F(FaultTest, ReadOnlyFileIsNotReplacedInPlace) {
  SkipWhenPermissionsDoNotApply();
  const std::string target = dir_ / "page.html";
  WriteFile(target, kPage, 0444);
  // In place on a 0444 file: the run is refused, and bytes, mode and listing must all stay as they
  // were, so no new file took its name.
  CliResult r = RunCli({{"-i", target}});
  EXPECT_TRUE(r.Exited(1)) << r.Describe();
  EXPECT_TRUE(Mentions(r.err, target)) << r.err;
  EXPECT_EQ(ReadFile(target), kPage);
  EXPECT_EQ(LStat(target).st_mode & 07777, 0444u);
  EXPECT_EQ(ListDir(dir_.path()), (Names{"page.html"}));
}

// The existing 0444 output holds "keep me"; it must not be replaced by a new file renamed over it,
// and no temporary may stay in the folder.
TEST_F(FaultTest, ReadOnlyFileIsNotOverwrittenAsOutput) {
  SkipWhenPermissionsDoNotApply();
  const std::string input = dir_ / "in.html";
  const std::string output = dir_ / "out.html";
  WriteFile(input, kPage);
  WriteFile(output, "keep me", 0444);
  CliResult r = RunCli({{"-o", output, input}});
  EXPECT_TRUE(r.Exited(1)) << r.Describe();
  EXPECT_EQ(ReadFile(output), "keep me");
  EXPECT_EQ(ListDir(dir_.path()), (Names{"in.html", "out.html"}));
}

TEST_F(FaultTest, ReadOnlyFolderRefusesInPlaceRun) {
  SkipWhenPermissionsDoNotApply();
  const std::string folder = dir_ / "ro";
  MakeDir(folder);
  const std::string target = folder + "/page.html";
  WriteFile(target, kPage);
  // The page is written before the folder turns read-only, as writing it needs a writable folder;
  // afterwards no temporary file can be made beside it.
  ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
  CliResult r = RunCli({{"-i", target}});
  EXPECT_TRUE(r.Exited(1)) << r.Describe();
  EXPECT_TRUE(Mentions(r.err, target)) << r.err;
  EXPECT_EQ(ReadFile(target), kPage);
  EXPECT_EQ(ListDir(folder), (Names{"page.html"}));
}

TEST_F(FaultTest, ReadOnlyFolderRefusesNewOutput) {
  SkipWhenPermissionsDoNotApply();
  const std::string input = dir_ / "in.html";
  WriteFile(input, kPage);
  const std::string folder = dir_ / "ro";
  // Made 0555 from the start, as nothing needs to go in it; the output must not appear.
  MakeDir(folder, 0555);
  CliResult r = RunCli({{"-o", folder + "/out.html", input}});
  EXPECT_TRUE(r.Exited(1)) << r.Describe();
  EXPECT_TRUE(ListDir(folder).empty());
}

TEST_F(FaultTest, MissingOutputFolderIsReportedAndNotCreated) {
  const std::string input = dir_ / "in.html";
  WriteFile(input, kPage);
  // Two missing levels: the CLI must make neither, so in.html stays the only name.
  const std::string output = dir_ / "missing/sub/out.html";
  CliResult r = RunCli({{"-o", output, input}});
  EXPECT_TRUE(r.Exited(1)) << r.Describe();
  EXPECT_TRUE(Mentions(r.err, output)) << r.err;
  EXPECT_EQ(ListDir(dir_.path()), (Names{"in.html"}));
  EXPECT_EQ(ReadFile(input), kPage);
}

TEST_F(FaultTest, UnreadableInputIsReportedAndNothingWritten) {
  SkipWhenPermissionsDoNotApply();
  const std::string input = dir_ / "secret.html";
  // Mode 0000, so neither run can open it; the -o run must not leave an empty out.html, and the
  // run to standard output must print nothing.
  WriteFile(input, kPage, 0000);
  const std::string output = dir_ / "out.html";
  CliResult r = RunCli({{"-o", output, input}});
  EXPECT_TRUE(r.Exited(1)) << r.Describe();
  EXPECT_TRUE(Mentions(r.err, input)) << r.err;
  EXPECT_FALSE(Exists(output));

  CliResult toStdout = RunCli({{input}});
  EXPECT_TRUE(toStdout.Exited(1)) << toStdout.Describe();
  EXPECT_TRUE(toStdout.out.empty());
}

TEST_F(FaultTest, MissingInputFailsAndTheOtherFilesAreStillDone) {
  const std::string good = dir_ / "good.html";
  WriteFile(good, kPage);
  const std::string missing = dir_ / "missing.html";
  // The missing file comes first: the run must still go on to optimize good.html in place, yet
  // exit with 1 for the missing one.
  CliResult r = RunCli({{"-i", missing, good}});
  EXPECT_TRUE(r.Exited(1)) << r.Describe();
  EXPECT_TRUE(Mentions(r.err, missing)) << r.err;
  EXPECT_EQ(ReadFile(good), Optimized(kPage));
  EXPECT_EQ(ListDir(dir_.path()), (Names{"good.html"}));
}

// --- things that are not regular files -------------------------------------

struct SpecialInput {
  // Shown in test names and failure messages.
  const char* name;
  // Makes the input in the scratch folder (or names a system one); returns
  // its path, or "" to skip with the reason in *why.
  std::string (*make)(const ScratchDir& dir, std::string* why);
  // True where a successful run that reads nothing passes; false where only a refusal does.
  bool mayBeRead;  // an empty read is as good as a refusal
};

// A folder named like a page, so its extension alone does not rule it out.
std::string MakeFolder(const ScratchDir& dir, std::string*) {
  MakeDir(dir / "folder.html");
  return dir / "folder.html";
}
std::string MakeFifo(const ScratchDir& dir, std::string* why) {
  const std::string p = dir / "pipe.html";
  if (mkfifo(p.c_str(), 0666) != 0) {
    *why = std::string("mkfifo: ") + strerror(errno);
    return "";
  }
  // Handed to the user the CLI may run as, so that user can open it.
  GiveToRunner(p);
  return p;
}
// System devices need nothing made.
std::string DevZero(const ScratchDir&, std::string*) {
  return "/dev/zero";
}
std::string DevNull(const ScratchDir&, std::string*) {
  return "/dev/null";
}

const SpecialInput kSpecialInputs[] = {
    {"Folder", MakeFolder, false},
    // Nobody ever writes to it: opening it for reading the plain way would
    // wait for a writer for ever.
    {"FifoWithoutWriter", MakeFifo, true},
    // Endless: reading it whole would never finish below the size limit.
    {"DevZero", DevZero, false},
    {"DevNull", DevNull, true},
};

void PrintTo(const SpecialInput& input, std::ostream* os) {
  *os << input.name;
}

class SpecialInputTest : public FaultTest, public ::testing::WithParamInterface<SpecialInput> {};

// Either outcome passes: success with an empty output for an input that may be read, or status 1
// naming the input with no output file; the 30 s timeout turns a hang into a failure.
TEST_P(SpecialInputTest, IsRefusedOrReadButNeverHangs) {
  std::string why;
  const std::string input = GetParam().make(dir_, &why);
  if (input.empty()) GTEST_SKIP() << why;
  const std::string output = dir_ / "out.html";
  CliRun run{{"-o", output, input}};
  run.timeoutSeconds = 30;
  CliResult r = RunCli(run);
  ASSERT_FALSE(r.timedOut) << "marklean-cli hung on " << input;
  if (r.Exited(0)) {
    EXPECT_TRUE(GetParam().mayBeRead) << r.Describe();
    EXPECT_EQ(ReadFile(output), "");
  } else {
    EXPECT_TRUE(r.Exited(1)) << r.Describe();
    EXPECT_TRUE(Mentions(r.err, input)) << r.err;
    EXPECT_FALSE(Exists(output));
  }
  // rfind from position 0 is a prefix test: only inputs made in the scratch folder are looked at,
  // never /dev/zero or /dev/null, and the folder or FIFO must keep its kind.
  if (input.rfind(dir_.path(), 0) == 0) {
    // The input itself is still what it was.
    struct stat st = LStat(input);
    EXPECT_TRUE(S_ISDIR(st.st_mode) || S_ISFIFO(st.st_mode));
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, SpecialInputTest, ::testing::ValuesIn(kSpecialInputs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FaultTest, DeviceAsOutputIsWrittenThroughNotReplaced) {
  const std::string device = dir_ / "null";
  // Making a character device needs privilege; where mknod fails the test is skipped with the
  // error.
  if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
    GTEST_SKIP() << "cannot make a device node here (" << strerror(errno) << ")";
  // The umask may have cleared bits at mknod; chmod sets them as asked.
  ASSERT_EQ(chmod(device.c_str(), 0666), 0);
  const std::string input = dir_ / "in.html";
  WriteFile(input, kPage);
  CliResult r = RunCli({{"-o", device, input}});
  EXPECT_TRUE(r.Exited(0)) << r.Describe();
  // Still a character device, and the listing holds no temporary file: the result went through the
  // device rather than replacing it.
  EXPECT_TRUE(S_ISCHR(LStat(device).st_mode));
  EXPECT_EQ(ListDir(dir_.path()), (Names{"in.html", "null"}));
}

// /dev/null as output must be opened and written, not replaced; lstat confirms it is still a
// character device.
TEST_F(FaultTest, DevNullAsOutputStaysTheDevice) {
  const std::string input = dir_ / "in.html";
  WriteFile(input, kPage);
  CliResult r = RunCli({{"-o", "/dev/null", input}});
  EXPECT_TRUE(r.Exited(0)) << r.Describe();
  EXPECT_TRUE(S_ISCHR(LStat("/dev/null").st_mode));
}

// --- links and permission bits ----------------------------------------------

TEST_F(FaultTest, SymbolicLinkSurvivesAndItsFileGetsTheResult) {
  const std::string real = dir_ / "real.html";
  const std::string link = dir_ / "link.html";
  WriteFile(real, kPage);
  // The link is relative, so it resolves to real.html inside the scratch folder.
  ASSERT_EQ(symlink("real.html", link.c_str()), 0);
  GiveToRunner(link);
  CliResult r = RunCli({{"-i", link}});
  EXPECT_TRUE(r.Exited(0)) << r.Describe();
  ASSERT_TRUE(S_ISLNK(LStat(link).st_mode));
  // readlink adds no terminating NUL; the zeroed buffer and reading at most 255 bytes leave one in
  // place for EXPECT_STREQ.
  char target[256] = {};
  ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "real.html");
  EXPECT_EQ(ReadFile(real), Optimized(kPage));
  // Just the two names: the link stays a link and no temporary file is left.
  EXPECT_EQ(ListDir(dir_.path()), (Names{"link.html", "real.html"}));
}

// The link in a/ points up and into b/; the result must land on b/real.html through it, the backup
// is named after the link, and b/ holds nothing but the real file afterwards.
TEST_F(FaultTest, SymbolicLinkIntoAnotherFolderReplacesTheFileThere) {
  MakeDir(dir_ / "a");
  MakeDir(dir_ / "b");
  const std::string real = dir_ / "b/real.html";
  const std::string link = dir_ / "a/link.html";
  WriteFile(real, kPage);
  ASSERT_EQ(symlink("../b/real.html", link.c_str()), 0);
  GiveToRunner(link);
  CliResult r = RunCli({{"-i", "--backup", ".orig", link}});
  EXPECT_TRUE(r.Exited(0)) << r.Describe();
  ASSERT_TRUE(S_ISLNK(LStat(link).st_mode));
  EXPECT_EQ(ReadFile(real), Optimized(kPage));
  EXPECT_EQ(ReadFile(link + ".orig"), kPage);
  EXPECT_EQ(ListDir(dir_ / "b"), (Names{"real.html"}));
}

class PermissionBitsTest : public FaultTest, public ::testing::WithParamInterface<mode_t> {};

// A umask of 077 would take group and other bits off any newly made file, so a kept mode shows the
// CLI takes it from the original.
TEST_P(PermissionBitsTest, InPlaceRunKeepsThemWhateverTheUmask) {
  const std::string target = dir_ / "page.html";
  WriteFile(target, kPage, GetParam());
  CliRun run{{"-i", target}};
  run.umask = 077;
  CliResult r = RunCli(run);
  EXPECT_TRUE(r.Exited(0)) << r.Describe();
  EXPECT_EQ(LStat(target).st_mode & 07777, GetParam());
  EXPECT_EQ(ReadFile(target), Optimized(kPage));
}

// The same for an existing -o target, whose mode must survive its new content.
TEST_P(PermissionBitsTest, ExistingOutputKeepsThem) {
  const std::string input = dir_ / "in.html";
  const std::string output = dir_ / "out.html";
  WriteFile(input, kPage);
  WriteFile(output, "old", GetParam());
  CliRun run{{"-o", output, input}};
  run.umask = 077;
  CliResult r = RunCli(run);
  EXPECT_TRUE(r.Exited(0)) << r.Describe();
  EXPECT_EQ(LStat(output).st_mode & 07777, GetParam());
  EXPECT_EQ(ReadFile(output), Optimized(kPage));
}

// Names come out as Mode0600, Mode0640 and so on: %04o prints the mode in octal with four digits,
// well inside the 16-byte buffer.
INSTANTIATE_TEST_SUITE_P(Modes, PermissionBitsTest,
                         ::testing::Values(0600, 0640, 0664, 0604, 0755, 0644),
                         [](const auto& info) {
                           char name[16];
                           snprintf(name, sizeof name, "Mode%04o", info.param);
                           return std::string(name);
                         });

// --- interrupted runs ---------------------------------------------------------

// Ctrl-C, a closed terminal or a service manager stopping a batch: the
// target must be old or new but whole, and the hidden temporary file that
// was being written must not stay behind in the user's folder.
class InterruptedRunTest : public FaultTest, public ::testing::WithParamInterface<int> {};

TEST_P(InterruptedRunTest, LeavesTheFileWholeAndNoTemporaryFile) {
  // The test expects the plain text to come through unchanged, so the only change is the double
  // space inside <b> and the result is known without the oracle.
  const std::string plain = Repeat("Lorem ipsum dolor sit amet, ", 32u << 20);
  const std::string original = "<b>  x</b>" + plain;
  const std::string optimized = "<b> x</b>" + plain;
  const std::string target = dir_ / "page.html";
  WriteFile(target, original);
  // sent makes sure the signal goes once, from whichever hook comes first.
  bool sent = false;
  int calls = 0;
  CliRun run{{"-i", target}};
  // When a named temporary file shows, or, where the result is written to
  // an unnamed file first, part-way through the run; at the latest as the
  // result is about to take the file's place.
  run.whileRunning = [&](pid_t pid) {
    // whileRunning is called again and again as the run goes on; the signal goes at the 60th call
    // at the latest, or as soon as the folder holds more than page.html.
    if (!sent && (++calls >= 60 || ListDir(dir_.path()).size() > 1)) {
      kill(pid, GetParam());
      sent = true;
    }
  };
  // The runner stops the CLI at the point named "commit"; whenStopped sends the signal there if it
  // has not gone yet.
  run.stopAt = "commit";
  run.whenStopped = [&](pid_t pid) {
    if (!sent) kill(pid, GetParam());
    sent = true;
  };
  CliResult r = RunCli(run);
  ASSERT_FALSE(r.timedOut);
  // A run that ended before the signal, or was not ended by one, says nothing about interruption,
  // so the test is skipped.
  if (!sent || r.signal == 0) GTEST_SKIP() << "the run ended before the signal came";
  const std::string now = ReadFile(target);
  // Old or new, but whole: never cut short or mixed.
  EXPECT_TRUE(now == original || now == optimized) << "the target was cut to " << now.size();
  EXPECT_EQ(ListDir(dir_.path()), (Names{"page.html"})) << r.Describe();
}

// sigabbrev_np gives the name without "SIG", so the instances are named INT, TERM and HUP.
INSTANTIATE_TEST_SUITE_P(Signals, InterruptedRunTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// --- sizes the component cannot hold ---------------------------------------

class SparseFileTest : public FaultTest, public ::testing::WithParamInterface<off_t> {};

// truncate grows the 12-byte file to the parameter's size without writing the bytes, so the file
// is huge but costs almost no disk.
TEST_P(SparseFileTest, IsRefusedAtOnceWithTheLimitNamed) {
  const std::string input = dir_ / "huge.html";
  WriteFile(input, "<p>  x  </p>");
  ASSERT_EQ(truncate(input.c_str(), GetParam()), 0);
  const std::string output = dir_ / "out.html";
  // Reading 2 GiB would take far longer than this; refusing takes no time.
  CliRun run{{"-o", output, input}};
  run.timeoutSeconds = 20;
  CliResult r = RunCli(run);
  EXPECT_TRUE(r.Exited(1)) << r.Describe();
  EXPECT_TRUE(Mentions(r.err, input)) << r.err;
  // The message must name the limit, either as the number of bytes or as "2 GiB".
  EXPECT_TRUE(Mentions(r.err, "2147483647") || Mentions(r.err, "2 GiB")) << r.err;
  EXPECT_FALSE(Exists(output));

  // The same run object, timeout kept, now in place: it must fail too, leave the size as set and
  // leave no temporary beside the file.
  run.args = {"-i", input};
  r = RunCli(run);
  EXPECT_TRUE(r.Exited(1)) << r.Describe();
  EXPECT_EQ(LStat(input).st_size, GetParam());
  EXPECT_EQ(ListDir(dir_.path()), (Names{"huge.html"}));
}

// 2 GiB exactly; 3 GiB; and 4 GiB + 12, whose size cut to 32 bits would
// pass for 12 bytes.
INSTANTIATE_TEST_SUITE_P(Sizes, SparseFileTest,
                         ::testing::Values(off_t{1} << 31, off_t{3} << 30, (off_t{1} << 32) + 12),
                         [](const auto& info) { return "Bytes" + std::to_string(info.param); });

}  // namespace
