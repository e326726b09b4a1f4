/*
 * Tests TMatch in file mode. There the source is a ";"-separated list of file names, and Matches()
 * reports whether the pattern is found in any line of any listed file. The FileSource fixture
 * gives each test a fresh temporary directory, writes files into it and removes it afterwards.
 * ListFiles turns on file mode before assigning the names. A row table checks how CR, LF, NUL and
 * very long lines divide a file into lines. The other tests cover empty names, files that cannot
 * be opened (EFOpenError), and that the files are left unchanged.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "matching/Match.h"
#include "tests/support/Files.h"

namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

// Each test gets a fresh directory of its own for the files it lists.
class FileSource : public testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "marklean-match-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, hence the mutable string; the ASSERT stops the test if
    // no directory could be made.
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Returns the full path so it can go straight into a ";"-separated list.
  std::string Write(const std::string& name, const std::string& bytes) {
    const fs::path path = dir_ / name;
    testsupport::WriteFile(path, bytes);
    return path.string();
  }
  // A path inside the directory that no test writes, for the open-failure cases.
  std::string Missing(const std::string& name) { return (dir_ / name).string(); }

  // A matcher in file mode over the given ";"-separated names.
  static void ListFiles(TMatch& match, const std::string& names) {
    // The mode must be set first: each mode keeps its own source, so assigning the names before
    // switching would set the text-mode source instead.
    match.SetSourceIsFile(true);
    match.SetSource(names);
  }

  fs::path dir_;
};

struct LinesRow {
  const char* name;
  std::string content;
  std::string pattern;
  bool matches;
};

class FileLines : public FileSource, public testing::WithParamInterface<LinesRow> {};

TEST_P(FileLines, Matches) {
  const LinesRow& row = GetParam();
  TMatch match(nullptr);
  match.SetPattern(row.pattern);
  ListFiles(match, Write("page.htm", row.content));
  EXPECT_EQ(match.Matches(), row.matches);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FileLines,
    testing::Values(
        LinesRow{"MatchInOneLine", "one\ntwo\nthree", "tw?", true},
        LinesRow{"MatchInLastLineWithoutBreak", "one\ntwo", "wo", true},
        LinesRow{"LetterCaseIgnored", "ONE\r\nTWO\r\n", "two", true},
        LinesRow{"CrEndsALine", "ab\rcd", "b?c", false},
        LinesRow{"LfEndsALine", "ab\ncd", "b*c", false},
        LinesRow{"CrLfEndsALineAsOne", "ab\r\ncd", "b??c", false},
        LinesRow{"LfCrIsTwoBreaks", "ab\n\rcd", "b*c", false},
        LinesRow{"LineMatchedFromItsStart", "xx\r\nab", "x?a", false},
        LinesRow{"EmptyFileHasNoLines", "", "", false},
        LinesRow{"LoneBreakIsOneEmptyLine", "\n", "", true},
        LinesRow{"NulEndsTheFile", "ab\0cd\nef"s, "cd", false},
        LinesRow{"NulEndsTheFileNotTheLine", "ab\0cd\nef"s, "ab", true},
        LinesRow{"NulAfterBreakEndsTheFile", "ab\n\0ef"s, "ef", false},
        LinesRow{"LeadingNulLeavesNoLines", "\0abc"s, "", false},
        LinesRow{"LongLineMatchedWhole", std::string(9000, 'x') + "needle", "needle", true},
        LinesRow{"LongLineStillEndsAtBreak", std::string(9000, 'x') + "nee\ndle", "needle", false},
        LinesRow{"LongLineAgainstPathologicalPattern", std::string(20000, 'a'),
                 "*a*a*a*a*a*a*a*a*a*a*b", false}),
    [](const testing::TestParamInfo<LinesRow>& info) { return info.param.name; });

TEST_F(FileSource, AnyLineOfAnyFileMatches) {
  TMatch match(nullptr);
  match.SetPattern("needle");
  // The needle is only in the second line of the second file, so every line of every file must be
  // tried.
  ListFiles(match, Write("a.htm", "hay\nhay") + ";" + Write("b.htm", "hay\r\nneedle\r\nhay"));
  EXPECT_TRUE(match.Matches());
  match.SetCaseSensitive(true);
  match.SetPattern("Needle");
  // After the change the result follows the current case setting and pattern: the file holds
  // "needle" in lower case only.
  EXPECT_FALSE(match.Matches());
}

TEST_F(FileSource, EmptyNamesAreSkipped) {
  TMatch match(nullptr);
  match.SetPattern("b");
  // Leading, doubled and trailing separators give empty names, and these are skipped rather than
  // opened.
  ListFiles(match, ";" + Write("a.htm", "a") + ";;" + Write("b.htm", "b") + ";");
  EXPECT_TRUE(match.Matches());
}

TEST_F(FileSource, NoFilesListedMatchesNothing) {
  TMatch match(nullptr);
  ListFiles(match, "");
  EXPECT_FALSE(match.Matches());
}

TEST_F(FileSource, MissingFileFailsNamingItAndChangesNothing) {
  TMatch match(nullptr);
  match.SetPattern("Abc");
  const std::string missing = Missing("gone.htm");
  const std::string names = Write("a.htm", "xyz") + ";" + missing;
  ListFiles(match, names);
  try {
    match.Matches();
    FAIL() << "a missing file was not reported";
  } catch (const EFOpenError& e) {
    // The error text is "Cannot open file " followed by the name exactly as listed.
    EXPECT_EQ(std::string(e.what()), "Cannot open file " + missing);
  }
  // A failed Matches() leaves pattern, source list, mode and case setting as they were before the
  // call.
  EXPECT_EQ(match.Pattern(), "Abc");
  EXPECT_EQ(match.Source(), names);
  EXPECT_TRUE(match.SourceIsFile());
  EXPECT_FALSE(match.CaseSensitive());
}

TEST_F(FileSource, MissingFileAfterAMatchStillFails) {
  TMatch match(nullptr);
  match.SetPattern("abc");
  ListFiles(match, Write("a.htm", "abc") + ";" + Missing("gone.htm"));
  // The file matching first does not end the search before the missing name is reached.
  EXPECT_THROW(match.Matches(), EFOpenError);
}

TEST_F(FileSource, DirectoryCannotBeOpenedAsAFile) {
  TMatch match(nullptr);
  match.SetPattern("");
  fs::create_directory(dir_ / "sub");
  ListFiles(match, (dir_ / "sub").string());
  EXPECT_THROW(match.Matches(), EFOpenError);
}

TEST_F(FileSource, FifoAndDeviceCannotBeOpenedAsFiles) {
  // Opening a FIFO without a writer would wait for ever.
  TMatch match(nullptr);
  match.SetPattern("");
  const std::string fifo = (dir_ / "pipe").string();
  // Owner read/write; the ASSERT stops here because the loop below needs the FIFO to exist.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // /dev/zero never ends; the s suffix makes both entries std::string for the initializer list.
  for (const std::string& name : {fifo, "/dev/zero"s}) {
    ListFiles(match, name);
    EXPECT_THROW(match.Matches(), EFOpenError) << name;
  }
}

TEST_F(FileSource, NameWithLeadingBlankIsAnotherFile) {
  TMatch match(nullptr);
  match.SetPattern("x");
  const std::string real = Write("a.htm", "x");
  // The blank after ";" stays part of the second name, so " <path>" is a different file that does
  // not exist.
  ListFiles(match, real + "; " + real);
  EXPECT_THROW(match.Matches(), EFOpenError);
}

TEST_F(FileSource, FilesAreLeftAsTheyWere) {
  TMatch match(nullptr);
  match.SetPattern("abc");
  // Mixed case and CR LF, so the check below would notice folding or line-break changes written
  // back to the file.
  const std::string name = Write("a.htm", "xAbCx\r\n");
  ListFiles(match, name);
  EXPECT_TRUE(match.Matches());
  EXPECT_EQ(testsupport::ReadFile(name), "xAbCx\r\n");
}

}  // namespace
