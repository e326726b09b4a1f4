// Backup and restore, and the failures of a run: each mended behaviour has
// its rows here.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "optimizer/Saving.h"
#include "tests/app/AppFixture.h"

namespace {

const std::string kRestored = "Your file has been restored to its original state";
// CR LF breaks and runs of spaces leave the optimizer something to remove, so the optimized copy
// differs from these 55 bytes (8 + 38 + 9) and a restore can be seen.
const std::string kPage = "<html>\r\n<body>  <strong>Hi</strong>  </body>\r\n</html>\r\n";

using RestoreTest = AppTest;

// Each row runs in place with no output path, checks that the memo shows the loaded bytes, then
// checks that the OrvexButton12 press writes those bytes back exactly and keeps page 4.
TEST_F(RestoreTest, InPlaceRestoreGivesBackTheExactBytes) {
  struct Row {
    const char* what;
    std::string bytes;
  };
  // The NUL row gives an explicit length of 16, because the char pointer constructor would stop at
  // the NUL and drop "b  </p>\r\n".
  const Row rows[] = {
      {"CR LF breaks", kPage},
      {"lone LF breaks stay LF", "<p>\n<b>  x  </b>\n</p>\n"},
      {"lone CR and LF CR stay", "<p>\r<b>  x</b>\n\r</p>"},
      {"NUL bytes are kept", std::string("<p>  a\0b  </p>\r\n", 16)},
      {"no break at the end", "<p>  last line  </p>"},
      {"an empty document", ""},
  };
  for (const Row& row : rows) {
    // Clearing the desktop between rows keeps each row's Messages() to its own single entry, which
    // the equality check below needs.
    desktop_.Clear();
    const std::string input = MakeFile("page.htm", row.bytes);
    Run(input);
    ASSERT_EQ(form1->CurrentPage(), 4) << row.what;
    EXPECT_EQ(Find<TMemo>("Memo1")->Text(), row.bytes) << row.what;
    Click("OrvexButton12");
    EXPECT_EQ(ReadBytes(input), row.bytes) << row.what;
    EXPECT_EQ(Messages(), std::vector<std::string>{kRestored}) << row.what;
    EXPECT_EQ(form1->CurrentPage(), 4) << row.what;
    Click("OrvexButton11");
  }
}

// With a separate output, restore deletes the output and writes the kept copy back over the input.
TEST_F(RestoreTest, AnotherOutputIsDeletedAndTheInputWrittenAgain) {
  const std::string input = MakeFile("page.htm", kPage);
  const std::string output = Path("other.htm");
  Run(input, output);
  ASSERT_TRUE(Exists(output));
  Click("OrvexButton12");
  EXPECT_EQ(ReadBytes(input), kPage);
  EXPECT_FALSE(Exists(output));
  EXPECT_EQ(Messages(), std::vector<std::string>{kRestored});

  // A second press writes the input again; the missing output is no error.
  Click("OrvexButton12");
  // The second press finds no output to delete, still rewrites the input, and adds a second
  // success message with no error.
  EXPECT_EQ(ReadBytes(input), kPage);
  EXPECT_EQ(Messages(), (std::vector<std::string>{kRestored, kRestored}));
  EXPECT_TRUE(Errors().empty());
}

// The output path begins with the whole input path, and the expected result is the in-place one:
// the output stays and holds the original bytes.
TEST_F(RestoreTest, AnOutputWhosePathContainsTheInputCountsAsTheSameFile) {
  const std::string input = MakeFile("page.htm", kPage);
  const std::string output = Path("page.htm.bak");
  Run(input, output);
  Click("OrvexButton12");
  EXPECT_EQ(ReadBytes(output), kPage);
  EXPECT_EQ(ReadBytes(input), kPage);
  EXPECT_TRUE(Exists(output));
}

// Typed relative to the working folder, "page.htm" names the input itself, so restore must not
// delete it as a separate output.
TEST_F(RestoreTest, ARelativeOutputNamingTheInputIsNotDeleted) {
  const std::string input = MakeFile("page.htm", kPage);
  const QString before = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir_.path()));
  Run(input, "page.htm");
  ASSERT_EQ(form1->CurrentPage(), 4);
  // Match compares the typed text with the absolute input path and finds them different, so
  // restore cannot treat these as one file by comparing text alone.
  EXPECT_FALSE(Find<TMatch>("Match")->Matches());  // the texts differ
  Click("OrvexButton12");
  // The working folder is reset before the next assertion, so a failed check cannot leave later
  // tests resolving paths inside this test's folder.
  QDir::setCurrent(before);
  ASSERT_TRUE(Exists(input));
  EXPECT_EQ(ReadBytes(input), kPage);
  EXPECT_EQ(Messages(), std::vector<std::string>{kRestored});
}

// A symbolic link to the input, given as the output, names the same file; restore must leave the
// input in place with its original bytes.
TEST_F(RestoreTest, ALinkToTheInputIsNotDeleted) {
  const std::string input = MakeFile("page.htm", kPage);
  const std::string link = Path("link.htm");
  ASSERT_EQ(::symlink(input.c_str(), link.c_str()), 0);
  BrowseAndNext(input);
  Type(Find<TEdit>("Edit2"), link);
  Click("OrvexButton10");
  ASSERT_EQ(form1->CurrentPage(), 4);
  Click("OrvexButton12");
  EXPECT_EQ(ReadBytes(input), kPage);
  EXPECT_TRUE(Exists(input));
}

// When the input cannot be written back, restore reports one error naming the input, shows no
// success message and keeps the output.
TEST_F(RestoreTest, AFailedRestoreShowsTheErrorAndDeletesNothing) {
  const std::string input = MakeFile("page.htm", kPage);
  const std::string output = Path("other.htm");
  Run(input, output);
  // The input has become a folder: the copy cannot be written back.
  ASSERT_EQ(::unlink(input.c_str()), 0);
  // A folder at the input path makes writing the file fail whatever the mode bits, so this holds
  // for the superuser too.
  ASSERT_EQ(::mkdir(input.c_str(), 0755), 0);
  Click("OrvexButton12");
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors()[0].find("page.htm"), std::string::npos);
  EXPECT_TRUE(Messages().empty());
  EXPECT_TRUE(Exists(output));
}

// --- mend 1: a failed load or save stops the run on page 3 --------------------

TEST_F(RestoreTest, AFailedLoadStopsOnPageThreeAndWritesNothing) {
  const std::string input = MakeFile("page.htm", kPage);
  const std::string output = Path("out.htm");
  BrowseAndNext(input);
  Type(Find<TEdit>("Edit2"), output);
  // The input is removed after it was chosen but before the run press, so the load is what fails.
  ASSERT_EQ(::unlink(input.c_str()), 0);
  Click("OrvexButton10");
  // The run stays on page 3 and reports one message naming the input. No output file is created,
  // and Label13 keeps its design caption because no new size was computed.
  EXPECT_EQ(form1->CurrentPage(), 3);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_NE(Messages()[0].find(input), std::string::npos);
  EXPECT_FALSE(Exists(output));
  EXPECT_EQ(Find<TLabel>("Label13")->Caption(), "Label13");
}

// A successful earlier run leaves a loaded document behind; the failed second load must not save
// that document to the new output.
TEST_F(RestoreTest, AFailedLoadAfterAnEarlierRunWritesNoEarlierDocument) {
  const std::string first = MakeFile("first.htm", kPage);
  Run(first);
  Click("OrvexButton11");
  const std::string second = MakeFile("second.htm", "<p>second</p>");
  const std::string output = Path("out.htm");
  BrowseAndNext(second);
  Type(Find<TEdit>("Edit2"), output);
  ASSERT_EQ(::unlink(second.c_str()), 0);
  Click("OrvexButton10");
  EXPECT_EQ(form1->CurrentPage(), 3);
  EXPECT_FALSE(Exists(output));
}

TEST_F(RestoreTest, AFailedSaveStopsOnPageThreeWithTheReason) {
  const std::string input = MakeFile("page.htm", kPage);
  // A path under folders that do not exist makes the save fail; the message must name the output,
  // and the input keeps its bytes.
  const std::string output = Path("no/such/folder/out.htm");
  Run(input, output);
  EXPECT_EQ(form1->CurrentPage(), 3);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_NE(Messages()[0].find(output), std::string::npos);
  EXPECT_EQ(ReadBytes(input), kPage);
}

// --- mend 2: the previous size is the size the run loaded ---------------------

TEST_F(RestoreTest, ATypedPathGivesTheRightPreviousSize) {
  // The path is typed rather than browsed, so Label12 must still show the size the run loaded,
  // here "55".
  const std::string input = MakeFile("page.htm", kPage);
  Type(Find<TEdit>("Edit1"), input);
  Click("OrvexButton2");
  Click("OrvexButton6");
  Click("OrvexButton10");
  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(form1->CurrentPage(), 4);
  EXPECT_EQ(Find<TLabel>("Label12")->Caption(), std::to_string(kPage.size()));
}

// The earlier run loaded 110 bytes. After a 55-byte file is typed, Label12 must read 55, and the
// progress must be SavingPercent of 55 and of the optimized size of small on disk.
TEST_F(RestoreTest, APathTypedAfterNewFileIsMeasuredByTheRun) {
  const std::string big = MakeFile("big.htm", kPage + kPage);
  Run(big);
  Click("OrvexButton11");
  const std::string small = MakeFile("small.htm", kPage);
  Type(Find<TEdit>("Edit1"), small);
  Click("OrvexButton2");
  Click("OrvexButton6");
  Click("OrvexButton10");
  EXPECT_EQ(Find<TLabel>("Label12")->Caption(), std::to_string(kPage.size()));
  EXPECT_EQ(Find<TCylinder>("Cylinder1")->Progress(),
            SavingPercent(static_cast<int64_t>(kPage.size()),
                          static_cast<int64_t>(ReadBytes(small).size())));
}

// A zero-byte input gives a previous size of 0, and the expected progress is 0 with no error.
TEST_F(RestoreTest, AnEmptyInputShowsNoSaving) {
  const std::string input = MakeFile("empty.htm", "");
  Run(input);
  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(form1->CurrentPage(), 4);
  EXPECT_EQ(Find<TLabel>("Label12")->Caption(), "0");
  EXPECT_EQ(Find<TLabel>("Label13")->Caption(), "0");
  EXPECT_EQ(Find<TCylinder>("Cylinder1")->Progress(), 0);
}

TEST_F(RestoreTest, ADocumentThatOptimizesAwayLeavesAnEmptyOutput) {
  // Six bytes of nothing but breaks optimize to an empty file: new size 0, progress 100, no
  // message. Restore then brings all six back.
  const std::string input = MakeFile("breaks.htm", "\r\n\r\n\n\r");
  Run(input);
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(form1->CurrentPage(), 4);
  EXPECT_EQ(ReadBytes(input), "");
  EXPECT_EQ(Find<TLabel>("Label13")->Caption(), "0");
  EXPECT_EQ(Find<TCylinder>("Cylinder1")->Progress(), 100);
  Click("OrvexButton12");
  EXPECT_EQ(ReadBytes(input), "\r\n\r\n\n\r");
}

// --- mend 3: the input is only read -------------------------------------------

TEST_F(RestoreTest, AReadOnlyInputIsMeasuredAndOptimizedIntoAnotherFile) {
  const std::string input = MakeFile("page.htm", kPage);
  // Mode 0444 clears every write bit; measuring and optimizing into another file need only reads
  // of the input.
  ASSERT_EQ(::chmod(input.c_str(), 0444), 0);
  const std::string output = Path("out.htm");
  Run(input, output);
  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(Find<TLabel>("Label12")->Caption(), std::to_string(kPage.size()));
  EXPECT_EQ(form1->CurrentPage(), 4);
  EXPECT_LT(ReadBytes(output).size(), kPage.size());
}

TEST_F(RestoreTest, SavingOverAReadOnlyFileFailsWithTheReason) {
  // The superuser is not bound by mode bits, so the in-place save would succeed and the test could
  // not show the failure.
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  const std::string input = MakeFile("page.htm", kPage);
  ASSERT_EQ(::chmod(input.c_str(), 0444), 0);
  Run(input);
  EXPECT_EQ(form1->CurrentPage(), 3);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_NE(Messages()[0].find(input), std::string::npos);
  EXPECT_EQ(ReadBytes(input), kPage);
}

// --- mend 5: an unreadable copy keeps page 1 ----------------------------------

TEST_F(RestoreTest, AnUnreadableInputKeepsPageOneAndTheOldCopy) {
  const std::string first = MakeFile("first.htm", "first");
  // OrvexButton9 and then OrvexButton5 bring the form back to page 1 with the first file still
  // loaded, as the assertion checks.
  BrowseAndNext(first);
  Click("OrvexButton9");
  Click("OrvexButton5");
  ASSERT_EQ(form1->CurrentPage(), 1);
  // A file that exists but cannot be read, even by the superuser.
  std::string unreadable = "/proc/self/mem";
  if (!Exists(unreadable)) {
    unreadable = MakeFile("locked.htm", "locked");
    ASSERT_EQ(::chmod(unreadable.c_str(), 0), 0);
  }
  // Pressing OrvexButton2 with an unreadable path must give one error naming it and leave page 1,
  // the memo, the Match pattern and Edit2 as the first file set them.
  Type(Find<TEdit>("Edit1"), unreadable);
  Click("OrvexButton2");
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors()[0].find(unreadable), std::string::npos);
  EXPECT_EQ(form1->CurrentPage(), 1);
  EXPECT_EQ(Find<TMemo>("Memo1")->Text(), "first");
  EXPECT_EQ(Find<TMatch>("Match")->Pattern(), first);
  EXPECT_EQ(Find<TEdit>("Edit2")->Text(), first);
}

}  // namespace

namespace {

// --- a separate output: Restore undoes what the run changed -------------------

struct FileId {
  // Device and inode together identify a file, so equal ids mean one file under any name.
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileId&) const = default;
};

// When stat fails, as for a removed file, a default-constructed id is returned instead of an
// error.
FileId IdOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  return {info.st_dev, info.st_ino};
}

// Each row runs into out.htm and changes the input afterwards. After restore it checks whether a
// confirmation was asked, the input's bytes and inode, that the output is gone, and that there is
// one message.
TEST_F(RestoreTest, WithAnotherOutputTheInputIsOnlyReplacedWhenItChangedAndTheUserAgrees) {
  struct Row {
    const char* what;
    std::function<void(const std::string& input)> meanwhile;  // after the run
    int answer;              // to a question about the input (none: mrNone)
    bool inputKeepsItsFile;  // same inode as before Restore
    std::string inputAfter;  // "" for the document as it was
    // Whether that one message is kRestored; the No row expects some other message.
    bool restoredMessage;
  };
  const std::string edited = "<p>edited since</p>\r\n";
  const Row rows[] = {
      {"unchanged: left alone", [](const std::string&) {}, mrNone, true, "", true},
      {"unchanged and read-only: left alone",
       [](const std::string& input) { ASSERT_EQ(::chmod(input.c_str(), 0444), 0); }, mrNone, true,
       "", true},
      {"edited since, No keeps the edit",
       [&](const std::string& input) { WriteBytes(input, edited); }, mrNo, true, edited, false},
      {"edited since, Yes replaces it",
       [&](const std::string& input) { WriteBytes(input, edited); }, mrYes, false, "", true},
      {"removed since: written back",
       [](const std::string& input) { ASSERT_EQ(::unlink(input.c_str()), 0); }, mrNone, false, "",
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    desktop_.Clear();
    // Each row gets its own input name, from in-0.htm to in-4.htm, built from the row's index so
    // that files of earlier rows are not reused.
    const std::string input =
        MakeFile(std::string("in-") + std::to_string(&row - rows) + ".htm", kPage);
    const std::string output = Path("out.htm");
    Run(input, output);
    ASSERT_EQ(form1->CurrentPage(), 4);
    row.meanwhile(input);
    // The id is taken after meanwhile, so inputKeepsItsFile compares against the file as restore
    // finds it; for the removed row it is the default id.
    const FileId before = IdOf(input);
    // Only rows that expect a question queue an answer for the desktop to give.
    if (row.answer != mrNone) desktop_.NextAnswer(row.answer);
    Click("OrvexButton12");
    const auto asked = desktop_.Requests(TDesktopRequest::Confirmation);
    if (row.answer == mrNone) {
      EXPECT_TRUE(asked.empty());
    } else {
      ASSERT_EQ(asked.size(), 1u);
      EXPECT_NE(asked[0].text.find(input), std::string::npos) << asked[0].text;
      // Enter keeps what the user saved.
      EXPECT_EQ(asked[0].defaultAnswer, mrNo);
    }
    EXPECT_EQ(ReadBytes(input), row.inputAfter.empty() ? kPage : row.inputAfter);
    // An unchanged inode means restore left the existing file or wrote into it; the Yes and
    // removed rows expect a different file.
    EXPECT_EQ(IdOf(input) == before, row.inputKeepsItsFile);
    EXPECT_FALSE(Exists(output));
    EXPECT_TRUE(Errors().empty());
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0] == kRestored, row.restoredMessage) << Messages()[0];
    Click("OrvexButton11");
  }
}

// Making the output's folder read-only after the run blocks deleting the output. Restore must
// report one error giving the output path and the EACCES text, with no success message.
TEST_F(RestoreTest, AnOutputInAFolderMadeReadOnlyIsReportedAsNotRemoved) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  const std::string input = MakeFile("page.htm", kPage);
  ASSERT_EQ(::mkdir(Path("out").c_str(), 0755), 0);
  const std::string output = Path("out/page.htm");
  Run(input, output);
  ASSERT_EQ(form1->CurrentPage(), 4);
  // The folder's write bit is removed only after the run, so the run itself can still create the
  // output.
  ASSERT_EQ(::chmod(Path("out").c_str(), 0555), 0);
  Click("OrvexButton12");
  ::chmod(Path("out").c_str(), 0755);
  EXPECT_TRUE(Exists(output));
  EXPECT_EQ(ReadBytes(input), kPage);
  EXPECT_TRUE(Messages().empty());
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors()[0].find(output), std::string::npos) << Errors()[0];
  EXPECT_NE(Errors()[0].find(std::strerror(EACCES)), std::string::npos) << Errors()[0];
}

// A hard link shares the inode, so the two names are one file: the run writes in place with no
// confirmation, and restore brings back both names.
TEST_F(RestoreTest, AnOutputThatIsAHardLinkOfTheInputIsTheInput) {
  const std::string input = MakeFile("page.htm", kPage);
  const std::string link = Path("link.htm");
  ASSERT_EQ(::link(input.c_str(), link.c_str()), 0);
  const FileId id = IdOf(input);
  Run(input, link);
  ASSERT_EQ(form1->CurrentPage(), 4);
  // Written in place: one file under both names, optimized.
  EXPECT_TRUE(desktop_.Requests(TDesktopRequest::Confirmation).empty());
  // Both names keep the original inode after the run, which shows the optimized text went into the
  // existing file.
  EXPECT_EQ(IdOf(input), id);
  EXPECT_EQ(IdOf(link), id);
  EXPECT_LT(ReadBytes(input).size(), kPage.size());
  Click("OrvexButton12");
  EXPECT_EQ(ReadBytes(input), kPage);
  EXPECT_EQ(ReadBytes(link), kPage);
  EXPECT_EQ(IdOf(link), id);
  EXPECT_EQ(Messages(), std::vector<std::string>{kRestored});
}

}  // namespace
