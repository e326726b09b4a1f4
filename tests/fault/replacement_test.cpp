// marklean-cli replacing a user's files while the world moves: descriptors
// named but never given, another program saving at the worst moment, a
// signal half-way through a write-back, earlier backups, folders with a
// default ACL, read-only results and dry runs. Most cases freeze the child at
// a chosen step of its file work (platform/TestHooks.h), act, and let it go.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fault/Files.h"
#include "tests/fault/Page.h"
#include "tests/support/CliRunner.h"

namespace {

class ReplacementTest : public ::testing::Test {
 protected:
  ScratchDir dir_;
};

// --- a name of a descriptor the caller never opened ------------------------------

TEST_F(ReplacementTest, OutputNamingADescriptorThatWasNotOpenIsABadDescriptor) {
  const std::string input = dir_ / "page.html";
  // The child gets 0, 1 and 2 only: 3 and 7 are closed when it starts.
  for (const std::vector<std::string>& args : {
           std::vector<std::string>{"-o", "/dev/fd/3", input},
           std::vector<std::string>{"-o", "/proc/self/fd/3", input},
           std::vector<std::string>{"-o", "/proc/thread-self/fd/3", input},
           std::vector<std::string>{"-o", "/dev/fd/7", input},
           std::vector<std::string>{"-n", "-o", "/dev/fd/3", input},
       }) {
    SCOPED_TRACE(args[args.size() - 2]);
    WriteFile(input, kPage);
    CliResult r = RunCli({args});
    EXPECT_TRUE(r.Exited(1)) << r.Describe();
    EXPECT_TRUE(Mentions(r.err, "Bad file descriptor")) << r.err;
    EXPECT_EQ(ReadFile(input), kPage);
    EXPECT_EQ(ListDir(dir_.path()), (Names{"page.html"}));
  }
}

// --- another program's change, caught wherever it lands ----------------------------

struct RivalCase {
  const char* name;
  const char* step;  // where the run is frozen while the other program acts
  enum class How { kSameSizeTimeKept, kSavedByRename, kAppended } how;
  const char* without = "";  // a file system feature the run does without
};

class RivalChangeTest : public ReplacementTest, public ::testing::WithParamInterface<RivalCase> {};

// The other program's version survives, the run says why it did not
// replace the file, and no backup is left as a second name of the file.
TEST_P(RivalChangeTest, TheOtherProgramsVersionStays) {
  const std::string page = dir_ / "page.html";
  const std::string original = "<p>mine   mine   mine</p>";
  WriteFile(page, original);
  std::string theirs;
  CliRun run{{"-i", "--backup", ".orig", page}};
  run.stopAt = GetParam().step;
  run.without = GetParam().without;
  run.whenStopped = [&](pid_t) {
    switch (GetParam().how) {
      case RivalCase::How::kSameSizeTimeKept: {
        // rsync --inplace -t: same size, bytes changed, time put back.
        struct stat before = LStat(page);
        theirs = original;
        theirs.replace(3, 4, "ours");
        int fd = open(page.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, theirs.data(), theirs.size(), 0), ssize_t(theirs.size()));
        close(fd);
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(utimensat(AT_FDCWD, page.c_str(), times, 0), 0);
        break;
      }
      case RivalCase::How::kSavedByRename:
        theirs = "<p>an editor's save</p>";
        WriteFile(dir_ / "saved.tmp", theirs);
        ASSERT_EQ(rename((dir_ / "saved.tmp").c_str(), page.c_str()), 0);
        break;
      case RivalCase::How::kAppended: {
        theirs = original + "<p>appended</p>";
        int fd = open(page.c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, "<p>appended</p>", 15), 15);
        close(fd);
        break;
      }
    }
  };
  CliResult r = RunCli(run);
  EXPECT_TRUE(r.stopped) << r.Describe();
  EXPECT_TRUE(r.Exited(1)) << r.Describe();
  EXPECT_TRUE(Mentions(r.err, "changed while being optimized")) << r.err;
  EXPECT_EQ(ReadFile(page), theirs);
  EXPECT_EQ(ListDir(dir_.path()), (Names{"page.html"}));
}

INSTANTIATE_TEST_SUITE_P(
    Rivals, RivalChangeTest,
    ::testing::Values(
        RivalCase{"SameSizeTimeKeptDuringTheRead", "opened", RivalCase::How::kSameSizeTimeKept},
        RivalCase{"SameSizeTimeKeptAfterTheRead", "read", RivalCase::How::kSameSizeTimeKept},
        RivalCase{"SavedByRenameAfterTheRead", "read", RivalCase::How::kSavedByRename},
        RivalCase{"SavedByRenameAtTheLastMoment", "commit", RivalCase::How::kSavedByRename},
        RivalCase{"AppendedAtTheLastMoment", "commit", RivalCase::How::kAppended},
        // Where names cannot be exchanged, the file is looked at once more
        // after the backup is linked, and the link goes again.
        RivalCase{"SavedByRenameAtTheLastMomentWithoutExchange", "commit",
                  RivalCase::How::kSavedByRename, "exchange"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReplacementTest, WithoutExchangeTheOriginalStillBecomesTheBackup) {
  const std::string page = dir_ / "page.html";
  WriteFile(page, kPage);
  WriteFile(page + ".orig", "an earlier backup");
  CliRun run{{"-i", "--stats", "--backup", ".orig", page}};
  run.without = "exchange";
  CliResult r = RunCli(run);
  EXPECT_TRUE(r.Exited(0)) << r.Describe();
  EXPECT_EQ(ReadFile(page), Optimized(kPage));
  EXPECT_EQ(ReadFile(page + ".orig"), "an earlier backup");
  EXPECT_EQ(ReadFile(page + ".orig.~1~"), kPage);
  EXPECT_TRUE(Mentions(r.err, "backup kept as " + page + ".orig.~1~")) << r.err;
  EXPECT_EQ(LStat(page + ".orig.~1~").st_nlink, 1u);
  EXPECT_EQ(ListDir(dir_.path()), (Names{"page.html", "page.html.orig", "page.html.orig.~1~"}));
}

// --- a signal during the write-back of a linked file ----------------------------------

struct WriteBackSignalCase {
  int signal;
  int jobs;
};

class WriteBackSignalTest : public ReplacementTest,
                            public ::testing::WithParamInterface<WriteBackSignalCase> {};

TEST_P(WriteBackSignalTest, WaitsUntilTheFileIsWholeAndLeavesNoCopy) {
  // A long original and a much shorter result: a write-back cut short shows
  // as the result followed by the original's tail.
  const std::string original = "<p>" + Repeat("a     b ", 1 << 17) + "</p>";
  const std::string result = Optimized(original);
  Names expected;
  std::vector<std::string> args{"-i", "-j", std::to_string(GetParam().jobs)};
  for (const char* name : {"a.html", "b.html"}) {
    WriteFile(dir_ / name, original);
    ASSERT_EQ(link((dir_ / name).c_str(), (dir_ / (std::string(name) + ".link")).c_str()), 0);
    expected.push_back(name);
    expected.push_back(std::string(name) + ".link");
    args.push_back(dir_ / name);
  }
  CliRun run{args};
  run.stopAt = "write-back";
  run.whenStopped = [&](pid_t pid) { kill(pid, GetParam().signal); };
  CliResult r = RunCli(run);
  EXPECT_TRUE(r.stopped) << r.Describe();
  EXPECT_EQ(r.signal, GetParam().signal) << r.Describe();
  for (const std::string& name : expected) {
    const std::string now = ReadFile(dir_ / name);
    EXPECT_TRUE(now == original || now == result) << name << ": " << now.size() << " bytes";
  }
  // The file being written back when the signal came was finished.
  EXPECT_TRUE(ReadFile(dir_ / "a.html") == result || ReadFile(dir_ / "b.html") == result);
  EXPECT_EQ(ListDir(dir_.path()), expected);
}

INSTANTIATE_TEST_SUITE_P(Signals, WriteBackSignalTest,
                         ::testing::Values(WriteBackSignalCase{SIGTERM, 1},
                                           WriteBackSignalCase{SIGINT, 2},
                                           WriteBackSignalCase{SIGHUP, 2}),
                         [](const auto& info) {
                           return std::string(sigabbrev_np(info.param.signal)) + "Jobs" +
                                  std::to_string(info.param.jobs);
                         });

// A write-back that runs out of room half-way (here: into the holes of a
// sparse file on a full disk) cannot be undone; the complete result must
// then be findable under a name that says what it is.
TEST_F(ReplacementTest, WriteBackThatCannotFinishNamesTheCompleteCopy) {
  const std::string disk = dir_ / "disk";
  std::string why;
  if (!MountTmpfs(dir_, disk, "1m", &why)) GTEST_SKIP() << why;
  const std::string page = disk + "/page.html";
  WriteFile(page, "<b>  x</b>");
  ASSERT_EQ(truncate(page.c_str(), 600 * 1024), 0);
  ASSERT_EQ(link(page.c_str(), (disk + "/page.link").c_str()), 0);
  const std::string original = ReadFile(page);
  CliResult r = RunCli({{"-i", page}});
  EXPECT_TRUE(r.Exited(1)) << r.Describe();
  EXPECT_TRUE(Mentions(r.err, "No space left on device")) << r.err;
  const std::string kept = "the complete result is kept in " + disk + "/.page.html.marklean-";
  ASSERT_TRUE(Mentions(r.err, kept)) << r.err;
  const size_t at = r.err.find(kept) + kept.size() - (disk + "/.page.html.marklean-").size();
  const std::string copy = r.err.substr(at, r.err.find('\n', at) - at);
  EXPECT_EQ(copy.size(), (disk + "/.page.html.marklean-").size() + 6) << copy;
  EXPECT_EQ(ReadFile(copy), Optimized(original));
  EXPECT_EQ(ListDir(disk).size(), 3u) << ::testing::PrintToString(ListDir(disk));
}

// --- earlier backups ----------------------------------------------------------------

TEST_F(ReplacementTest, AnEarlierBackupOfOtherBytesIsKeptAndTheNewOneIsNumbered) {
  const std::string page = dir_ / "page.html";
  const std::string backup = page + ".orig";
  struct Round {
    std::string content;  // what the file holds before the run
    std::string keptAs;   // the backup the run makes; "" for none
  };
  const Round rounds[] = {
      {kPage, backup},
      // Unchanged by the run: no backup at all.
      {Optimized(kPage), ""},
      // The user's new version: the first backup holds other bytes.
      {"<p>second   version</p>", backup + ".~1~"},
      {"<p>third   version</p>", backup + ".~2~"},
      // A plain backup of the very bytes the file holds is simply renewed.
      {"<p>first   version</p>", backup},
  };
  for (const Round& round : rounds) {
    SCOPED_TRACE(round.content);
    WriteFile(page, round.content);
    if (round.content == "<p>first   version</p>") WriteFile(backup, round.content);
    std::vector<Names::value_type> before = ListDir(dir_.path());
    CliResult r = RunCli({{"-i", "--stats", "--backup", ".orig", page}});
    EXPECT_TRUE(r.Exited(0)) << r.Describe();
    EXPECT_EQ(ReadFile(page), Optimized(round.content));
    if (round.keptAs.empty()) {
      EXPECT_EQ(ListDir(dir_.path()), before);
      continue;
    }
    EXPECT_EQ(ReadFile(round.keptAs), round.content);
    // --stats says where a backup went when it is not the plain name.
    EXPECT_EQ(Mentions(r.err, "backup kept as " + round.keptAs), round.keptAs != backup) << r.err;
  }
  EXPECT_EQ(ReadFile(backup), "<p>first   version</p>");
  EXPECT_EQ(ReadFile(backup + ".~1~"), "<p>second   version</p>");
  EXPECT_EQ(ListDir(dir_.path()),
            (Names{"page.html", "page.html.orig", "page.html.orig.~1~", "page.html.orig.~2~"}));
  CliResult help = RunCli({{"--help"}});
  EXPECT_TRUE(Mentions(help.out, "FILE+SUFFIX.~1~")) << help.out;
}

// --- permission bits and ACL ------------------------------------------------------------

// A POSIX ACL as the kernel stores it in its extended attribute.
std::string Acl(std::vector<std::array<uint32_t, 3>> entries) {
  std::string bytes;
  auto put = [&](uint32_t v, int size) {
    for (int i = 0; i < size; ++i) bytes += static_cast<char>((v >> (8 * i)) & 0xff);
  };
  put(2, 4);  // version
  for (const auto& [tag, perm, id] : entries) {
    put(tag, 2);
    put(perm, 2);
    put(id, 4);
  }
  return bytes;
}

std::string XattrOf(const std::string& path, const char* name) {
  char value[256];
  ssize_t n = getxattr(path.c_str(), name, value, sizeof value);
  return n < 0 ? "<none>" : std::string(value, static_cast<size_t>(n));
}

TEST_F(ReplacementTest, ResultHasExactlyTheOriginalsBitsAndAclInAFolderWithADefaultAcl) {
  constexpr uint32_t kUserObj = 1, kUser = 2, kGroupObj = 4, kMask = 0x10, kOther = 0x20;
  constexpr uint32_t kDaemon = 1, kAny = 0xffffffff;
  MakeDir(dir_ / "shared");
  // The folder hands every new file to the daemon user, readable.
  const std::string fallback = Acl({{kUserObj, 7, kAny},
                                    {kUser, 7, kDaemon},
                                    {kGroupObj, 5, kAny},
                                    {kMask, 7, kAny},
                                    {kOther, 5, kAny}});
  if (setxattr((dir_ / "shared").c_str(), "system.posix_acl_default", fallback.data(),
               fallback.size(), 0) != 0) {
    GTEST_SKIP() << "no ACL here: " << strerror(errno);
  }
  struct Case {
    const char* name;
    mode_t mode;
    std::string acl;  // empty: none
  };
  const Case cases[] = {
      {"none.html", 0640, ""},
      {"own.html", 0640,
       Acl({{kUserObj, 6, kAny},
            {kUser, 4, kDaemon},
            {kGroupObj, 4, kAny},
            {kMask, 4, kAny},
            {kOther, 0, kAny}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string page = dir_ / ("shared/" + std::string(c.name));
    WriteFile(page, kPage, c.mode);
    ASSERT_EQ(removexattr(page.c_str(), "system.posix_acl_access") == 0 || errno == ENODATA, true);
    if (!c.acl.empty()) {
      ASSERT_EQ(setxattr(page.c_str(), "system.posix_acl_access", c.acl.data(), c.acl.size(), 0),
                0);
    }
    const std::string aclBefore = XattrOf(page, "system.posix_acl_access");
    CliResult r = RunCli({{"-i", page}});
    EXPECT_TRUE(r.Exited(0)) << r.Describe();
    EXPECT_EQ(ReadFile(page), Optimized(kPage));
    EXPECT_EQ(LStat(page).st_mode & 07777, c.mode);
    EXPECT_EQ(XattrOf(page, "system.posix_acl_access"), aclBefore);
  }
}

// --- a dry run meets the real run's checks --------------------------------------------------

TEST_F(ReplacementTest, DryRunFailsWhereTheRealRunFails) {
  MakeDir(dir_ / "site");
  MakeDir(dir_ / "site/sub");
  MakeDir(dir_ / "outside");
  WriteFile(dir_ / "site/link.html", kPage);
  WriteFile(dir_ / "site/fifo.html", kPage);
  WriteFile(dir_ / "site/sub/page.html", kPage);
  WriteFile(dir_ / "outside/victim.html", "victim");
  struct Case {
    const char* shows;
    std::vector<std::string> args;  // the real run's
    std::string mentioned;
    bool needsOrdinaryUser = false;
  };
  const Case cases[] = {
      {"symbolic link at a result",
       {"--out-dir", dir_ / "dist", dir_ / "site/link.html"},
       dir_ / "dist/link.html"},
      {"FIFO at a result",
       {"--out-dir", dir_ / "dist", dir_ / "site/fifo.html"},
       dir_ / "dist/fifo.html"},
      {"linked folder below the output folder",
       {"-r", "--out-dir", dir_ / "dist", dir_ / "site"},
       dir_ / "dist/sub"},
      {"writable file in a folder the user cannot write",
       {"-i", dir_ / "locked/page.html"},
       dir_ / "locked",
       true},
  };
  MakeDir(dir_ / "dist");
  ASSERT_EQ(symlink("../outside/victim.html", (dir_ / "dist/link.html").c_str()), 0);
  ASSERT_EQ(mkfifo((dir_ / "dist/fifo.html").c_str(), 0666), 0);
  ASSERT_EQ(symlink("../outside", (dir_ / "dist/sub").c_str()), 0);
  for (const char* name : {"dist/link.html", "dist/fifo.html", "dist/sub"})
    GiveToRunner(dir_ / name);
  MakeDir(dir_ / "locked", 0755);
  WriteFile(dir_ / "locked/page.html", kPage, 0666);
  if (RunnerIsDemoted()) {
    ASSERT_EQ(chown((dir_ / "locked").c_str(), 0, 0), 0);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    if (c.needsOrdinaryUser && !RunnerIsDemoted()) {
      ASSERT_EQ(chmod((dir_ / "locked").c_str(), 0555), 0);
    }
    std::vector<std::string> dry{"-n"};
    dry.insert(dry.end(), c.args.begin(), c.args.end());
    CliRun dryRun{dry};
    dryRun.timeoutSeconds = 20;
    CliResult r = RunCli(dryRun);
    EXPECT_TRUE(r.Exited(1)) << r.Describe();
    EXPECT_TRUE(Mentions(r.err, c.mentioned)) << r.err;
    CliRun realRun{c.args};
    realRun.timeoutSeconds = 20;
    CliResult real = RunCli(realRun);
    EXPECT_TRUE(real.Exited(1)) << real.Describe();
    EXPECT_TRUE(Mentions(real.err, c.mentioned)) << real.err;
  }
  EXPECT_EQ(ReadFile(dir_ / "outside/victim.html"), "victim");
  EXPECT_EQ(ListDir(dir_ / "outside"), (Names{"victim.html"}));
  EXPECT_EQ(ReadFile(dir_ / "locked/page.html"), kPage);
}

// --- results of read-only inputs -------------------------------------------------------------

TEST_F(ReplacementTest, ReadOnlyResultsInTheOutputFolderCanBeMadeAgain) {
  MakeDir(dir_ / "site");
  const std::string input = dir_ / "site/page.html";
  const std::string result = dir_ / "dist/page.html";
  for (const bool asRoot : {false, true}) {
    SCOPED_TRACE(asRoot ? "root" : "ordinary user");
    if (asRoot && geteuid() != 0) continue;
    WriteFile(input, kPage, 0444);
    struct Round {
      const char* shows;
      std::string input;  // written before the run; "" keeps it
      bool dryRun;
      bool sameInode;  // the result is left as it is
    };
    const Round rounds[] = {
        {"first run", "", false, false},
        {"again, nothing changed", "", false, true},
        {"input changed, dry run", "<p>new   text</p>", true, true},
        {"input changed", "", false, false},
    };
    ino_t inode = 0;
    for (const Round& round : rounds) {
      SCOPED_TRACE(round.shows);
      if (!round.input.empty()) {
        ASSERT_EQ(chmod(input.c_str(), 0644), 0);
        WriteFile(input, round.input, 0444);
      }
      std::vector<std::string> args{"--out-dir", dir_ / "dist", input};
      if (round.dryRun) args.insert(args.begin(), "-n");
      CliRun run{args};
      run.keepRoot = asRoot;
      CliResult r = RunCli(run);
      EXPECT_TRUE(r.Exited(0)) << r.Describe();
      EXPECT_EQ(LStat(result).st_mode & 07777, 0444u);
      if (inode != 0) {
        EXPECT_EQ(LStat(result).st_ino == inode, round.sameInode);
      }
      inode = LStat(result).st_ino;
    }
    EXPECT_EQ(ReadFile(result), Optimized("<p>new   text</p>"));
    ASSERT_EQ(chmod(input.c_str(), 0644), 0);
    ASSERT_EQ(unlink(result.c_str()), 0);
  }
}

// --- nothing named while results wait -------------------------------------------------------

TEST_F(ReplacementTest, StagedResultsHaveNoNameUntilTheirTurn) {
  MakeDir(dir_ / "site");
  Names originals;
  for (int i = 0; i < 20; ++i) {
    const std::string name = "f" + std::to_string(100 + i) + ".html";
    WriteFile(dir_ / ("site/" + name), kPage);
    originals.push_back(name);
  }
  // Frozen as the first result is about to take its file's place, then
  // killed outright: nothing can clean up after SIGKILL.
  Names seen;
  CliRun run{{"-r", "-i", "-j", "2", dir_ / "site"}};
  run.stopAt = "commit";
  run.whenStopped = [&](pid_t pid) {
    seen = ListDir(dir_ / "site");
    kill(pid, SIGKILL);
  };
  CliResult r = RunCli(run);
  EXPECT_TRUE(r.stopped) << r.Describe();
  EXPECT_EQ(r.signal, SIGKILL);
  // At most the one result being committed has a name, and a person can
  // tell what it is.
  Names temporaries;
  for (const std::string& name : ListDir(dir_ / "site")) {
    if (name.starts_with(".")) temporaries.push_back(name);
  }
  EXPECT_LE(temporaries.size(), 1u) << ::testing::PrintToString(temporaries);
  for (const std::string& name : temporaries) {
    EXPECT_TRUE(name.starts_with(".f100.html.marklean-")) << name;
    EXPECT_EQ(name.size(), std::string(".f100.html.marklean-").size() + 6) << name;
  }
  EXPECT_EQ(seen.size(), originals.size() + temporaries.size());
  for (const std::string& name : originals) EXPECT_EQ(ReadFile(dir_ / ("site/" + name)), kPage);
}

}  // namespace
