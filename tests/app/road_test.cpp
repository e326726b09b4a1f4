// One optimization from the first page to the result, as a user walks it.
#include "optimizer/Saving.h"
#include "tests/app/AppFixture.h"

namespace {

// Its CRLF line ends, run of spaces, blank line and attributes give the default options something
// to remove; tests compare sizes against kPage.size(), so editing this page changes the expected
// label texts with it.
const std::string kPage =
    "<html>\r\n<body>\r\n<p align=center>Hello   <strong>world</strong></p>\r\n\r\n"
    "<a href=\"x.htm\">link</a>\r\n</body>\r\n</html>\r\n";

using RoadTest = AppTest;

// All four page panels start visible because a later page is reached by hiding the ones above it,
// as ToPage in window_test.cpp does with Panel5, Panel6 and Panel8.
TEST_F(RoadTest, StartsOnPageOneWithDesignTexts) {
  EXPECT_EQ(form1->CurrentPage(), 1);
  for (TPanel* page : {Find<TPanel>("Panel5"), Find<TPanel>("Panel6"), Find<TPanel>("Panel8"),
                       Find<TPanel>("Panel17")})
    EXPECT_TRUE(page->Visible());
  // Until a file is measured, these labels keep captions equal to their control names; later tests
  // compare against these texts to show that nothing was written.
  EXPECT_EQ(Find<TLabel>("Label12")->Caption(), "Label12");
  EXPECT_EQ(Find<TLabel>("Label13")->Caption(), "Label13");
  EXPECT_EQ(Find<TLabel>("Label16")->Caption(), "Label16");
  EXPECT_FALSE(Find<TLabel>("Label17")->Visible());
  EXPECT_TRUE(Find<TMemo>("Memo1")->Text().empty());
  EXPECT_FALSE(Find<THTMLCompressor>("HTML")->BlockquoteToUl());
}

// desktop_.NextFile queues the path that the fake open dialog will return, so OrvexButton3 gets a
// file without a real dialog.
TEST_F(RoadTest, BrowseShowsTheDialogAndMeasuresTheFile) {
  const std::string input = MakeFile("page.htm", kPage);
  desktop_.NextFile(input);
  Click("OrvexButton3");
  const auto dialogs = desktop_.Requests(TDesktopRequest::OpenFile);
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].caption, "Choose the web document you would like to optimize");
  EXPECT_EQ(QtFileFilter(dialogs[0].filter),
            "Web Documents (*.htm *.html *.asp *.cfm *.cfml *.dbm *.css *.php *.php3 *.pht "
            "*.phtml *.shtm *.shtml *.asa *.js *.vb *.vbs *.bas *.cgi *.pl *.txt *.sql *.vtm "
            "*.vtml *.wml)");
  EXPECT_EQ(Find<TEdit>("Edit1")->Text(), input);
  // Label12 gets the file's byte count as decimal text, and browsing alone never leaves page 1.
  EXPECT_EQ(Find<TLabel>("Label12")->Caption(), std::to_string(kPage.size()));
  EXPECT_EQ(form1->CurrentPage(), 1);
}

TEST_F(RoadTest, CancelledBrowseChangesNothing) {
  Type(Find<TEdit>("Edit1"), "typed.htm");
  // NextCancel makes the dialog return nothing, so the typed path and the design caption must both
  // survive.
  desktop_.NextCancel();
  Click("OrvexButton3");
  EXPECT_EQ(Find<TEdit>("Edit1")->Text(), "typed.htm");
  EXPECT_EQ(Find<TLabel>("Label12")->Caption(), "Label12");
}

// The dialog still hands back the path, so Edit1 takes it, but measuring fails: exactly one error
// that names the file, and Label12 keeps its earlier caption.
TEST_F(RoadTest, BrowseOfAMissingFileReportsItAndKeepsTheOldSize) {
  desktop_.NextFile(Path("missing.htm"));
  Click("OrvexButton3");
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors()[0].find("missing.htm"), std::string::npos);
  EXPECT_EQ(desktop_.Requests(TDesktopRequest::Error)[0].caption, "Marklean 1.1");
  EXPECT_EQ(Find<TEdit>("Edit1")->Text(), Path("missing.htm"));
  EXPECT_EQ(Find<TLabel>("Label12")->Caption(), "Label12");
}

TEST_F(RoadTest, OptimizesInPlaceAndShowsTheResult) {
  const std::string input = MakeFile("page.htm", kPage);
  // Run is given no output path here, so the optimized text overwrites the input file and
  // ReadBytes(input) reads the result.
  Run(input);

  EXPECT_EQ(form1->CurrentPage(), 4);
  EXPECT_TRUE(Errors().empty());
  EXPECT_TRUE(Messages().empty());
  const std::string optimized = ReadBytes(input);
  EXPECT_LT(optimized.size(), kPage.size());
  // Label12 still holds the original size and Label13 the new one; both come from byte counts, not
  // characters.
  EXPECT_EQ(Find<TLabel>("Label12")->Caption(), std::to_string(kPage.size()));
  EXPECT_EQ(Find<TLabel>("Label13")->Caption(), std::to_string(optimized.size()));
  // The cylinder shows the same rounded percentage that SavingPercent gives for the two sizes; it
  // is positive here because the output is smaller.
  EXPECT_EQ(
      Find<TCylinder>("Cylinder1")->Progress(),
      SavingPercent(static_cast<int64_t>(kPage.size()), static_cast<int64_t>(optimized.size())));
  EXPECT_GT(Find<TCylinder>("Cylinder1")->Progress(), 0);
  // Only the file name is shown, while Match keeps the full path as both pattern and source.
  EXPECT_EQ(Find<TLabel>("Label16")->Caption(), "page.htm");
  EXPECT_TRUE(Find<TLabel>("Label17")->Visible());
  EXPECT_EQ(Find<TMatch>("Match")->Pattern(), input);
  EXPECT_EQ(Find<TMatch>("Match")->Source(), input);
}

TEST_F(RoadTest, WritesIntoAnotherOutputAndLeavesTheInput) {
  const std::string input = MakeFile("page.htm", kPage);
  const std::string output = Path("small.htm");
  desktop_.NextFile(input);
  Click("OrvexButton3");
  // OrvexButton2 is Next, OrvexButton6 reaches page 3, OrvexButton7 asks where to save and
  // OrvexButton10 runs the optimization.
  Click("OrvexButton2");
  Click("OrvexButton6");
  desktop_.NextFile(output);
  Click("OrvexButton7");
  const auto saves = desktop_.Requests(TDesktopRequest::SaveFile);
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(saves[0].caption, "Save you web document as a different file");
  // The save dialog has no filter and asks before overwriting an existing file.
  EXPECT_TRUE(saves[0].filter.empty());
  EXPECT_TRUE(saves[0].overwritePrompt);
  EXPECT_EQ(Find<TEdit>("Edit2")->Text(), output);
  Click("OrvexButton10");

  EXPECT_EQ(form1->CurrentPage(), 4);
  // With a separate output chosen, the input must stay byte for byte as it was.
  EXPECT_EQ(ReadBytes(input), kPage);
  EXPECT_LT(ReadBytes(output).size(), kPage.size());
  EXPECT_EQ(Find<TLabel>("Label16")->Caption(), "small.htm");
}

TEST_F(RoadTest, TheOptionsComeFromTheSevenBoxes) {
  const std::string input = MakeFile("page.htm", kPage);
  desktop_.NextFile(input);
  Click("OrvexButton3");
  Click("OrvexButton2");
  for (const char* box : {"CheckBox1", "CheckBox3", "CheckBox6"}) Click(box);
  Click("OrvexButton6");
  // The options are read when OrvexButton6 is clicked; the three clicked boxes come back as the
  // three false flags among the box-driven ones, and BlockquoteToUl keeps its starting false.
  const TCompressOptions o = Find<THTMLCompressor>("HTML")->Options();
  EXPECT_FALSE(o.SimpleTags);
  EXPECT_TRUE(o.Center);
  EXPECT_FALSE(o.InvCommas);
  EXPECT_TRUE(o.Spaces);
  EXPECT_TRUE(o.Returns);
  EXPECT_FALSE(o.AllReturns);
  EXPECT_TRUE(o.Webbots);
  EXPECT_FALSE(o.BlockquoteToUl);
  EXPECT_EQ(form1->CurrentPage(), 3);
}

TEST_F(RoadTest, AllBoxesUntickedStillRunsAndCopiesTheDocument) {
  const std::string input = MakeFile("page.htm", kPage);
  desktop_.NextFile(input);
  Click("OrvexButton3");
  Click("OrvexButton2");
  // Clicking each of the seven boxes once unticks them all, so the run must leave the document
  // unchanged.
  for (int i = 1; i <= 7; ++i) Click("CheckBox" + std::to_string(i));
  Click("OrvexButton6");
  Click("OrvexButton10");
  EXPECT_EQ(form1->CurrentPage(), 4);
  EXPECT_EQ(ReadBytes(input), kPage);
  // Equal sizes give a saving of 0, as the SavingPercent table below also checks.
  EXPECT_EQ(Find<TCylinder>("Cylinder1")->Progress(), 0);
}

TEST_F(RoadTest, NextWithoutAFileSaysSoAndStays) {
  struct Row {
    const char* what;
    std::string path;
  };
  // Three ways to fail: no text, a path that is a folder, and a path that does not exist; each
  // must give the same single message.
  const Row rows[] = {{"empty", ""},
                      {"a folder", dir_.path().toStdString()},
                      {"no such file", Path("nothing.htm")}};
  for (const Row& row : rows) {
    // Clearing the recorded requests makes Messages() and the [0] index refer to this row alone.
    desktop_.Clear();
    Type(Find<TEdit>("Edit1"), row.path);
    Click("OrvexButton2");
    EXPECT_EQ(Messages(), std::vector<std::string>{"You need to select a file to compress"})
        << row.what;
    EXPECT_EQ(desktop_.Requests(TDesktopRequest::Message)[0].caption, "Marklean 1.1");
    EXPECT_EQ(form1->CurrentPage(), 1) << row.what;
    EXPECT_EQ(Find<TEdit>("Edit2")->Text(), "") << row.what;
    EXPECT_TRUE(Find<TMemo>("Memo1")->Text().empty()) << row.what;
  }
}

TEST_F(RoadTest, BackAndNextResetTheOutputAndTakeTheCopyAgain) {
  const std::string input = MakeFile("page.htm", "first");
  // BrowseAndNext leaves Edit2 filled with the input path and Memo1 with the file's text.
  BrowseAndNext(input);
  Type(Find<TEdit>("Edit2"), Path("elsewhere.htm"));
  Click("OrvexButton9");
  EXPECT_EQ(form1->CurrentPage(), 2);
  Click("OrvexButton5");
  EXPECT_EQ(form1->CurrentPage(), 1);
  // Rewriting the file between visits shows that Memo1 is read again on each Next, not kept from
  // the first one.
  WriteBytes(input, "second");
  Click("OrvexButton2");
  EXPECT_EQ(form1->CurrentPage(), 2);
  // Next puts the input path back into Edit2 and replaces the output typed earlier.
  EXPECT_EQ(Find<TEdit>("Edit2")->Text(), input);
  EXPECT_EQ(Find<TMemo>("Memo1")->Text(), "second");
}

TEST_F(RoadTest, NewFileStartsOverAndKeepsTheResultTexts) {
  const std::string input = MakeFile("page.htm", kPage);
  Run(input);
  const std::string previous = Find<TLabel>("Label12")->Caption();
  const std::string optimized = Find<TLabel>("Label13")->Caption();
  const int progress = Find<TCylinder>("Cylinder1")->Progress();
  // OrvexButton11 starts a new file: the fields and page go back to their first state, but the
  // last run's result texts, cylinder and Match pattern stay.
  Click("OrvexButton11");
  EXPECT_EQ(form1->CurrentPage(), 1);
  EXPECT_FALSE(Find<TLabel>("Label17")->Visible());
  EXPECT_TRUE(Find<TMemo>("Memo1")->Text().empty());
  EXPECT_EQ(Find<TEdit>("Edit1")->Text(), "");
  EXPECT_EQ(Find<TEdit>("Edit2")->Text(), "");
  EXPECT_EQ(Find<TLabel>("Label12")->Caption(), previous);
  EXPECT_EQ(Find<TLabel>("Label13")->Caption(), optimized);
  EXPECT_EQ(Find<TLabel>("Label16")->Caption(), "page.htm");
  EXPECT_EQ(Find<TCylinder>("Cylinder1")->Progress(), progress);
  EXPECT_EQ(Find<TMatch>("Match")->Pattern(), input);
}

TEST_F(RoadTest, TheLinkOpensTheOutputWithTheDesktop) {
  const std::string input = MakeFile("page.htm", kPage);
  Run(input, Path("out.htm"));
  // Clicking the name label opens the full output path through the desktop, although the label
  // shows only the file name.
  Click("Label16");
  const auto opened = desktop_.Requests(TDesktopRequest::OpenDocument);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].text, Path("out.htm"));
}

// --- the saving --------------------------------------------------------------

TEST(SavingPercent, RoundsHalvesToEvenAndPassesNegativesOn) {
  struct Row {
    const char* what;
    int64_t previous, optimized;
    int saving;
  };
  // Worked cases: 8 to 3 saves 5/8 = 62.5%, which rounds to 62; 8 to 1 saves 87.5%, which rounds
  // to 88; 3 to 1 saves 66.67%, giving 67; a previous size of 0 always gives 0; 2000000000 to
  // 1000000001 is 49.99999995%, giving 50.
  const Row rows[] = {
      {"62.5 goes down to even", 8, 3, 62},
      {"87.5 goes up to even", 8, 1, 88},
      {"equal sizes save nothing", 100, 100, 0},
      {"a larger output is a negative saving", 100, 150, -50},
      {"66.67 rounds to nearest", 3, 1, 67},
      {"an empty output saves everything", 10, 0, 100},
      {"an empty input saves nothing", 0, 0, 0},
      {"an empty input with output", 0, 5, 0},
      {"large sizes keep their precision", 2000000000, 1000000001, 50},
  };
  for (const Row& r : rows) EXPECT_EQ(SavingPercent(r.previous, r.optimized), r.saving) << r.what;
}

}  // namespace
