// marklean-cli over folders (-r) and into --out-dir: which files are done,
// where their results go, and the results that would clash.
#include <unistd.h>

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tests/cli/CliTest.h"

namespace clitest {
namespace {

// ---------------------------------------------------------------------------
// Folders.

TEST_F(CliTest, RecursiveWritesUnderOutDirAtTheSameRelativePath) {
  // MakeSite builds the tree that every folder test shares. The expected reports show that its
  // default-extension pages are a.html and B.HTM. The added sub/e.SHTML checks that an upper-case
  // extension in a subfolder is matched too.
  MakeSite(Path("site"));
  WriteFile(Path("site/sub/e.SHTML"), "e   e");
  // Each --stats line goes to standard error, and a total follows because more than one file was
  // done. The totals trace as 5+18+5 = 28 bytes in and 3+8+3 = 14 bytes out, so 50% is saved. For
  // a.html, 10/18 = 55.6% prints as 56%.
  Result r = Run({"-r", "--stats", "--out-dir", "dist", "site"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  // Web documents only: scripts, style sheets and text are not touched
  // unless --ext asks for them.
  EXPECT_EQ(r.err,
            "site/B.HTM: 5 -> 3 bytes, saved 40%\n"
            "site/a.html: 18 -> 8 bytes, saved 56%\n"
            "site/sub/e.SHTML: 5 -> 3 bytes, saved 40%\n"
            "total: 3 files, 28 -> 14 bytes, saved 50%\n");
  // In the copy, a.html turns <strong> into <b>, while the last check shows the source keeps its
  // own text, so --out-dir leaves the tree as it was.
  EXPECT_EQ(ReadFile(Path("dist/a.html")), "<b>a</b>");
  EXPECT_EQ(ReadFile(Path("dist/B.HTM")), "B B");
  EXPECT_EQ(ReadFile(Path("dist/sub/e.SHTML")), "e e");
  // Names lists only the top level of a folder. Folders without a result are not created under
  // dist: sub/deep, which holds only d.js, is absent.
  EXPECT_EQ(Names(Path("dist")), (std::set<std::string>{"B.HTM", "a.html", "sub"}));
  EXPECT_EQ(Names(Path("dist/sub")), (std::set<std::string>{"e.SHTML"}));
  EXPECT_EQ(ReadFile(Path("site/a.html")), "<strong>a</strong>");
}

TEST_F(CliTest, ExtReplacesTheExtensionList) {
  MakeSite(Path("site"));
  // The --ext value mixes ';', ',' and space separators, a leading dot, a '*.' pattern and upper
  // case. It replaces the default list: html is gone, so a.html gets no result, while 'htm' still
  // matches B.HTM and 'EXE' matches tool.exe.
  Result r = Run({"-r", "--out-dir=dist", "--ext", "EXE; .htm,*.JS", "site"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(Names(Path("dist")), (std::set<std::string>{"B.HTM", "sub", "tool.exe"}));
  // sub holds only deep because c.Css is not in the list.
  EXPECT_EQ(Names(Path("dist/sub")), (std::set<std::string>{"deep"}));
  EXPECT_EQ(ReadFile(Path("dist/tool.exe")), "x x");
  EXPECT_EQ(ReadFile(Path("dist/sub/deep/d.js")), "d d");
}

// The short flags are bundled as -ri, meaning -r and -i. No --out-dir is needed, because each file
// is replaced where it lies.
TEST_F(CliTest, RecursiveInPlaceReplacesTheFilesOfTheTree) {
  MakeSite(Path("site"));
  Result r = Run({"-ri", "site"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(ReadFile(Path("site/a.html")), "<b>a</b>");
  EXPECT_EQ(ReadFile(Path("site/B.HTM")), "B B");
  // Files outside the default extensions keep their runs of spaces, which shows they were not
  // rewritten.
  EXPECT_EQ(ReadFile(Path("site/sub/deep/d.js")), "d   d");
  EXPECT_EQ(ReadFile(Path("site/sub/c.Css")), "c   c");
  EXPECT_EQ(ReadFile(Path("site/notes.txt")), "t  t");
  EXPECT_EQ(ReadFile(Path("site/tool.exe")), "x   x");
  EXPECT_EQ(ReadFile(Path("site/README")), "r   r");
}

TEST_F(CliTest, RecursiveDoesNotFollowLinkedFoldersOrItsOwnOutput) {
  MakeSite(Path("site"));
  // site/sub/loop points back at site itself, so a walk that followed linked folders would go
  // through the tree again and again.
  ASSERT_EQ(symlink("..", Path("site/sub/loop").c_str()), 0);
  // A result folder inside the tree, as an earlier run left it.
  WriteFile(Path("site/min/old.html"), "o   o");
  // The output folder lies inside the tree being walked. If the walk entered it, old.html would be
  // done and results would be fed back in as inputs.
  Result r = Run({"-r", "--stats", "--out-dir", "site/min", "site"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.err.find("loop"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("old.html"), std::string::npos) << r.err;
  // Two files means only a.html and B.HTM; neither the link nor the old result folder shows up in
  // any report.
  EXPECT_NE(r.err.find("total: 2 files"), std::string::npos) << r.err;
}

TEST_F(CliTest, FileNamedDirectlyGoesIntoOutDir) {
  WriteFile(Path("x/page.html"), kPage);
  // A file named directly keeps only its base name under --out-dir, and the nested new/dist is
  // created as needed.
  Result r = Run({"--out-dir", "new/dist", "x/page.html"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(ReadFile(Path("new/dist/page.html")), Optimized(kPage));
}

TEST_F(CliTest, TwoResultsForOneOutputPathAreRefused) {
  WriteFile(Path("a/page.html"), "a   a");
  WriteFile(Path("b/page.html"), "b   b");
  // Both inputs share a base name, so both map to dist/page.html. The first keeps that path and
  // the second is refused.
  Result r = Run({"--out-dir", "dist", "a/page.html", "b/page.html"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.err,
            "marklean-cli: b/page.html: its result would overwrite that of a/page.html "
            "(both go to dist/page.html)\n");
  // The first result is still written, even though the run ends with status 1.
  EXPECT_EQ(ReadFile(Path("dist/page.html")), "a a");
}

TEST_F(CliTest, AResultOverAnotherInputIsRefused) {
  WriteFile(Path("a/page.html"), "a   a");
  WriteFile(Path("b/page.html"), "b   b");
  // With --out-dir b, a's result would land on b/page.html, which is itself an input, and b's
  // result would land on the same path. Each refusal gets its own line.
  Result r = Run({"--out-dir", "b", "a/page.html", "b/page.html"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.err,
            "marklean-cli: a/page.html: its result would overwrite b/page.html, another input\n"
            "marklean-cli: b/page.html: its result would overwrite that of a/page.html "
            "(both go to b/page.html)\n");
  // b/page.html keeps its spaces, so nothing was written over it.
  EXPECT_EQ(ReadFile(Path("b/page.html")), "b   b");
}

// A folder of results found missing spares the look at each result in it,
// and at nothing else: not at a folder whose name begins the same, nor at
// the output folder above it.
TEST_F(CliTest, AResultOverAnotherInputIsRefusedBesideAMissingFolder) {
  // In each case a result already on disk is a hard link to another input. The refusal must still
  // be found when the earlier input's result folder does not exist yet.
  struct Case {
    const char* shows;
    const char* missing;   // input found first, whose result is missing
    const char* over;      // input whose result, already there, is a link to `missing`
    const char* existing;  // that result
  };
  const Case cases[] = {
      {"folder named like the missing one", "site/a/page.html", "site/ab/page.html",
       "out/ab/page.html"},
      {"the output folder itself", "site/a/b/page.html", "site/z.html", "out/z.html"},
      {"a folder above the missing one", "site/a/b/c/page.html", "site/a/page.html",
       "out/a/page.html"},
      {"a result missing where others are there", "site/a/1.html", "site/a/2.html", "out/a/2.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    // Each case works in its own folder named by its index in cases, e.g. case-0/, so the cases
    // cannot see each other's files.
    const std::string root = "case-" + std::to_string(&c - cases) + "/";
    WriteFile(Path(root + c.missing), "a   a");
    WriteFile(Path(root + c.over), "b   b");
    fs::create_directories(Path(root + c.existing).parent_path());
    // A hard link gives the result path and the input one shared file under different names, so
    // only a same-file check, not a name comparison, can detect the overlap.
    fs::create_hard_link(Path(root + c.missing), Path(root + c.existing));
    Result r = Run({"-r", "--out-dir", root + "out", root + "site"});
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.err, "marklean-cli: " + root + c.over + ": its result would overwrite " + root +
                         c.missing + ", another input\n");
    // Both inputs keep their spaces: neither was overwritten, not even through the link.
    EXPECT_EQ(ReadFile(Path(root + c.missing)), "a   a");
    EXPECT_EQ(ReadFile(Path(root + c.over)), "b   b");
  }
}

TEST_F(CliTest, OutDirDoesAFileNamedTwiceOnce) {
  WriteFile(Path("a/page.html"), "a   a");
  // a/../a/page.html names the same file by another path. It is done once, so there is no clash
  // error and a single report line, with no total since only one file was done.
  Result r = Run({"--stats", "--out-dir", "dist", "a/page.html", "a/../a/page.html"});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.err, "a/page.html: 5 -> 3 bytes, saved 40%\n");
  EXPECT_EQ(ReadFile(Path("dist/page.html")), "a a");
}

}  // namespace
}  // namespace clitest
