// The window as a user meets it on a Linux desktop: the keyboard reaches
// only the page that shows, files that exist are not overwritten or lost
// unasked, odd files on page 1 are refused at once, failures say why, and
// the program can be opened with a file, fed by drag and drop and driven
// from the keyboard.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QFileDialog>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <sstream>

#include "tests/app/AppFixture.h"

namespace {

// Compared against the whole text of the information box that Restore shows.
const std::string kRestored = "Your file has been restored to its original state";
// It has CR LF line ends and runs of blanks, and every successful run below is expected to leave
// fewer bytes than it holds. It is 55 bytes long, which is the figure Label12 must show for it.
const std::string kPage = "<html>\r\n<body>  <strong>Hi</strong>  </body>\r\n</html>\r\n";

using LinuxDesktopTest = AppTest;

// The four pages' panels, page 1 first.
const char* const kPages[] = {"Panel5", "Panel6", "Panel8", "Panel17"};

// The page panel a widget sits on, or null.
TPanel* PageOf(TForm1* form, QWidget* w) {
  // The entries of kPages run in page order. A widget counts as on a page when it is that page's
  // widget or sits anywhere inside it. A null widget, or one outside all four panels such as a
  // title-strip control, gives null.
  for (const char* name : kPages) {
    TPanel* page = Named<TPanel>(form, name);
    if (w && (w == page->Widget() || page->Widget()->isAncestorOf(w))) return page;
  }
  return nullptr;
}

// Where keys go: the focused widget, or the window itself.
QWidget* Focus(TForm1* form) {
  // Falling back to the window lets keys be sent even before any control holds the focus.
  QWidget* focus = QApplication::focusWidget();
  return focus ? focus : form->Widget();
}

// page runs from 1 to 4, the same order as kPages.
TPanel* PageNumber(TForm1* form, int page) {
  return Named<TPanel>(form, kPages[page - 1]);
}

// --- fault 1: the keyboard reaches only the page that shows --------------------

TEST_F(LinuxDesktopTest, TabStaysOnThePageThatShows) {
  const std::string input = MakeFile("page.htm", kPage);
  // Without an active window, Tab and typed keys do not move the application's focus.
  form1->Widget()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form1->Widget()));
  Type(Find<TEdit>("Edit1"), input);
  for (int page = 1; page <= 3; ++page) {
    ASSERT_EQ(form1->CurrentPage(), page);
    // Before any Tab is pressed, the focus must already be on the page that just came up.
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr) << "page " << page;
    EXPECT_EQ(PageOf(form1, focus), PageNumber(form1, page)) << "page " << page;
    // Every stop that Tab reaches must be on the page shown, or outside all four page panels, as
    // the title strip is.
    for (int i = 0; i < 12; ++i) {
      QTest::keyClick(Focus(form1), Qt::Key_Tab);
      QWidget* now = QApplication::focusWidget();
      TPanel* on = PageOf(form1, now);
      EXPECT_TRUE(on == nullptr || on == PageNumber(form1, page))
          << "page " << page << ": Tab reached " << (now ? now->objectName().toStdString() : "");
    }
    // Space and typing land on the page shown, or nowhere.
    QTest::keyClick(Focus(form1), Qt::Key_Space);
    // The Space and the "x" go to whatever control holds the focus after the Tabs.
    QTest::keyClicks(Focus(form1), "x");
    for (int i = 1; i <= 7; ++i) {
      TCheckBox* box = Find<TCheckBox>("CheckBox" + std::to_string(i));
      // On page 1, nothing can have reached page 2's check boxes. They are expected to stay
      // checked, as they are when the window opens. On later pages a Space may legitimately toggle
      // one, so they are not checked there.
      if (page == 1) {
        EXPECT_TRUE(box->Checked()) << "page " << page << ": " << box->Name();
      }
    }
    // Edit2 is on page 3. It stays empty while page 1 shows, and holds the input once page 2
    // shows, because moving past page 1 copies the input there. On page 3 the "x" may have gone
    // into it.
    if (page != 3) {
      EXPECT_EQ(Find<TEdit>("Edit2")->Text(), page == 1 ? "" : input) << "page " << page;
    }
    if (page == 1) {
      // The "x" may have landed in Edit1, so the path is typed again before Next.
      Type(Find<TEdit>("Edit1"), input);
      Click("OrvexButton2");
    }
    if (page == 2) Click("OrvexButton6");
  }
}

// --- fault 2: a typed output naming another file asks first -------------------

TEST_F(LinuxDesktopTest, ATypedExistingOutputIsOnlyOverwrittenAfterAYes) {
  const std::string input = MakeFile("page.htm", kPage);
  const std::string other = MakeFile("other.htm", "precious  bytes\n");
  BrowseAndNext(input);
  Type(Find<TEdit>("Edit2"), other);
  // The first Optimize is answered No. There must be exactly one question, it must name the other
  // file, the run must not happen (page 3 stays and Label17 stays hidden), and the file must keep
  // its bytes.
  desktop_.NextAnswer(mrNo);
  Click("OrvexButton10");
  auto asked = desktop_.Requests(TDesktopRequest::Confirmation);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].text.find(other), std::string::npos) << asked[0].text;
  EXPECT_EQ(form1->CurrentPage(), 3);
  EXPECT_FALSE(Find<TLabel>("Label17")->Visible());
  EXPECT_EQ(ReadBytes(other), "precious  bytes\n");

  // Answered Yes, the run goes ahead and overwrites the other file.
  desktop_.NextAnswer(mrYes);
  Click("OrvexButton10");
  ASSERT_EQ(form1->CurrentPage(), 4);
  EXPECT_NE(ReadBytes(other), "precious  bytes\n");
  // Restore gives the other file back what it held, and deletes nothing.
  Click("OrvexButton12");
  EXPECT_EQ(ReadBytes(other), "precious  bytes\n");
  EXPECT_EQ(ReadBytes(input), kPage);
  EXPECT_EQ(Messages(), std::vector<std::string>{kRestored});
}

// The real question box: Enter presses its default button.
int EnterAnswers(TDesktopRequest request) {
  // A timer fires every 20 ms while the real box's modal loop runs. Each time, it presses Enter on
  // the active modal widget, so the answer returned is the one the box's default button gives.
  QTimer timer;
  timer.setInterval(20);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (QWidget* box = QApplication::activeModalWidget()) QTest::keyClick(box, Qt::Key_Return);
  });
  timer.start();
  const int answer = RealDesktop().Ask(request).modalResult;
  timer.stop();
  return answer;
}

TEST_F(LinuxDesktopTest, EnterKeepsAnExistingOutputButAnswersTheQuitQuestionYes) {
  const std::string input = MakeFile("page.htm", kPage);
  const std::string other = MakeFile("other.htm", "precious  bytes\n");
  BrowseAndNext(input);
  Type(Find<TEdit>("Edit2"), other);
  // This Optimize asks to replace the other file and takes the double's default answer. Close then
  // asks to quit and is answered No. That makes two recorded questions.
  Click("OrvexButton10");
  desktop_.NextAnswer(mrNo);
  Click("OrvexButton8");
  const auto asked = desktop_.Requests(TDesktopRequest::Confirmation);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_NE(asked[0].text.find("replace"), std::string::npos) << asked[0].text;
  // The replace question must default to No and the quit question to Yes. Replaying both on the
  // real box shows that Enter picks those defaults there too.
  EXPECT_EQ(asked[0].defaultAnswer, mrNo);
  EXPECT_EQ(asked[1].defaultAnswer, mrYes);
  EXPECT_EQ(EnterAnswers(asked[0]), mrNo);
  EXPECT_EQ(EnterAnswers(asked[1]), mrYes);
  // Neither question led to a write, so the other file keeps its bytes.
  EXPECT_EQ(ReadBytes(other), "precious  bytes\n");
}

TEST_F(LinuxDesktopTest, NoQuestionForTheInputANewFileOrAPathTheSaveDialogAsked) {
  struct Row {
    const char* what;
    std::function<std::string(AppTest&)> output;  // sets Edit2 on page 3
  };
  const std::string input = MakeFile("page.htm", kPage);
  const std::string chosen = MakeFile("chosen.htm", "chosen\n");
  const Row rows[] = {
      {"the input itself", [&](AppTest&) { return input; }},
      {"a new file",
       [&](AppTest&) {
         const std::string path = Path("new.htm");
         Type(Find<TEdit>("Edit2"), path);
         return path;
       }},
      {"the save dialog's choice",
       [&](AppTest&) {
         desktop_.NextFile(chosen);
         Click("OrvexButton7");
         return chosen;
       }},
  };
  for (const Row& row : rows) {
    // The previous row's run rewrote the input, so each row starts again from the original bytes.
    WriteBytes(input, kPage);
    desktop_.Clear();
    BrowseAndNext(input);
    // The rows run once page 3 shows. The first row types nothing, because Edit2 already holds the
    // input from page 2. The third row's file already exists, yet no question is expected, since
    // it came through the save dialog.
    const std::string output = row.output(*this);
    Click("OrvexButton10");
    EXPECT_TRUE(desktop_.Requests(TDesktopRequest::Confirmation).empty()) << row.what;
    EXPECT_EQ(form1->CurrentPage(), 4) << row.what;
    // New File takes the window back to page 1 for the next row.
    Click("OrvexButton11");
  }
}

TEST_F(LinuxDesktopTest, RestoreDeletesOnlyAnOutputTheRunCreated) {
  const std::string input = MakeFile("page.htm", kPage);
  const std::string chosen = MakeFile("chosen.htm", "chosen\n");
  // Chosen through the save dialog, which asked: Restore gives it back.
  BrowseAndNext(input);
  // The chosen file existed before the run, so Restore must write its old bytes back rather than
  // delete it.
  desktop_.NextFile(chosen);
  Click("OrvexButton7");
  Click("OrvexButton10");
  ASSERT_EQ(form1->CurrentPage(), 4);
  Click("OrvexButton12");
  EXPECT_EQ(ReadBytes(chosen), "chosen\n");
  // A second press does the same again.
  Click("OrvexButton12");
  EXPECT_EQ(ReadBytes(chosen), "chosen\n");
  EXPECT_EQ(ReadBytes(input), kPage);
  Click("OrvexButton11");

  // An output whose path holds the input's and that existed before keeps
  // its own bytes too.
  const std::string bak = MakeFile("page.htm.bak", "old backup\n");
  BrowseAndNext(input);
  Type(Find<TEdit>("Edit2"), bak);
  desktop_.NextAnswer(mrYes);
  Click("OrvexButton10");
  ASSERT_EQ(form1->CurrentPage(), 4);
  Click("OrvexButton12");
  EXPECT_EQ(ReadBytes(bak), "old backup\n");
  EXPECT_EQ(ReadBytes(input), kPage);
}

// --- fault 3: "the same file" is decided by the files --------------------------

TEST_F(LinuxDesktopTest, AnOutputDifferingOnlyInLetterCaseIsAnotherFile) {
  // Letter case makes a different name on a case-sensitive file system. The output is therefore a
  // new file, and Restore deletes it while giving the input back its bytes.
  const std::string input = MakeFile("sample.html", kPage);
  const std::string output = Path("SAMPLE.HTML");
  Run(input, output);
  ASSERT_EQ(form1->CurrentPage(), 4);
  ASSERT_TRUE(Exists(output));
  Click("OrvexButton12");
  EXPECT_FALSE(Exists(output));
  EXPECT_EQ(ReadBytes(input), kPage);
  EXPECT_EQ(Messages(), std::vector<std::string>{kRestored});
}

TEST_F(LinuxDesktopTest, AnOutputNamingTheInputByAnotherRouteIsRestoredInPlace) {
  const std::string input = MakeFile("page.htm", kPage);
  // The folder must exist, because ".." through a missing folder does not resolve on Linux.
  ASSERT_EQ(::mkdir(Path("sub").c_str(), 0755), 0);
  const std::string roundabout = Path("sub/../page.htm");
  Run(input, roundabout);
  ASSERT_EQ(form1->CurrentPage(), 4);
  // The roundabout path resolves to the input itself. No overwrite question comes, and the run
  // writes in place.
  EXPECT_TRUE(desktop_.Requests(TDesktopRequest::Confirmation).empty());
  Click("OrvexButton12");
  EXPECT_EQ(ReadBytes(input), kPage);
}

// --- fault 4: the backup is what the run optimized ----------------------------

TEST_F(LinuxDesktopTest, RestoreGivesBackTheBytesTheRunLoaded) {
  // What another program does to the document while page 3 shows; the run
  // optimizes, and Restore gives back, what the file holds when it runs.
  struct Row {
    // Each row changes the file after the read on page 1 and before Optimize. The run must use
    // what the file holds at that moment, and Restore must give those bytes back.
    const char* what;
    std::function<void(const std::string& input)> meanwhile;
    std::string bytes;  // what the file holds when the run starts
    const char* word;   // a word of those bytes the optimized file keeps
  };
  const std::string newer = "<p>  saved   again  </p>\r\n";
  std::string sameSize = kPage;
  // Swapping "Hi" for "Yo" keeps the length, so the size alone cannot reveal the change.
  sameSize.replace(sameSize.find("Hi"), 2, "Yo");
  const Row rows[] = {
      {"left alone", [](const std::string&) {}, kPage, "Hi"},
      {"saved again", [&](const std::string& input) { WriteBytes(input, newer); }, newer, "again"},
      {"saved again at its size, its modification time put back",
       [&](const std::string& input) {
         // The access and modification times are put back after the write, so size and
         // modification time both match what was seen before. Only the status-change time still
         // moves, because utimensat cannot set it.
         struct stat before;
         ASSERT_EQ(::stat(input.c_str(), &before), 0);
         WriteBytes(input, sameSize);
         const struct timespec times[] = {before.st_atim, before.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, input.c_str(), times, 0), 0);
       },
       sameSize, "Yo"},
      {"replaced by another file of its size",
       [&](const std::string& input) {
         // The rename puts a different file of the same size under the input's name.
         WriteBytes(input + ".new", sameSize);
         ASSERT_EQ(::rename((input + ".new").c_str(), input.c_str()), 0);
       },
       sameSize, "Yo"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    desktop_.Clear();
    const std::string input = MakeFile("page.htm", kPage);
    BrowseAndNext(input);
    row.meanwhile(input);
    Click("OrvexButton10");
    ASSERT_EQ(form1->CurrentPage(), 4);
    // Memo1 must show the bytes the run actually used, and Label12 their count. In the second row
    // that is the 26 bytes of newer.
    EXPECT_EQ(Find<TMemo>("Memo1")->Text(), row.bytes);
    const std::string optimized = ReadBytes(input);
    EXPECT_LT(optimized.size(), row.bytes.size());
    EXPECT_NE(optimized.find(row.word), std::string::npos) << optimized;
    EXPECT_EQ(Find<TLabel>("Label12")->Caption(), std::to_string(row.bytes.size()));
    Click("OrvexButton12");
    EXPECT_EQ(ReadBytes(input), row.bytes);
    Click("OrvexButton11");
  }
}

// The input is deleted after page 1 has read it and before Optimize is pressed.
TEST_F(LinuxDesktopTest, AnInputGoneBeforeTheRunStopsItAndIsLoadedAgainOnTheNextTry) {
  const std::string input = MakeFile("page.htm", kPage);
  BrowseAndNext(input);
  ASSERT_EQ(::unlink(input.c_str()), 0);
  Click("OrvexButton10");
  const auto boxes = desktop_.Requests(TDesktopRequest::Message);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].icon, TMsgDlgType::mtError);
  // The optimizer's own words, as for any document it cannot take.
  EXPECT_EQ(boxes[0].text.rfind("Cannot optimize \"" + input + "\": cannot read: ", 0), 0u)
      << boxes[0].text;
  EXPECT_EQ(form1->CurrentPage(), 3);
  EXPECT_FALSE(Find<TLabel>("Label17")->Visible());
  // The failed run must not recreate the file.
  EXPECT_FALSE(Exists(input));

  const std::string newer = "<p>  saved   again  </p>\r\n";
  // New bytes under the old name. The next Optimize must read them afresh instead of using
  // anything kept from before.
  WriteBytes(input, newer);
  Click("OrvexButton10");
  ASSERT_EQ(form1->CurrentPage(), 4);
  EXPECT_EQ(Find<TMemo>("Memo1")->Text(), newer);
  EXPECT_LT(ReadBytes(input).size(), newer.size());
  Click("OrvexButton12");
  EXPECT_EQ(ReadBytes(input), newer);
}

// --- fault 5: odd files are refused on page 1 at once --------------------------

TEST_F(LinuxDesktopTest, PageOneRefusesPipesDevicesAndHugeFilesAtOnce) {
  const std::string fifo = Path("pipe.htm");
  // A FIFO with no writer would block a reader, and /dev/zero never ends. Both must be refused
  // from their file type alone.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const std::string huge = Path("huge.htm");
  {
    // ftruncate makes the 2 GiB size without writing any data.
    const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // Sparse: no disk space is taken.
    ASSERT_EQ(::ftruncate(fd, off_t{1} << 31), 0);
    ::close(fd);
  }
  struct Row {
    const char* what;
    std::string path;
    const char* reason;  // the optimizer's own words
  };
  const Row rows[] = {
      {"a FIFO", fifo, "not a regular file"},
      {"an endless device", "/dev/zero", "not a regular file"},
      {"2 GiB", huge, "file too large"},
  };
  for (const Row& row : rows) {
    // Each path is tried twice: once chosen through the double's open dialog, and once typed and
    // followed by Next. Either way there must be exactly one error naming the path and the reason,
    // the page must stay 1, and Memo1 must stay empty.
    for (bool browse : {false, true}) {
      desktop_.Clear();
      if (browse) {
        desktop_.NextFile(row.path);
        Click("OrvexButton3");
      } else {
        Type(Find<TEdit>("Edit1"), row.path);
        Click("OrvexButton2");
      }
      ASSERT_EQ(Errors().size(), 1u) << row.what << (browse ? " browsed" : " typed");
      EXPECT_NE(Errors()[0].find(row.path), std::string::npos) << Errors()[0];
      EXPECT_NE(Errors()[0].find(row.reason), std::string::npos) << Errors()[0];
      EXPECT_EQ(form1->CurrentPage(), 1) << row.what;
      EXPECT_TRUE(Find<TMemo>("Memo1")->Text().empty()) << row.what;
    }
  }
}

// --- fault 6: keep on top keeps the native window -----------------------------

// Counts how often a window is taken off the screen.
class HideCounter : public QObject {
 public:
  // Returning false lets every event reach the watched object. The filter only counts the Hide
  // events.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Hide) ++hides;
    return false;
  }
  int hides = 0;
};

// Both the widget and its QWindow are watched, so a hide of either one is counted. The same
// QWindow pointer and the same winId show the native window was not recreated. The frameless hint
// must survive next to the stay-on-top hint.
TEST_F(LinuxDesktopTest, StayOnTopChangesTheHintOfTheSameNativeWindow) {
  QWindow* window = Window(form1);
  const WId id = form1->Widget()->winId();
  HideCounter counter;
  form1->Widget()->installEventFilter(&counter);
  window->installEventFilter(&counter);
  Click("Label14");
  EXPECT_EQ(counter.hides, 0);
  EXPECT_EQ(Window(form1), window);
  EXPECT_EQ(form1->Widget()->winId(), id);
  EXPECT_TRUE(window->flags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(window->flags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(window->isVisible());
  Click("Label14");
  EXPECT_EQ(counter.hides, 0);
  EXPECT_EQ(Window(form1), window);
  EXPECT_EQ(form1->Widget()->winId(), id);
  EXPECT_FALSE(window->flags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(window->isVisible());
}

TEST_F(LinuxDesktopTest, PathsAreTakenAsTypedOrPastedWithTildeFileAddressesAndBlanks) {
  const std::string input = MakeFile("my page.htm", kPage);
  // HOME is pointed at the temporary folder so that "~/my page.htm" names the input. The old value
  // is put back further down.
  const QByteArray home = qgetenv("HOME");
  qputenv("HOME", dir_.path().toLocal8Bit());
  struct Row {
    const char* what;
    std::string typed;
  };
  const Row rows[] = {
      {"a trailing space", input + " "},
      {"a pasted line with blanks around", "  " + input + "\n"},
      {"a file address", "file://" + Path("my%20page.htm")},
      {"a file address naming the local host", "file://localhost" + Path("my%20page.htm")},
      {"a path in the home folder", "~/my page.htm"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    desktop_.Clear();
    // SetText puts the blanks and the newline in whole, as a paste does, rather than sending them
    // as key presses.
    Find<TEdit>("Edit1")->SetText(row.typed);
    Click("OrvexButton2");
    EXPECT_TRUE(desktop_.Requests().empty());
    ASSERT_EQ(form1->CurrentPage(), 2);
    // Next rewrites Edit1 as the plain path and copies that path into Edit2.
    EXPECT_EQ(Find<TEdit>("Edit1")->Text(), input);
    EXPECT_EQ(Find<TEdit>("Edit2")->Text(), input);
    Click("OrvexButton5");
  }
  // The output field too.
  Click("OrvexButton2");
  Click("OrvexButton6");
  // The output field must also expand the tilde and drop the trailing blank. The result lands in
  // the temporary folder, which HOME now points to.
  Find<TEdit>("Edit2")->SetText("~/out.htm ");
  Click("OrvexButton10");
  qputenv("HOME", home);
  ASSERT_EQ(form1->CurrentPage(), 4);
  EXPECT_LT(ReadBytes(Path("out.htm")).size(), kPage.size());
  EXPECT_EQ(ReadBytes(input), kPage);
}

// --- fault 7: a result the desktop cannot open is reported ---------------------

TEST_F(LinuxDesktopTest, OpeningTheResultFailingSaysSo) {
  const std::string input = MakeFile("page.htm", kPage);
  Run(input, Path("out.xyz"));
  ASSERT_EQ(form1->CurrentPage(), 4);
  // Answering the OpenDocument request with mrCancel stands for a desktop that found no program
  // for the file.
  desktop_.NextAnswer(mrCancel);  // the desktop has no program for it
  Click("Label16");
  ASSERT_EQ(desktop_.Requests(TDesktopRequest::OpenDocument).size(), 1u);
  const auto boxes = desktop_.Requests(TDesktopRequest::Message);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find(Path("out.xyz")), std::string::npos) << boxes[0].text;
  EXPECT_EQ(boxes[0].icon, TMsgDlgType::mtWarning);
  // Opened fine: nothing to say.
  desktop_.Clear();
  Click("Label16");
  EXPECT_TRUE(desktop_.Requests(TDesktopRequest::Message).empty());
}

// Hands the documents to open to the real desktop; answers the rest.
class OpeningDesktop : public TDesktopDouble {
 public:
  // The request is recorded with the double so that Requests lists it. The double's answer is then
  // thrown away, and the real desktop's answer is returned instead.
  TDesktopAnswer Ask(const TDesktopRequest& request) override {
    if (request.kind != TDesktopRequest::OpenDocument) return TDesktopDouble::Ask(request);
    TDesktopDouble::Ask(request);
    return RealDesktop().Ask(request);
  }
};

TEST_F(LinuxDesktopTest, CannotOpenShowsForAMovedResultAndForAnOpenerThatFails) {
  const std::string input = MakeFile("page.htm", kPage);
  const std::string output = Path("out.htm");
  Run(input, output);
  ASSERT_EQ(form1->CurrentPage(), 4);

  // Moved away: said at once, the desktop is not bothered.
  ASSERT_EQ(::rename(output.c_str(), Path("moved.htm").c_str()), 0);
  Click("Label16");
  EXPECT_TRUE(desktop_.Requests(TDesktopRequest::OpenDocument).empty());
  auto boxes = desktop_.Requests(TDesktopRequest::Message);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find(output), std::string::npos) << boxes[0].text;
  EXPECT_EQ(boxes[0].icon, TMsgDlgType::mtWarning);
  ASSERT_EQ(::rename(Path("moved.htm").c_str(), output.c_str()), 0);

  // The desktop's opener starts, finds no program and ends with an error.
  const QString bin = QString::fromStdString(Path("bin"));
  ASSERT_TRUE(QDir().mkpath(bin));
  WriteBytes(Path("bin/xdg-open"),
             "#!/bin/sh\necho \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n");
  ASSERT_EQ(::chmod(Path("bin/xdg-open").c_str(), 0755), 0);
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", bin.toLocal8Bit() + ":" + path);
  // From here on the requests are read from this desktop, not from desktop_.
  OpeningDesktop desktop;
  Click("Label16");
  // The opener's failure arrives after the click has returned. The loop waits up to 2000 × 10 ms,
  // which is 20 s, for the warning to appear.
  for (int i = 0; i < 2000 && desktop.Requests(TDesktopRequest::Message).empty(); ++i)
    QTest::qWait(10);
  qputenv("PATH", path);
  ASSERT_EQ(desktop.Requests(TDesktopRequest::OpenDocument).size(), 1u);
  boxes = desktop.Requests(TDesktopRequest::Message);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find(output), std::string::npos) << boxes[0].text;
  // The script's error text must reach the box's detail.
  EXPECT_NE(boxes[0].detail.find("no method available"), std::string::npos) << boxes[0].detail;
  EXPECT_EQ(boxes[0].icon, TMsgDlgType::mtWarning);
}

// --- fault 8: failures carry a warning or error icon and the reason -------------

TEST_F(LinuxDesktopTest, NoFileToCompressWarnsAndSaysWhy) {
  const std::string folder = dir_.path().toStdString();
  struct Row {
    const char* what;
    std::string path;
    const char* why;
  };
  // All three cases must give the same warning text. They differ only in the detail, which holds
  // the reason and, when there is one, the path.
  const Row rows[] = {
      {"empty", "", "No file"},
      {"a folder", folder, "is a folder"},
      {"missing", Path("nothing.htm"), "No such file"},
  };
  for (const Row& row : rows) {
    desktop_.Clear();
    Type(Find<TEdit>("Edit1"), row.path);
    Click("OrvexButton2");
    const auto boxes = desktop_.Requests(TDesktopRequest::Message);
    ASSERT_EQ(boxes.size(), 1u) << row.what;
    EXPECT_EQ(boxes[0].text, "You need to select a file to compress") << row.what;
    EXPECT_EQ(boxes[0].icon, TMsgDlgType::mtWarning) << row.what;
    EXPECT_NE(boxes[0].detail.find(row.why), std::string::npos)
        << row.what << ": " << boxes[0].detail;
    if (!row.path.empty()) {
      EXPECT_NE(boxes[0].detail.find(row.path), std::string::npos) << boxes[0].detail;
    }
  }
}

TEST_F(LinuxDesktopTest, AFailedRunWarnsWithAnErrorIconAndTheRestoreMessageInforms) {
  const std::string input = MakeFile("page.htm", kPage);
  // The output's folder does not exist, so the run fails with one error box.
  Run(input, Path("no/such/folder/out.htm"));
  auto boxes = desktop_.Requests(TDesktopRequest::Message);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].icon, TMsgDlgType::mtError);
  // Still on page 3, the output is set to the input itself, so the next Optimize succeeds. Restore
  // then adds a second box, which must be the information message.
  Type(Find<TEdit>("Edit2"), input);
  Click("OrvexButton10");
  Click("OrvexButton12");
  boxes = desktop_.Requests(TDesktopRequest::Message);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, kRestored);
  EXPECT_EQ(boxes[1].icon, TMsgDlgType::mtInformation);
}

// --- beyond: opened with a file --------------------------------------------------

TEST_F(LinuxDesktopTest, AFileOnTheCommandLineFillsPageOne) {
  const std::string input = MakeFile("page.htm", kPage);
  struct Row {
    const char* what;
    std::vector<std::string> words;  // after the program's name
    std::string path;
  };
  // Options are skipped, and after "--" even a word that begins with '-' is taken as a file. No
  // file at all leaves Edit1 as it was cleared, empty. Each case stays on page 1.
  const Row rows[] = {
      {"a file", {input}, input},
      {"options are not files", {"--unknown", "-x", input}, input},
      {"after -- every word is a file", {"--", "-page.htm"}, "-page.htm"},
      {"nothing", {}, ""},
  };
  for (const Row& row : rows) {
    Find<TEdit>("Edit1")->SetText("");
    // The argument strings live in words for the whole loop body. Their data() gives the writable
    // char* that argv needs.
    std::vector<std::string> words = {"marklean"};
    words.insert(words.end(), row.words.begin(), row.words.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    form1->OpenFromCommandLine(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(Find<TEdit>("Edit1")->Text(), row.path) << row.what;
    EXPECT_EQ(form1->CurrentPage(), 1) << row.what;
  }
  // The road goes on from there as if typed.
  std::string program = "marklean", file = input;
  char* argv[] = {program.data(), file.data()};
  // Starting from a path filled in by the command line, Next, Next and Optimize must run with no
  // question and no message.
  form1->OpenFromCommandLine(2, argv);
  Click("OrvexButton2");
  Click("OrvexButton6");
  Click("OrvexButton10");
  EXPECT_EQ(form1->CurrentPage(), 4);
  EXPECT_LT(ReadBytes(input).size(), kPage.size());
  EXPECT_TRUE(desktop_.Requests().empty());
}

TEST_F(LinuxDesktopTest, TheDesktopEntryPassesTheFileAndListsTheWebTypes) {
  std::istringstream entry(testsupport::ReadFile(MARKLEAN_SOURCE_DIR "/app/marklean.desktop"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(entry, line);) lines.push_back(line);
  auto count = [&](const std::string& line) {
    return std::count(lines.begin(), lines.end(), line);
  };
  // %f makes the desktop pass a single local file path. Each key must appear exactly once, and the
  // file must open with its group header.
  EXPECT_EQ(count("Exec=marklean %f"), 1);
  EXPECT_EQ(count("MimeType=text/html;application/xhtml+xml;"), 1);
  EXPECT_EQ(lines.front(), "[Desktop Entry]");
}

// --- beyond: drag and drop -------------------------------------------------------

// Drags mime data over the window and drops it; true when the window took it.
bool DragAndDrop(QWidget* window, QMimeData* mime, bool* enterAccepted = nullptr) {
  const QPointF at(200, 60);
  // The events are sent directly, not through a real drag. The drop is only sent when the enter
  // was accepted, as Qt does. enterAccepted is filled in first so that callers can see a refusal
  // at the enter stage.
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window, &enter);
  if (enterAccepted) *enterAccepted = enter.isAccepted();
  if (!enter.isAccepted()) return false;
  QDropEvent drop(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window, &drop);
  return drop.isAccepted();
}

TEST_F(LinuxDesktopTest, ADroppedFileFillsThePathOfThePageShown) {
  const std::string input = MakeFile("page one.htm", kPage);
  const std::string output = Path("out.htm");
  // The edits leave drops to the window, which turns URLs into paths.
  EXPECT_FALSE(Find<TEdit>("Edit1")->LineEdit()->acceptDrops());
  EXPECT_FALSE(Find<TEdit>("Edit2")->LineEdit()->acceptDrops());

  QMimeData file;
  file.setUrls({QUrl::fromLocalFile(QString::fromStdString(input))});
  // The URL is turned back into the local path, with its blank kept as a plain blank.
  EXPECT_TRUE(DragAndDrop(form1->Widget(), &file));
  EXPECT_EQ(Find<TEdit>("Edit1")->Text(), input);  // a plain path, the blank as it is

  Click("OrvexButton2");
  ASSERT_EQ(form1->CurrentPage(), 2);
  QMimeData other;
  other.setUrls({QUrl::fromLocalFile(QString::fromStdString(output))});
  bool entered = true;
  EXPECT_FALSE(DragAndDrop(form1->Widget(), &other, &entered));
  EXPECT_FALSE(entered);  // page 2 has no path: refused while dragged over
  Click("OrvexButton6");
  ASSERT_EQ(form1->CurrentPage(), 3);
  // On page 3 the drop fills Edit2 and leaves Edit1 untouched.
  EXPECT_TRUE(DragAndDrop(form1->Widget(), &other));
  EXPECT_EQ(Find<TEdit>("Edit2")->Text(), output);
  EXPECT_EQ(Find<TEdit>("Edit1")->Text(), input);
}

TEST_F(LinuxDesktopTest, AnythingButOneLocalFileIsRefusedWhileDragged) {
  Type(Find<TEdit>("Edit1"), "kept.htm");
  // A web address, two local files, plain text that merely looks like a path, and no data at all
  // must each be refused at the enter stage, leaving Edit1 and the desktop alone.
  QMimeData web, two, text, none;
  web.setUrls({QUrl("https://example.org/page.htm")});
  two.setUrls({QUrl::fromLocalFile("/tmp/a.htm"), QUrl::fromLocalFile("/tmp/b.htm")});
  text.setText("/tmp/page.htm");
  for (QMimeData* mime : {&web, &two, &text, &none}) {
    bool entered = true;
    EXPECT_FALSE(DragAndDrop(form1->Widget(), mime, &entered));
    EXPECT_FALSE(entered);
  }
  EXPECT_EQ(Find<TEdit>("Edit1")->Text(), "kept.htm");
  EXPECT_TRUE(desktop_.Requests().empty());
}

// --- beyond: the keyboard ----------------------------------------------------------

TEST_F(LinuxDesktopTest, EnterWalksTheRoadAndEscapeAsksToQuit) {
  const std::string input = MakeFile("page.htm", kPage);
  form1->Widget()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form1->Widget()));
  // The focus starts in Edit1, so the path typed next goes there.
  ASSERT_EQ(QApplication::focusWidget(), Find<TEdit>("Edit1")->Widget());
  QTest::keyClicks(Focus(form1), QString::fromStdString(input));
  for (int page = 1; page <= 3; ++page) {
    // Escape asks; No keeps the page.
    desktop_.NextAnswer(mrNo);
    QTest::keyClick(Focus(form1), Qt::Key_Escape);
    // Each Escape asks one question, so the count rises by one per page.
    EXPECT_EQ(desktop_.Requests(TDesktopRequest::Confirmation).size(), size_t(page));
    EXPECT_EQ(form1->CurrentPage(), page);
    // Page 2 takes the keypad Enter and the other pages take Return, so both keys count as the
    // forward button.
    QTest::keyClick(Focus(form1), page == 2 ? Qt::Key_Enter : Qt::Key_Return);
    EXPECT_EQ(form1->CurrentPage(), page + 1);
  }
  EXPECT_LT(ReadBytes(input).size(), kPage.size());
  // The result page has no forward button; Escape still asks.
  QTest::keyClick(Focus(form1), Qt::Key_Return);
  EXPECT_EQ(form1->CurrentPage(), 4);
  desktop_.NextAnswer(mrYes);
  QTest::keyClick(Focus(form1), Qt::Key_Escape);
  EXPECT_FALSE(form1->Showing());
}

TEST_F(LinuxDesktopTest, AltF4ClosesWithTheQuitQuestion) {
  form1->Widget()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form1->Widget()));
  desktop_.NextAnswer(mrNo);
  QTest::keyClick(Focus(form1), Qt::Key_F4, Qt::AltModifier);
  EXPECT_EQ(desktop_.Requests(TDesktopRequest::Confirmation).size(), 1u);
  EXPECT_TRUE(form1->Showing());
  // F4 alone is no close.
  QTest::keyClick(Focus(form1), Qt::Key_F4);
  EXPECT_EQ(desktop_.Requests(TDesktopRequest::Confirmation).size(), 1u);
  desktop_.NextAnswer(mrYes);
  QTest::keyClick(Focus(form1), Qt::Key_F4, Qt::AltModifier);
  EXPECT_FALSE(form1->Showing());
}

// --- beyond: screen readers ---------------------------------------------------------

// The accessible children of a widget, by name.
QAccessibleInterface* NamedChild(QWidget* host, const QString& name) {
  // Only the direct accessible children are searched, and the first one whose Name matches is
  // returned. Null means there is no such child, and callers assert on that.
  QAccessibleInterface* parent = QAccessible::queryAccessibleInterface(host);
  if (!parent) return nullptr;
  for (int i = 0; i < parent->childCount(); ++i) {
    QAccessibleInterface* child = parent->child(i);
    if (child && child->text(QAccessible::Name) == name) return child;
  }
  return nullptr;
}

TEST_F(LinuxDesktopTest, ImageButtonsCarryTheirCommandWordsForScreenReaders) {
  struct Row {
    const char* page;
    std::vector<const char*> words;
  };
  const Row rows[] = {
      {"Panel5", {"Browse", "Close", "Next >", "About Marklean"}},
      {"Panel6", {"Close", "< Back", "Next >"}},
      {"Panel8", {"Browse", "Close", "< Back", "Optimize"}},
      {"Panel17", {"New File", "Restore", "Close"}},
  };
  // Each command word must belong to a direct child of its page with the Button role and an action
  // interface, so a screen reader can both read and press it.
  for (const Row& row : rows) {
    QWidget* page = Find<TPanel>(row.page)->Widget();
    for (const char* word : row.words) {
      QAccessibleInterface* button = NamedChild(page, word);
      ASSERT_NE(button, nullptr) << word;
      EXPECT_EQ(button->role(), QAccessible::Button) << word;
      EXPECT_EQ(button->parent(), QAccessible::queryAccessibleInterface(page));
      EXPECT_EQ(QAccessible::queryAccessibleInterface(page)->indexOfChild(button) >= 0, true);
      ASSERT_NE(button->actionInterface(), nullptr) << word;
    }
  }
  // The title-strip controls must have non-empty accessible names.
  for (const char* name : {"Label1", "Label2", "Label14", "Label15"})
    EXPECT_FALSE(form1->Widget()->findChild<QWidget*>(name)->accessibleName().isEmpty()) << name;
  // Pressing through the screen reader is a click.
  const std::string input = MakeFile("page.htm", kPage);
  Type(Find<TEdit>("Edit1"), input);
  QAccessibleInterface* next = NamedChild(Find<TPanel>("Panel5")->Widget(), "Next >");
  // Pressing through accessibility must act as a click: Next moves the window to page 2.
  next->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(form1->CurrentPage(), 2);
  // A covered page's buttons say so and do nothing.
  QAccessibleInterface* optimize = NamedChild(Find<TPanel>("Panel8")->Widget(), "Optimize");
  EXPECT_TRUE(optimize->state().disabled);
  optimize->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(form1->CurrentPage(), 2);
}

TEST_F(LinuxDesktopTest, ScreenReadersGetNamesPagesTheGaugeAndPressActions) {
  auto read = [](QWidget* w) { return QAccessible::queryAccessibleInterface(w); };
  // The path fields are named by their prompts, which label them.
  const struct {
    const char* edit;
    const char* prompt;
  } fields[] = {{"Edit1", "Label4"}, {"Edit2", "Label6"}};
  for (const auto& f : fields) {
    QAccessibleInterface* edit = read(Find<TEdit>(f.edit)->LineEdit());
    QAccessibleInterface* prompt = read(Find<TLabel>(f.prompt)->Widget());
    // Each edit's name is its prompt's caption. The prompt must carry exactly one Label relation,
    // and that relation must point at the edit.
    EXPECT_EQ(edit->text(QAccessible::Name).toStdString(), Find<TLabel>(f.prompt)->Caption());
    EXPECT_EQ(prompt->role(), QAccessible::StaticText);
    const auto labels = prompt->relations(QAccessible::Label);
    ASSERT_EQ(labels.size(), 1) << f.prompt;
    EXPECT_EQ(labels[0].first->object(), edit->object()) << f.edit;
  }
  // Only the page that shows reads as showing.
  auto showing = [&](int page) {
    std::vector<bool> shown;
    for (const char* name : kPages)
      shown.push_back(!read(Find<TPanel>(name)->Widget())->state().invisible);
    // showing(2), for example, expects {false, true, false, false}: only the given page may read
    // as visible.
    return shown == std::vector<bool>{page == 1, page == 2, page == 3, page == 4};
  };
  EXPECT_TRUE(showing(1));
  const std::string input = MakeFile("page.htm", kPage);
  Type(Find<TEdit>("Edit1"), input);
  Click("OrvexButton2");
  EXPECT_TRUE(showing(2));
  Click("OrvexButton6");
  Click("OrvexButton10");
  ASSERT_EQ(form1->CurrentPage(), 4);
  EXPECT_TRUE(showing(4));
  // The gauge: the saving as a value.
  QAccessibleInterface* gauge = NamedChild(Find<TPanel>("Panel17")->Widget(), "Saving");
  ASSERT_NE(gauge, nullptr);
  const int saving = Find<TCylinder>("Cylinder1")->Progress();
  EXPECT_EQ(gauge->role(), QAccessible::ProgressBar);
  // The value text is the Cylinder1 progress followed by " % saved", and the value interface
  // reports the same number, out of 100.
  EXPECT_EQ(gauge->text(QAccessible::Value).toStdString(), std::to_string(saving) + " % saved");
  ASSERT_NE(gauge->valueInterface(), nullptr);
  EXPECT_EQ(gauge->valueInterface()->currentValue().toInt(), saving);
  EXPECT_EQ(gauge->valueInterface()->maximumValue().toInt(), 100);
  // The result link and the title-strip controls are pressed like clicks.
  QAccessibleInterface* link = read(Find<TLabel>("Label16")->Widget());
  EXPECT_EQ(link->role(), QAccessible::Link);
  // No output was typed, so the result is the input, and the link reads only its file name.
  EXPECT_EQ(link->text(QAccessible::Name).toStdString(), "page.htm");
  ASSERT_NE(link->actionInterface(), nullptr);
  link->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  // Pressing the link must send exactly one OpenDocument request.
  EXPECT_EQ(desktop_.Requests(TDesktopRequest::OpenDocument).size(), 1u);
  QAccessibleInterface* onTop = read(Find<TLabel>("Label14")->Widget());
  EXPECT_EQ(onTop->role(), QAccessible::Button);
  EXPECT_EQ(onTop->text(QAccessible::Name).toStdString(), "Toggle program ontop");
  onTop->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_TRUE(Find<TImage>("Image14")->Visible());
  // The about box's close control and the system icon have names.
  QAccessibleInterface* close = read(form2->Widget()->findChild<QWidget*>("Label2"));
  EXPECT_EQ(close->text(QAccessible::Name).toStdString(), "Close");
  EXPECT_EQ(close->role(), QAccessible::Button);
  EXPECT_NE(NamedChild(Find<TPanel>("Panel10")->Widget(), "Window menu"), nullptr);
}

// --- beyond: the dialogs --------------------------------------------------------------

TEST_F(LinuxDesktopTest, TheDialogsAreOfferedTheCurrentPaths) {
  const std::string input = MakeFile("page.htm", kPage);
  Type(Find<TEdit>("Edit1"), input);
  // Both dialogs are cancelled. Only the file names they were offered are checked, and each must
  // be the current content of its edit.
  desktop_.NextCancel();
  Click("OrvexButton3");
  ASSERT_EQ(desktop_.Requests(TDesktopRequest::OpenFile).size(), 1u);
  EXPECT_EQ(desktop_.Requests(TDesktopRequest::OpenFile)[0].fileName, input);
  Click("OrvexButton2");
  Click("OrvexButton6");
  const std::string output = Path("out.htm");
  Type(Find<TEdit>("Edit2"), output);
  desktop_.NextCancel();
  Click("OrvexButton7");
  ASSERT_EQ(desktop_.Requests(TDesktopRequest::SaveFile).size(), 1u);
  EXPECT_EQ(desktop_.Requests(TDesktopRequest::SaveFile)[0].fileName, output);
}

// The real dialogs: opened, looked at and cancelled from inside their loop.
struct SeenDialog {
  QString directory;
  QStringList selected;
  QStringList filters;
  bool seen = false;
};

SeenDialog LookAtDialog(const TDesktopRequest& request) {
  // The timer runs inside the dialog's modal loop. It records what the file dialog shows and then
  // rejects it, so the answer must be mrCancel. seen stays false if no QFileDialog ever became the
  // active modal widget.
  SeenDialog seen;
  QTimer timer;
  timer.setInterval(20);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    seen.seen = true;
    seen.directory = dialog->directory().absolutePath();
    seen.selected = dialog->selectedFiles();
    seen.filters = dialog->nameFilters();
    dialog->reject();
  });
  timer.start();
  // The real dialogs are wanted here. Callers put the double back with SetDesktop(&desktop_)
  // straight after each call.
  SetDesktop(nullptr);
  const TDesktopAnswer answer = Desktop().Ask(request);
  timer.stop();
  EXPECT_EQ(answer.modalResult, mrCancel);
  return seen;
}

TEST_F(LinuxDesktopTest, RealDialogsStartAtTheFileAndOfferAllFiles) {
  const std::string input = MakeFile("page.htm", kPage);
  // Both sides are made canonical before they are compared, because the temporary folder's path
  // may pass through a symlink.
  const QString folder = QFileInfo(dir_.path()).canonicalFilePath();
  TDesktopRequest open;
  open.kind = TDesktopRequest::OpenFile;
  open.caption = "Open";
  // The "Web Documents|*.htm;*.html;" form must become the filter "Web Documents (*.htm *.html)".
  // The trailing ';' must add no empty pattern, and an all-files filter must follow it.
  open.filter = "Web Documents|*.htm;*.html;";
  open.fileName = input;
  SeenDialog seen = LookAtDialog(open);
  SetDesktop(&desktop_);
  ASSERT_TRUE(seen.seen);
  EXPECT_EQ(QFileInfo(seen.directory).canonicalFilePath(), folder);
  ASSERT_EQ(seen.selected.size(), 1);
  EXPECT_EQ(QFileInfo(seen.selected[0]).fileName(), "page.htm");
  EXPECT_EQ(seen.filters, (QStringList{"Web Documents (*.htm *.html)", "All files (*)"}));

  TDesktopRequest save;
  save.kind = TDesktopRequest::SaveFile;
  save.caption = "Save";
  save.overwritePrompt = true;
  // new.htm does not exist yet. The save dialog must still open in its folder with that name
  // selected.
  save.fileName = Path("new.htm");
  seen = LookAtDialog(save);
  SetDesktop(&desktop_);
  ASSERT_TRUE(seen.seen);
  EXPECT_EQ(QFileInfo(seen.directory).canonicalFilePath(), folder);
  ASSERT_EQ(seen.selected.size(), 1);
  EXPECT_EQ(QFileInfo(seen.selected[0]).fileName(), "new.htm");
}

}  // namespace
