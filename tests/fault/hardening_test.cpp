// marklean-cli against a hostile but ordinary user: appending shells, hard
// and symbolic links planted in a tree, other programs writing the same
// file, signals and resource limits. The rule: no file is lost, nothing is
// written where it was not asked for, and every problem is reported.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fault/Files.h"
#include "tests/fault/Page.h"
#include "tests/optimizer/Oracle.h"
#include "tests/support/CliRunner.h"

namespace {

// Each test gets its own scratch folder.
class HardeningTest : public ::testing::Test {
 protected:
  ScratchDir dir_;
};

// --- 1. an output that names one of our own descriptors -----------------------

class OwnDescriptorTest : public HardeningTest,
                          public ::testing::WithParamInterface<const char*> {};

// marklean-cli -o /dev/stdout page.html >> all.html: all.html keeps what it
// held and gets the result appended, as with -o -.
TEST_P(OwnDescriptorTest, AppendsThroughItAndKeepsWhatTheFileHeld) {
  const std::string input = dir_ / "page.html";
  const std::string all = dir_ / "all.html";
  WriteFile(input, kPage);
  WriteFile(all, "earlier results\n");
  // The inode before the run: the same inode afterwards shows all.html was written through, not
  // replaced by a new file.
  const ino_t before = LStat(all).st_ino;
  CliRun run{{"-o", GetParam(), input}};
  run.stdoutFile = all;
  // Standard output is opened for appending on all.html, as with >> in a shell.
  run.appendStdout = true;
  CliResult r = RunCli(run);
  EXPECT_TRUE(r.Exited(0)) << r.Describe();
  EXPECT_EQ(ReadFile(all), "earlier results\n" + Optimized(kPage));
  EXPECT_EQ(LStat(all).st_ino, before);
  // No temporary file was left beside the two.
  EXPECT_EQ(ListDir(dir_.path()), (Names{"all.html", "page.html"}));
}

// Parameter names may only hold letters, digits and underscores, so every other character becomes
// '_': "/dev/stdout" is named _dev_stdout. The cast to unsigned char keeps isalnum defined for any
// byte.
INSTANTIATE_TEST_SUITE_P(Names, OwnDescriptorTest,
                         ::testing::Values("/dev/stdout", "/proc/self/fd/1", "/dev/fd/1"),
                         [](const auto& info) {
                           std::string name;
                           for (const char* c = info.param; *c; ++c)
                             name += isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return name;
                         });

// A link named out points at /dev/stdout; the result must follow it and be appended to all.html,
// and the link must stay a link.
TEST_F(HardeningTest, OutputThroughALinkToStandardOutputAppends) {
  const std::string input = dir_ / "page.html";
  const std::string all = dir_ / "all.html";
  const std::string link = dir_ / "out";
  WriteFile(input, kPage);
  WriteFile(all, "earlier\n");
  ASSERT_EQ(symlink("/dev/stdout", link.c_str()), 0);
  GiveToRunner(link);
  CliRun run{{"-o", link, input}};
  run.stdoutFile = all;
  run.appendStdout = true;
  CliResult r = RunCli(run);
  EXPECT_TRUE(r.Exited(0)) << r.Describe();
  EXPECT_EQ(ReadFile(all), "earlier\n" + Optimized(kPage));
  EXPECT_TRUE(S_ISLNK(LStat(link).st_mode));
}

// --- 2. backups over other inputs --------------------------------------------

TEST_F(HardeningTest, BackupOverAnotherInputRefusesTheRunBeforeAnythingIsTouched) {
  // The second run of `-r -i --backup .orig.html`: the first one's backup
  // is now an input, and the new backup of page.html would land on it.
  MakeDir(dir_ / "site");
  const std::string page = dir_ / "site/page.html";
  const std::string backup = dir_ / "site/page.html.orig.html";
  const std::string other = dir_ / "site/other.html";
  // The optimized page plus two spaces, so any run that reached page.html would change its bytes.
  WriteFile(page, Optimized(kPage) + "  ");
  WriteFile(backup, kPage);
  WriteFile(other, kPage);
  struct Case {
    const char* shows;
    std::vector<std::string> args;
  };
  // walked: -r finds the backup as an input in the folder; named: the backup is on the command
  // line; dry run: -n must refuse in the same way.
  const Case cases[] = {
      {"walked", {"-r", "-i", "--backup", ".orig.html", dir_ / "site"}},
      {"named", {"-i", "--backup", ".orig.html", other, page, backup}},
      {"dry run", {"-n", "-i", "--backup", ".orig.html", page, backup}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    // Each case must fail with status 1 naming the backup before any file is touched, so all three
    // files and the listing are checked after each.
    CliResult r = RunCli({c.args});
    EXPECT_TRUE(r.Exited(1)) << r.Describe();
    EXPECT_TRUE(Mentions(r.err, backup)) << r.err;
    EXPECT_EQ(ReadFile(backup), kPage);
    EXPECT_EQ(ReadFile(page), Optimized(kPage) + "  ");
    EXPECT_EQ(ReadFile(other), kPage);
    EXPECT_EQ(ListDir(dir_ / "site"), (Names{"other.html", "page.html", "page.html.orig.html"}));
  }
}

// --- 3. another program writing the same file ----------------------------------

struct RivalCase {
  const char* name;
  bool saveByRename;  // an editor's save; otherwise bytes appended in place
};

class RivalWriterTest : public HardeningTest, public ::testing::WithParamInterface<RivalCase> {};

// A large original keeps the CLI busy long enough for the other program to act at the 30th call of
// whileRunning.
TEST_P(RivalWriterTest, ItsBytesAreNeverLost) {
  const std::string plain = Repeat("Lorem ipsum dolor sit amet, ", 48u << 20);
  const std::string original = "<b>  x</b>" + plain;
  const std::string target = dir_ / "page.html";
  const std::string newer = "<p>the user's newer version</p>\n";
  WriteFile(target, original);
  int calls = 0;
  bool touched = false;
  CliRun run{{"-i", target}};
  run.whileRunning = [&](pid_t) {
    // About 30 ms in: the file is being read or optimized.
    if (++calls != 30) return;
    // A rename puts a new inode under the name; appending keeps the inode and makes the file
    // longer.
    if (GetParam().saveByRename) {
      WriteFile(dir_ / "saved.tmp", newer);
      touched = rename((dir_ / "saved.tmp").c_str(), target.c_str()) == 0;
    } else {
      int fd = open(target.c_str(), O_WRONLY | O_APPEND);
      touched = fd >= 0 && write(fd, newer.data(), newer.size()) == ssize_t(newer.size());
      if (fd >= 0) close(fd);
    }
  };
  CliResult r = RunCli(run);
  ASSERT_FALSE(r.timedOut);
  // Without the other program's change the test proves nothing, so it stops here.
  ASSERT_TRUE(touched);
  const std::string now = ReadFile(target);
  if (GetParam().saveByRename && now == "<p>the user's newer version</p>") {
    GTEST_SKIP() << "the other program saved before the run read the file";
  }
  // After a rename the newer file must stand, and the run must fail with the "changed while being
  // optimized" message.
  if (GetParam().saveByRename) {
    EXPECT_TRUE(r.Exited(1)) << r.Describe();
    EXPECT_TRUE(Mentions(r.err, "changed while being optimized")) << r.err;
    EXPECT_EQ(now, newer);
  } else if (r.Exited(0)) {
    // The appended bytes were read with the rest.
    EXPECT_TRUE(now == "<b> x</b>" + plain + "<p>the user's newer version</p>")
        << now.size() << " bytes: " << now.substr(now.size() - 60);
  } else {
    // A refused append leaves the original with the appended bytes: the size is the sum of both
    // and the file ends with them.
    EXPECT_TRUE(Mentions(r.err, "changed while being optimized")) << r.Describe();
    EXPECT_EQ(now.size(), original.size() + newer.size());
    EXPECT_TRUE(now.ends_with(newer));
  }
  // In every case no temporary file is left.
  EXPECT_EQ(ListDir(dir_.path()), (Names{"page.html"}));
}

INSTANTIATE_TEST_SUITE_P(Rivals, RivalWriterTest,
                         ::testing::Values(RivalCase{"SavedByRename", true},
                                           RivalCase{"Appended", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- 4. symbolic links planted in a tree or in the output folder ----------------

TEST_F(HardeningTest, RecursiveRunNeverRewritesALinkedFileOutsideTheTree) {
  MakeDir(dir_ / "site");
  MakeDir(dir_ / "outside");
  WriteFile(dir_ / "site/page.html", kPage);
  WriteFile(dir_ / "outside/secret.html", kPage);
  const std::string link = dir_ / "site/link.html";
  ASSERT_EQ(symlink("../outside/secret.html", link.c_str()), 0);
  GiveToRunner(link);
  // The link points out of the tree to outside/secret.html; the recursive in-place run must skip
  // it, and with --stats say so, while page.html is optimized.
  CliResult r = RunCli({{"-r", "-i", "--stats", dir_ / "site"}});
  EXPECT_TRUE(r.Exited(0)) << r.Describe();
  EXPECT_EQ(ReadFile(dir_ / "outside/secret.html"), kPage);
  EXPECT_TRUE(S_ISLNK(LStat(link).st_mode));
  EXPECT_TRUE(Mentions(r.err, link + ": skipped: a symbolic link")) << r.err;
  EXPECT_EQ(ReadFile(dir_ / "site/page.html"), Optimized(kPage));
  // Without --stats nothing is said about it.
  WriteFile(dir_ / "site/page.html", kPage);
  r = RunCli({{"-r", "-i", dir_ / "site"}});
  EXPECT_TRUE(r.Exited(0)) << r.Describe();
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ReadFile(dir_ / "outside/secret.html"), kPage);
}

// dist/a.html links to the victim and dist/sub to the outside folder: the results for a.html and
// sub/c.html are both refused and named, b.html's is still written, and nothing new appears in
// outside.
TEST_F(HardeningTest, OutDirNeverWritesThroughLinksFoundThere) {
  MakeDir(dir_ / "site");
  MakeDir(dir_ / "site/sub");
  MakeDir(dir_ / "outside");
  MakeDir(dir_ / "dist");
  WriteFile(dir_ / "site/a.html", kPage);
  WriteFile(dir_ / "site/b.html", kPage);
  WriteFile(dir_ / "site/sub/c.html", kPage);
  WriteFile(dir_ / "outside/victim.html", "victim");
  for (auto [target, name] :
       {std::pair{"../outside/victim.html", "dist/a.html"}, std::pair{"../outside", "dist/sub"}}) {
    ASSERT_EQ(symlink(target, (dir_ / name).c_str()), 0);
    GiveToRunner(dir_ / name);
  }
  CliResult r = RunCli({{"-r", "--out-dir", dir_ / "dist", dir_ / "site"}});
  EXPECT_TRUE(r.Exited(1)) << r.Describe();
  EXPECT_TRUE(Mentions(r.err, dir_ / "site/a.html")) << r.err;
  EXPECT_TRUE(Mentions(r.err, dir_ / "site/sub/c.html")) << r.err;
  EXPECT_EQ(ReadFile(dir_ / "outside/victim.html"), "victim");
  EXPECT_EQ(ListDir(dir_ / "outside"), (Names{"victim.html"}));
  EXPECT_TRUE(S_ISLNK(LStat(dir_ / "dist/a.html").st_mode));
  EXPECT_EQ(ReadFile(dir_ / "dist/b.html"), Optimized(kPage));
}

// A tree of pages at every depth, for the output folder tests below; a run
// of one file at a time takes them in this order.
const char* const kDeepPages[] = {"1.html", "a/2.html", "a/3.html", "a/b/4.html", "a/b/c/5.html"};

// Makes the site folder and its three levels of subfolders, then a copy of kPage at each path of
// kDeepPages.
void MakeDeepSite(const std::string& site) {
  for (const char* folder : {"", "/a", "/a/b", "/a/b/c"}) MakeDir(site + folder);
  for (const char* page : kDeepPages) WriteFile(site + "/" + page, kPage);
}

// The report line of a page whose result cannot be written.
std::string CannotWrite(const std::string& root, const std::string& page, const std::string& why) {
  // For root "/r", page "a/2.html" and why "x" this gives "marklean-cli: /r/site/a/2.html: cannot
  // write /r/dist/a/2.html: x" and a newline.
  return "marklean-cli: " + root + "/site/" + page + ": cannot write " + root + "/dist/" + page +
         ": " + why + "\n";
}

// The way down to each result is looked at for that result, whatever the
// results before it in the run found on the same way: a folder checked for
// one result does not vouch for a link further down, and the refusal reads
// as it always has.
TEST_F(HardeningTest, OutDirLooksAtTheWholeWayToEachResult) {
  struct Case {
    const char* shows;
    const char* folder;   // made below the case's folder before the run
    const char* planted;  // there, a symbolic link to "outside" ("" for none)
    const char* fifo;     // there, a FIFO ("" for none)
    const char* outDir;   // given as --out-dir
    // Listed in kDeepPages order, the order the expected standard error is built in.
    std::vector<std::pair<std::string, std::string>> refused;  // page, why (DIST: --out-dir)
  };
  // The refusal text; where the link is a folder above the result, the folder's path follows in
  // brackets.
  const std::string link = "a symbolic link is there; nothing is written through it";
  // For example "link as the first folder": dist exists and dist/a is a link, so all four pages
  // under a/ are refused with (DIST/a) and only 1.html is written; the last case names the output
  // folder through alias, a link to real, and expects no refusal.
  const Case cases[] = {
      {"link below a folder an earlier result went into",
       "dist/a",
       "dist/a/b",
       "",
       "dist",
       {{"a/b/4.html", link + " (DIST/a/b)"}, {"a/b/c/5.html", link + " (DIST/a/b)"}}},
      {"link as the deepest folder",
       "dist/a/b",
       "dist/a/b/c",
       "",
       "dist",
       {{"a/b/c/5.html", link + " (DIST/a/b/c)"}}},
      {"link as the first folder",
       "dist",
       "dist/a",
       "",
       "dist",
       {{"a/2.html", link + " (DIST/a)"},
        {"a/3.html", link + " (DIST/a)"},
        {"a/b/4.html", link + " (DIST/a)"},
        {"a/b/c/5.html", link + " (DIST/a)"}}},
      {"link at a result deep down",
       "dist/a/b/c",
       "dist/a/b/c/5.html",
       "",
       "dist",
       {{"a/b/c/5.html", link}}},
      {"FIFO at a result deep down",
       "dist/a/b/c",
       "",
       "dist/a/b/c/5.html",
       "dist",
       {{"a/b/c/5.html", "not a regular file (a FIFO or device); nothing is written to it"}}},
      {"output folder reached through a link", "real/a/b/c", "", "", "alias", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    // Each case has a folder of its own, case-0 to case-5, numbered by its place in the array.
    const std::string root = dir_ / ("case-" + std::to_string(&c - cases));
    MakeDir(root);
    MakeDeepSite(root + "/site");
    MakeDir(root + "/outside");
    WriteFile(root + "/outside/victim.html", "victim");
    const std::string folder = c.folder;
    // Makes each prefix of folder up to a slash, then the whole: for "dist/a/b" it makes dist,
    // dist/a and dist/a/b. Searching from at + 1 moves past the last slash found, and npos ends
    // the loop after the whole path.
    for (size_t at = 0; at != std::string::npos;) {
      at = folder.find('/', at + 1);
      MakeDir(root + "/" + folder.substr(0, at));
    }
    if (*c.planted) {
      // From where the link is, back up to the case's folder.
      std::string target;
      // One "../" for each slash in the planted path: dist/a/b has two, so its link is
      // ../../outside, which from dist/a leads to the case folder's outside.
      for (const char* p = c.planted; *p; ++p) {
        if (*p == '/') target += "../";
      }
      const std::string planted = root + "/" + c.planted;
      ASSERT_EQ(symlink((target + "outside").c_str(), planted.c_str()), 0) << planted;
      GiveToRunner(planted);
    }
    if (*c.fifo) {
      ASSERT_EQ(mkfifo((root + "/" + c.fifo).c_str(), 0666), 0);
    }
    // The alias case: the output folder is given through a link to the real folder made above.
    if (std::string(c.outDir) == "alias") {
      ASSERT_EQ(symlink("real", (root + "/alias").c_str()), 0);
      GiveToRunner(root + "/alias");
    }
    const std::string dist = root + "/" + c.outDir;
    // Two jobs, yet the expected standard error is in page order, so the reports must come out in
    // input order.
    CliRun run{{"-r", "-j", "2", "--out-dir", dist, root + "/site"}};
    run.timeoutSeconds = 20;
    CliResult r = RunCli(run);
    std::string expected;
    for (auto [page, why] : c.refused) {
      // Puts the output folder as given in place of DIST, e.g. root + "/dist".
      if (const size_t at = why.find("DIST"); at != std::string::npos) why.replace(at, 4, dist);
      expected += CannotWrite(root, page, why);
    }
    // Status 1 only when some result is refused; the victim and the outside listing show nothing
    // went through a link.
    EXPECT_TRUE(r.Exited(c.refused.empty() ? 0 : 1)) << r.Describe();
    EXPECT_EQ(r.err, expected);
    EXPECT_EQ(ReadFile(root + "/outside/victim.html"), "victim");
    EXPECT_EQ(ListDir(root + "/outside"), (Names{"victim.html"}));
    for (const char* page : kDeepPages) {
      const bool refused = std::any_of(c.refused.begin(), c.refused.end(),
                                       [&](const auto& refusal) { return refusal.first == page; });
      // Every page not refused must hold its result in the output folder.
      if (!refused) {
        EXPECT_EQ(ReadFile(dist + "/" + page), Optimized(kPage)) << page;
      }
    }
  }
}

// What the output folder holds may change while the run goes on, after
// results have gone into a folder: a folder then swapped for a link is
// refused for every later result, and one taken away is reported for a
// result that was to go into it as made.
TEST_F(HardeningTest, OutDirLooksAgainWhenAFolderChangesMidRun) {
  // Two runs: dist/a swapped for a link, or removed.
  for (const bool swapForLink : {true, false}) {
    SCOPED_TRACE(swapForLink ? "folder swapped for a link to where it went" : "folder removed");
    const std::string root = dir_ / (swapForLink ? "swapped" : "removed");
    MakeDir(root);
    MakeDeepSite(root + "/site");
    MakeDir(root + "/outside");
    // All output folders exist beforehand, and 4.html and 5.html hold "earlier", so any overwrite
    // shows.
    for (const char* folder : {"/dist", "/dist/a", "/dist/a/b", "/dist/a/b/c"})
      MakeDir(root + folder);
    WriteFile(root + "/dist/a/b/4.html", "earlier");
    WriteFile(root + "/dist/a/b/c/5.html", "earlier");
    // One file at a time, frozen as a/3.html is read: a/2.html's result is
    // then in dist/a, which was looked at and made for it.
    CliRun run{{"-r", "-j", "1", "--out-dir", root + "/dist", root + "/site"}};
    run.timeoutSeconds = 20;
    // "read@3" stops the CLI at its third read, that of a/3.html; whenStopped then changes dist/a
    // before the run goes on.
    run.stopAt = "read@3";
    run.whenStopped = [&](pid_t) {
      if (swapForLink) {
        // The folder moves to outside/a with 2.html already in it, and a link pointing there takes
        // its place.
        ASSERT_EQ(rename((root + "/dist/a").c_str(), (root + "/outside/a").c_str()), 0);
        ASSERT_EQ(symlink("../outside/a", (root + "/dist/a").c_str()), 0);
        GiveToRunner(root + "/dist/a");
      } else {
        std::filesystem::remove_all(root + "/dist/a");
      }
    };
    CliResult r = RunCli(run);
    // The stop must have been reached, or the change came at no defined moment.
    EXPECT_TRUE(r.stopped) << r.Describe();
    EXPECT_TRUE(r.Exited(1)) << r.Describe();
    EXPECT_EQ(ReadFile(root + "/dist/1.html"), Optimized(kPage));
    if (swapForLink) {
      const std::string why =
          "a symbolic link is there; nothing is written through it (" + root + "/dist/a)";
      EXPECT_EQ(r.err, CannotWrite(root, "a/3.html", why) + CannotWrite(root, "a/b/4.html", why) +
                           CannotWrite(root, "a/b/c/5.html", why));
      // outside/a holds only what the run wrote before the swap, and the earlier files below it
      // were not touched.
      EXPECT_EQ(ListDir(root + "/outside/a"), (Names{"2.html", "b"}));
      EXPECT_EQ(ReadFile(root + "/outside/a/2.html"), Optimized(kPage));
      EXPECT_EQ(ReadFile(root + "/outside/a/b/4.html"), "earlier");
      EXPECT_EQ(ReadFile(root + "/outside/a/b/c/5.html"), "earlier");
    } else {
      // dist/a counts as made for this run; the folders below it do not.
      EXPECT_EQ(r.err, CannotWrite(root, "a/3.html", "No such file or directory"));
      // dist/a is not made again for a/3.html, yet b and c below it are made for 4.html and
      // 5.html.
      EXPECT_EQ(ListDir(root + "/dist/a"), (Names{"b"}));
      EXPECT_EQ(ReadFile(root + "/dist/a/b/4.html"), Optimized(kPage));
      EXPECT_EQ(ReadFile(root + "/dist/a/b/c/5.html"), Optimized(kPage));
    }
  }
}

// A umask of 022 would leave a new file 0644; private.html must come out 0600 even over an earlier
// 0644 result, and shared.html 0664.
TEST_F(HardeningTest, OutDirResultsGetTheInputsPermissionBits) {
  MakeDir(dir_ / "site");
  WriteFile(dir_ / "site/private.html", kPage, 0600);
  WriteFile(dir_ / "site/shared.html", kPage, 0664);
  MakeDir(dir_ / "dist");
  WriteFile(dir_ / "dist/private.html", "an earlier, readable result", 0644);
  CliRun run{{"-r", "--out-dir", dir_ / "dist", dir_ / "site"}};
  run.umask = 022;
  CliResult r = RunCli(run);
  EXPECT_TRUE(r.Exited(0)) << r.Describe();
  EXPECT_EQ(LStat(dir_ / "dist/private.html").st_mode & 07777, 0600u);
  EXPECT_EQ(LStat(dir_ / "dist/shared.html").st_mode & 07777, 0664u);
  EXPECT_EQ(ReadFile(dir_ / "dist/private.html"), Optimized(kPage));
}

// --- 5. hard links, owner and group ----------------------------------------------

TEST_F(HardeningTest, InPlaceKeepsHardLinksTogether) {
  const std::string page = dir_ / "page.html";
  const std::string other = dir_ / "other-name.html";
  WriteFile(page, kPage);
  ASSERT_EQ(link(page.c_str(), other.c_str()), 0);
  // The inode before any run; both passes must keep it and the count of two links.
  const ino_t inode = LStat(page).st_ino;
  for (const bool withBackup : {false, true}) {
    SCOPED_TRACE(withBackup ? "with a backup" : "without a backup");
    // Three trailing spaces give each pass something to change.
    WriteFile(page, kPage + "   ");
    std::vector<std::string> args{"-i", page};
    if (withBackup) args = {"-i", "--backup", ".orig", page};
    CliResult r = RunCli({args});
    EXPECT_TRUE(r.Exited(0)) << r.Describe();
    EXPECT_EQ(ReadFile(page), Optimized(kPage + "   "));
    EXPECT_EQ(ReadFile(other), Optimized(kPage + "   "));
    EXPECT_EQ(LStat(page).st_ino, inode);
    // Two links: other-name.html still shares the file, so the result went into the same inode.
    EXPECT_EQ(LStat(page).st_nlink, 2u);
    if (withBackup) {
      EXPECT_EQ(ReadFile(page + ".orig"), kPage + "   ");
    }
  }
  // The backup from the second pass is the only extra name.
  EXPECT_EQ(ListDir(dir_.path()), (Names{"other-name.html", "page.html", "page.html.orig"}));
}

TEST_F(HardeningTest, InPlaceKeepsAnotherUsersGroupWritableFileTheirs) {
  // Making a file of another user needs root, and the CLI must run as the demoted user for the
  // check to mean anything.
  if (!RunnerIsDemoted()) GTEST_SKIP() << "needs root to make a file of another user";
  const std::string page = dir_ / "page.html";
  WriteFile(page, kPage, 0664);
  // Root's file, writable by the runner's group: the runner may change its
  // bytes, but a new file would be the runner's own.
  ASSERT_EQ(chown(page.c_str(), 0, 65534), 0);
  ASSERT_EQ(chmod(page.c_str(), 0664), 0);
  CliResult r = RunCli({{"-i", page}});
  EXPECT_TRUE(r.Exited(0)) << r.Describe();
  EXPECT_EQ(ReadFile(page), Optimized(kPage));
  // Owner, group and mode unchanged, and no temporary left: the bytes were written into the file
  // itself.
  struct stat st = LStat(page);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
  EXPECT_EQ(ListDir(dir_.path()), (Names{"page.html"}));
}

// --- 6. program files are not web documents ----------------------------------------

TEST_F(HardeningTest, RecursiveRunLeavesScriptsAloneUnlessAskedFor) {
  MakeDir(dir_ / "site");
  const std::string script = "var a = 1; // first\nvar b = 2;\n";
  const std::string php = "<?php echo \"a  b\" ?>\n";
  WriteFile(dir_ / "site/app.js", script);
  WriteFile(dir_ / "site/page.php", php);
  WriteFile(dir_ / "site/style.css", "p  { }\n");
  WriteFile(dir_ / "site/page.shtml", kPage);
  // The default walk takes page.shtml but leaves the .js, .php and .css files as they were.
  CliResult r = RunCli({{"-r", "-i", dir_ / "site"}});
  EXPECT_TRUE(r.Exited(0)) << r.Describe();
  EXPECT_EQ(ReadFile(dir_ / "site/app.js"), script);
  EXPECT_EQ(ReadFile(dir_ / "site/page.php"), php);
  EXPECT_EQ(ReadFile(dir_ / "site/style.css"), "p  { }\n");
  EXPECT_EQ(ReadFile(dir_ / "site/page.shtml"), Optimized(kPage));
  // --ext js adds script files, and the script must then come out as the oracle makes it.
  r = RunCli({{"-r", "-i", "--ext", "js", dir_ / "site"}});
  EXPECT_TRUE(r.Exited(0)) << r.Describe();
  EXPECT_EQ(ReadFile(dir_ / "site/app.js"), Optimized(script));
  // The help text must contain "// comment".
  r = RunCli({{"--help"}});
  EXPECT_TRUE(Mentions(r.out, "// comment")) << r.out;
}

// --- 7. no hidden temporary file survives ---------------------------------------------

struct SignalCase {
  int signal;
  int jobs;
};

class SignalDuringBatchTest : public HardeningTest,
                              public ::testing::WithParamInterface<SignalCase> {};

TEST_P(SignalDuringBatchTest, LeavesEveryFileWholeAndNoTemporaryFile) {
  MakeDir(dir_ / "site");
  const int kFiles = 40;
  std::vector<std::string> originals, optimized;
  for (int i = 0; i < kFiles; ++i) {
    // Big and small files, with a result that is known without the oracle.
    const std::string plain = Repeat("Lorem ipsum dolor sit amet, ", i % 5 == 0 ? 2u << 20 : 4096);
    originals.push_back("<b>  " + std::to_string(i) + "</b>" + plain);
    optimized.push_back("<b> " + std::to_string(i) + "</b>" + plain);
    // Names f100 to f139 all have three digits, so their name order matches i.
    WriteFile(dir_ / ("site/f" + std::to_string(100 + i) + ".html"), originals.back());
  }
  // Signals at several moments of the run; each run starts from the files
  // the last one left.
  for (int delay : {5, 15, 30, 60, 120}) {
    SCOPED_TRACE("after " + std::to_string(delay) + " ms");
    int calls = 0;
    bool sent = false;
    CliRun run{{"-r", "-i", "-j", std::to_string(GetParam().jobs), dir_ / "site"}};
    // A core size limit of 0, so signals whose default action dumps core, such as SIGABRT and
    // SIGXCPU here, write no core file.
    run.limits = {{RLIMIT_CORE, 0}};
    run.whileRunning = [&](pid_t pid) {
      if (!sent && ++calls >= delay) {
        kill(pid, GetParam().signal);
        sent = true;
      }
    };
    CliResult r = RunCli(run);
    ASSERT_FALSE(r.timedOut);
    for (int i = 0; i < kFiles; ++i) {
      const std::string now = ReadFile(dir_ / ("site/f" + std::to_string(100 + i) + ".html"));
      // Each file is either its original or its result, never a mix.
      EXPECT_TRUE(now == originals[i] || now == optimized[i]) << i;
    }
    Names expected;
    for (int i = 0; i < kFiles; ++i) expected.push_back("f" + std::to_string(100 + i) + ".html");
    // Exactly the 40 pages: no temporary file survived the signal.
    EXPECT_EQ(ListDir(dir_ / "site"), expected) << r.Describe();
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringBatchTest,
                         ::testing::Values(SignalCase{SIGTERM, 8}, SignalCase{SIGINT, 8},
                                           SignalCase{SIGTERM, 1}, SignalCase{SIGUSR1, 8},
                                           SignalCase{SIGUSR2, 2}, SignalCase{SIGALRM, 8},
                                           SignalCase{SIGXCPU, 8}, SignalCase{SIGABRT, 4}),
                         [](const auto& info) {
                           // Named like TERMJobs8 or ABRTJobs4.
                           return std::string(sigabbrev_np(info.param.signal)) + "Jobs" +
                                  std::to_string(info.param.jobs);
                         });

// The result is expected to pass the 64 KiB file-size limit, so writing out.html fails with "File
// too large"; the run must report it and leave neither out.html nor a temporary.
TEST_F(HardeningTest, FileSizeLimitFailsTheWriteAndLeavesNothing) {
  const std::string page = dir_ / "page.html";
  const std::string big = Repeat(kPage, 1u << 20);
  WriteFile(page, big);
  const std::string input = dir_ / "in.html";
  WriteFile(input, big);
  CliRun run{{"-o", dir_ / "out.html", input}};
  run.limits = {{RLIMIT_FSIZE, 64 * 1024}};
  CliResult r = RunCli(run);
  EXPECT_TRUE(r.Exited(1)) << r.Describe();
  EXPECT_TRUE(Mentions(r.err, "File too large")) << r.err;
  EXPECT_EQ(ListDir(dir_.path()), (Names{"in.html", "page.html"}));
}

// page.html.orig already shares the page's inode; afterwards the backup must hold the original
// bytes while the page holds the result, so the two names must no longer share content.
TEST_F(HardeningTest, BackupNameThatIsAlreadyAHardLinkOfTheFile) {
  const std::string page = dir_ / "page.html";
  WriteFile(page, kPage);
  ASSERT_EQ(link(page.c_str(), (page + ".orig").c_str()), 0);
  CliResult r = RunCli({{"-i", "--backup", ".orig", page}});
  EXPECT_TRUE(r.Exited(0)) << r.Describe();
  EXPECT_EQ(ReadFile(page), Optimized(kPage));
  EXPECT_EQ(ReadFile(page + ".orig"), kPage);
  EXPECT_EQ(ListDir(dir_.path()), (Names{"page.html", "page.html.orig"}));
}

// --- 8. no threads to be had ------------------------------------------------------------

TEST_F(HardeningTest, ProcessLimitRunsOnFewerThreadsInsteadOfAborting) {
  if (!RunnerIsDemoted()) GTEST_SKIP() << "root ignores the process limit";
  MakeDir(dir_ / "site");
  for (int i = 0; i < 6; ++i) WriteFile(dir_ / ("site/f" + std::to_string(i) + ".html"), kPage);
  CliRun run{{"-r", "-i", "-j", "4", dir_ / "site"}};
  // For a user other than root this limit leaves no room for new threads, so -j 4 must fall back
  // to fewer and still do all six files.
  run.limits = {{RLIMIT_NPROC, 1}};
  // A sanitizer build's leak check needs a thread of its own at exit, which
  // this limit denies: it is not what is tested here.
  const char* saved = getenv("ASAN_OPTIONS");
  const std::string savedOptions = saved != nullptr ? saved : "";
  // Appends detect_leaks=0 to any options already set, with a colon between, and restores or
  // unsets them right after the run.
  setenv("ASAN_OPTIONS", (savedOptions + (saved ? ":" : "") + "detect_leaks=0").c_str(), 1);
  CliResult r = RunCli(run);
  if (saved != nullptr) {
    setenv("ASAN_OPTIONS", savedOptions.c_str(), 1);
  } else {
    unsetenv("ASAN_OPTIONS");
  }
  // Status 127 with an exec message means the CLI never started, so the test is skipped rather
  // than failed.
  if (r.exitStatus == 127 && Mentions(r.err, "exec"))
    GTEST_SKIP() << "other processes of the runner's user leave no room to start it";
  EXPECT_TRUE(r.Exited(0)) << r.Describe();
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(ReadFile(dir_ / ("site/f" + std::to_string(i) + ".html")), Optimized(kPage));
}

// --- 9. a FIFO where a result goes ------------------------------------------------------

TEST_F(HardeningTest, FifoInTheOutputFolderIsAnErrorNotAHang) {
  MakeDir(dir_ / "site");
  MakeDir(dir_ / "dist");
  WriteFile(dir_ / "site/a.html", kPage);
  WriteFile(dir_ / "site/b.html", kPage);
  // A FIFO where a.html's result goes: opening it for writing could wait for a reader, so the 20 s
  // timeout catches a hang; it must stay a FIFO and b.html must still be written.
  ASSERT_EQ(mkfifo((dir_ / "dist/a.html").c_str(), 0666), 0);
  GiveToRunner(dir_ / "dist/a.html");
  CliRun run{{"-r", "--out-dir", dir_ / "dist", dir_ / "site"}};
  run.timeoutSeconds = 20;
  CliResult r = RunCli(run);
  EXPECT_TRUE(r.Exited(1)) << r.Describe();
  EXPECT_TRUE(Mentions(r.err, dir_ / "dist/a.html")) << r.err;
  EXPECT_TRUE(S_ISFIFO(LStat(dir_ / "dist/a.html").st_mode));
  EXPECT_EQ(ReadFile(dir_ / "dist/b.html"), Optimized(kPage));
}

// --- 10. files the walk cannot reach ---------------------------------------------------

TEST_F(HardeningTest, FileBeyondThePathLimitIsReportedNotDropped) {
  // A tree deeper than PATH_MAX, built one folder at a time.
  MakeDir(dir_ / "site");
  WriteFile(dir_ / "site/top.html", kPage);
  // 24 folders of 200-character names make the deepest path over 4800 bytes, beyond PATH_MAX, so
  // the tree is built with mkdirat and openat relative to the folder just made.
  const std::string part(200, 'd');
  int fd = open((dir_ / "site").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  for (int depth = 0; depth < 24; ++depth) {
    ASSERT_EQ(mkdirat(fd, part.c_str(), 0755), 0);
    int next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY);
    // When the CLI runs as another user, each level is handed over so it can write there.
    if (RunnerIsDemoted()) fchown(next, 65534, 65534);
    close(fd);
    fd = next;
    ASSERT_GE(fd, 0);
  }
  int page = openat(fd, "deep.html", O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(page, 0);
  ASSERT_EQ(write(page, kPage.data(), kPage.size()), ssize_t(kPage.size()));
  if (RunnerIsDemoted()) fchown(page, 65534, 65534);
  close(page);
  close(fd);
  CliResult r = RunCli({{"-r", "-i", dir_ / "site"}});
  EXPECT_TRUE(r.Exited(1)) << r.Describe();
  // The unreachable deep page must cause status 1 with a message, while top.html is still
  // optimized.
  EXPECT_FALSE(r.err.empty());
  EXPECT_EQ(ReadFile(dir_ / "site/top.html"), Optimized(kPage));
  std::string cleanup = "rm -rf '" + dir_ / "site" + "'";
  EXPECT_EQ(system(cleanup.c_str()), 0);
}

// --- 11. one file under two names ----------------------------------------------------------

TEST_F(HardeningTest, HardLinkedInputsAreDoneOnceAndTheSecondNameIsSaid) {
  const std::string a = dir_ / "a.html";
  const std::string b = dir_ / "b.html";
  WriteFile(a, kPage);
  ASSERT_EQ(link(a.c_str(), b.c_str()), 0);
  // One run in place and one into an output folder; a.html is reset before each.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-i", "--stats", a, b},
        std::vector<std::string>{"--out-dir", dir_ / "dist", "--stats", a, b}}) {
    WriteFile(a, kPage);
    CliResult r = RunCli({args});
    EXPECT_TRUE(r.Exited(0)) << r.Describe();
    // The second name is reported as the same file as the first and done once, and no total line
    // is printed.
    EXPECT_TRUE(Mentions(r.err, b + ": the same file as " + a)) << r.err;
    EXPECT_FALSE(Mentions(r.err, "total:")) << r.err;
    // In place, b.html shares a.html's inode and so shows the result; with --out-dir no input is
    // written, so b.html keeps kPage.
    EXPECT_EQ(ReadFile(b), args[0] == "-i" ? Optimized(kPage) : kPage);
  }
  // Only a.html's result went into dist.
  EXPECT_EQ(ListDir(dir_ / "dist"), (Names{"a.html"}));
}

// --- 12. a dry run predicts the real run's failures ------------------------------------------

TEST_F(HardeningTest, DryRunReportsWhatTheRealRunWouldFailOn) {
  const std::string page = dir_ / "page.html";
  WriteFile(page, kPage);
  WriteFile(dir_ / "readonly.html", kPage, 0444);
  WriteFile(dir_ / "a-file", "not a folder");
  struct Case {
    const char* shows;
    std::vector<std::string> args;
    std::string mentioned;
  };
  const Case cases[] = {
      {"read-only target", {"-n", "-i", dir_ / "readonly.html"}, dir_ / "readonly.html"},
      {"output folder cannot be made",
       {"-n", "--out-dir", dir_ / "a-file/dist", page},
       dir_ / "a-file/dist"},
      {"backup over a folder", {"-n", "-i", "--backup", ".d", page}, dir_ / "page.html.d"},
  };
  // Made after the list but before the runs: page.html.d is a folder, so the backup cannot take
  // that name.
  MakeDir(dir_ / "page.html.d");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    CliResult r = RunCli({c.args});
    // The dry run must not report success, and must name what a real run would fail on.
    EXPECT_FALSE(r.Exited(0)) << r.Describe();
    if (!c.mentioned.empty()) {
      EXPECT_TRUE(Mentions(r.err, c.mentioned)) << r.err;
      // And the real run does fail the same way.
      std::vector<std::string> real(c.args.begin() + 1, c.args.end());
      CliResult realRun = RunCli({real});
      EXPECT_TRUE(realRun.Exited(1)) << realRun.Describe();
    }
  }
  // Neither the dry nor the real runs changed the page or the read-only page.
  EXPECT_EQ(ReadFile(page), kPage);
  EXPECT_EQ(ReadFile(dir_ / "readonly.html"), kPage);
}

// --- 13. results that differ only in letter case ------------------------------------------

// A folder that ignores letter case, on an ext4 image of its own; false,
// with the reason, where this machine cannot make one (no root, no loop
// devices, a kernel without case folding).
bool MountCaseInsensitiveFolder(ScratchDir& dir, const std::string& folder, std::string* why) {
  // Only root can mount the image.
  if (geteuid() != 0) {
    *why = "needs root to mount an image";
    return false;
  }
  const std::string image = dir / "casefold.img";
  const std::string mountPoint = dir / "mnt";
  MakeDir(mountPoint);
  // An 8M image formatted ext4 with the casefold feature and loop-mounted; if any step fails the
  // test is skipped.
  const std::string make = "truncate -s 8M '" + image + "' && mkfs.ext4 -q -O casefold '" + image +
                           "' >/dev/null 2>&1 && mount -o loop '" + image + "' '" + mountPoint +
                           "' >/dev/null 2>&1";
  if (system(make.c_str()) != 0) {
    *why = "cannot mount an ext4 image with case folding here";
    return false;
  }
  dir.AddMount(mountPoint);
  MakeDir(folder);
  // chattr +F turns on case folding for the new, still empty folder.
  const std::string fold = "chattr +F '" + folder + "' >/dev/null 2>&1";
  if (system(fold.c_str()) != 0) {
    *why = "cannot make a folder ignore letter case here";
    return false;
  }
  GiveToRunner(mountPoint);
  GiveToRunner(folder);
  return true;
}

// Page.html and page.html map to one name in dist; the run must fail with "letter case aside" and
// keep exactly one of the two results.
TEST_F(HardeningTest, ResultsDifferingOnlyInCaseAreCaughtWhereCaseIsIgnored) {
  const std::string dist = dir_ / "mnt/dist";
  std::string why;
  if (!MountCaseInsensitiveFolder(dir_, dist, &why)) GTEST_SKIP() << why;
  MakeDir(dir_ / "site");
  WriteFile(dir_ / "site/Page.html", "<b>  upper</b>");
  WriteFile(dir_ / "site/page.html", "<b>  lower</b>");
  CliResult r = RunCli({{"-r", "--out-dir", dist, dir_ / "site"}});
  EXPECT_TRUE(r.Exited(1)) << r.Describe();
  EXPECT_TRUE(Mentions(r.err, "letter case aside")) << r.err;
  const Names names = ListDir(dist);
  ASSERT_EQ(names.size(), 1u);
  const std::string kept = ReadFile(dist + "/" + names[0]);
  EXPECT_TRUE(kept == "<b> upper</b>" || kept == "<b> lower</b>") << kept;
}

// --- 14. smaller things --------------------------------------------------------------------

TEST_F(HardeningTest, ResultEqualToTheInputLeavesTheFileUntouched) {
  const std::string page = dir_ / "page.html";
  WriteFile(page, "<p>nothing to do</p>");
  const std::string other = dir_ / "link.html";
  ASSERT_EQ(link(page.c_str(), other.c_str()), 0);
  // Access and modification times set to 1000000000 seconds, so a rewrite would show as a newer
  // mtime.
  timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, page.c_str(), old, 0), 0);
  struct stat before = LStat(page);
  // With nothing to change, the file must not be rewritten: same inode, same mtime, still two
  // links, and no backup made.
  CliResult r = RunCli({{"-i", "--backup", ".orig", page}});
  EXPECT_TRUE(r.Exited(0)) << r.Describe();
  struct stat after = LStat(page);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_nlink, 2u);
  EXPECT_EQ(ListDir(dir_.path()), (Names{"link.html", "page.html"}));
}

// Root can write a file whatever its bits; with keepRoot the CLI stays root and must still refuse
// a 0444 file with "Permission denied".
TEST_F(HardeningTest, RootLeavesAFileWithoutWriteBitsAlone) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can write a file without write bits";
  const std::string page = dir_ / "page.html";
  WriteFile(page, kPage, 0444);
  CliRun run{{"-i", "--backup", ".orig", page}};
  run.keepRoot = true;
  CliResult r = RunCli(run);
  EXPECT_TRUE(r.Exited(1)) << r.Describe();
  EXPECT_TRUE(Mentions(r.err, "Permission denied")) << r.err;
  EXPECT_EQ(ReadFile(page), kPage);
  // And no backup for a file that was then refused.
  EXPECT_EQ(ListDir(dir_.path()), (Names{"page.html"}));
}

TEST_F(HardeningTest, RefusedFileGetsNoBackup) {
  // Root without a user to demote to would pass the bits, so the test is skipped then.
  if (geteuid() == 0 && !RunnerIsDemoted()) GTEST_SKIP();
  const std::string page = dir_ / "page.html";
  WriteFile(page, kPage, 0444);
  CliResult r = RunCli({{"-i", "--backup", ".orig", page}});
  EXPECT_TRUE(r.Exited(1)) << r.Describe();
  EXPECT_EQ(ListDir(dir_.path()), (Names{"page.html"}));
}

// Both a recursive run and a single page whose output folder is the input folder are usage errors
// with status 2 pointing to '-i', and the page stays untouched.
TEST_F(HardeningTest, OutDirThatIsTheInputFolderIsAUsageError) {
  MakeDir(dir_ / "site");
  WriteFile(dir_ / "site/page.html", kPage);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-r", "--out-dir", dir_ / "site", dir_ / "site"},
        std::vector<std::string>{"--out-dir", dir_ / "site", dir_ / "site/page.html"}}) {
    CliResult r = RunCli({args});
    EXPECT_TRUE(r.Exited(2)) << r.Describe();
    EXPECT_TRUE(Mentions(r.err, "'-i'")) << r.err;
    EXPECT_EQ(ReadFile(dir_ / "site/page.html"), kPage);
  }
}

TEST_F(HardeningTest, ControlCharactersInNamesAreEscapedInMessages) {
  // The name holds a newline and an escape byte and is never created, so the run fails on it and
  // has to print it.
  const std::string name = dir_ / "evil\n\x1b[2Jname.html";
  CliResult r = RunCli({{"-i", name}});
  EXPECT_TRUE(r.Exited(1)) << r.Describe();
  // Control bytes appear as \x escapes, no raw escape byte reaches the terminal, and the only
  // newline is the one ending the message.
  EXPECT_TRUE(Mentions(r.err, "evil\\x0a\\x1b[2Jname.html")) << r.err;
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
}

}  // namespace
