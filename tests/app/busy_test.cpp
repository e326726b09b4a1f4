// Long file work: while the window reads the document or runs, it shows the
// busy cursor and drops input, so nothing meant for the page that shows is
// acted on by the next page's buttons; a close request is asked afterwards;
// and a run holds the document at most twice.
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <fstream>
#include <functional>

#include "app/Files.h"
#include "tests/app/AppFixture.h"

namespace {

const std::string kPage = "<html>\r\n<body>  <strong>Hi</strong>  </body>\r\n</html>\r\n";

// Runs a step from the event queue: posted before a click, it runs while
// the work the click starts is under way when the window keeps its event
// loop turning, and only after the click's handler otherwise, as a user's
// input queued during a blocked window.
class Meanwhile : public QObject {
 public:
  explicit Meanwhile(std::function<void()> step) : step_(std::move(step)) {
    QCoreApplication::postEvent(this, new QEvent(QEvent::User));
  }
  bool Ran() const { return ran_; }

 protected:
  bool event(QEvent* event) override {
    if (event->type() != QEvent::User) return QObject::event(event);
    ran_ = true;
    step_();
    return true;
  }

 private:
  std::function<void()> step_;
  bool ran_ = false;
};

// What a user saw while the window worked.
struct Seen {
  bool busyCursor = false;
  bool windowEnabled = true;
  int page = 0;
};

Seen Look(TForm1* form) {
  Seen seen;
  const QCursor* cursor = QApplication::overrideCursor();
  seen.busyCursor = cursor && cursor->shape() == Qt::WaitCursor;
  seen.windowEnabled = form->Widget()->isEnabled();
  seen.page = form->CurrentPage();
  return seen;
}

class BusyTest : public AppTest {
 protected:
  // Page 1 with a typed input, or page 3 after Next, Next.
  void ToPage(int page, const std::string& input) {
    Type(Find<TEdit>("Edit1"), input);
    if (page == 3) {
      Click("OrvexButton2");
      Click("OrvexButton6");
    }
    ASSERT_EQ(form1->CurrentPage(), page);
  }
};

TEST_F(BusyTest, InputDuringTheWorkIsDroppedAndTheCursorIsBusy) {
  struct Row {
    const char* what;
    int page;               // where the work starts
    const char* start;      // the button that starts it
    const char* meanwhile;  // the control clicked while it works ("" for Enter)
    int pageAfter;
  };
  const Row rows[] = {
      // Page 4's New File lies where page 3's Close is, Restore where < Back is.
      {"Close during the run", 3, "OrvexButton10", "OrvexButton8", 4},
      {"< Back during the run", 3, "OrvexButton10", "OrvexButton9", 4},
      {"Enter during the run", 3, "OrvexButton10", "", 4},
      // Page 2's < Back lies where page 1's Close is.
      {"Close while page 1 reads", 1, "OrvexButton2", "OrvexButton1", 2},
      {"Enter while page 1 reads", 1, "OrvexButton2", "", 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    desktop_.Clear();
    const std::string input = MakeFile("page.htm", kPage);
    ToPage(row.page, input);
    const QPoint at = *row.meanwhile ? Centre(Find(row.meanwhile)) : QPoint();
    Seen seen;
    Meanwhile step([&] {
      seen = Look(form1);
      if (at.isNull())
        QTest::keyClick(Window(form1), Qt::Key_Return);
      else
        ClickAt(form1, at);
    });
    Click(row.start);
    EXPECT_TRUE(step.Ran());
    EXPECT_TRUE(seen.busyCursor);
    EXPECT_FALSE(seen.windowEnabled);
    EXPECT_EQ(seen.page, row.page);
    EXPECT_EQ(form1->CurrentPage(), row.pageAfter);
    EXPECT_TRUE(desktop_.Requests().empty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(form1->Widget()->isEnabled());
    if (row.pageAfter == 4) {
      // Nothing was restored and the copy is still there for Restore.
      EXPECT_LT(ReadBytes(input).size(), kPage.size());
      EXPECT_EQ(Find<TMemo>("Memo1")->Text(), kPage);
      Click("OrvexButton11");
    } else {
      Click("OrvexButton5");
    }
    ASSERT_EQ(form1->CurrentPage(), 1);
  }
}

// Records the page that shows whenever the window asks a question.
class PageAtQuestion : public TDesktopDouble {
 public:
  explicit PageAtQuestion(TForm1* form) : form_(form) {}
  TDesktopAnswer Ask(const TDesktopRequest& request) override {
    if (request.kind == TDesktopRequest::Confirmation) pages.push_back(form_->CurrentPage());
    return TDesktopDouble::Ask(request);
  }
  std::vector<int> pages;

 private:
  TForm1* form_;
};

TEST_F(BusyTest, ACloseRequestDuringTheRunIsAskedAfterIt) {
  const std::string input = MakeFile("page.htm", kPage);
  PageAtQuestion desktop(form1);
  ToPage(3, input);
  int questionsMeanwhile = -1;
  // The window manager's close request (Alt+F4, its close button).
  Meanwhile step([&] {
    form1->Widget()->close();
    questionsMeanwhile = static_cast<int>(desktop.pages.size());
  });
  desktop.NextAnswer(mrNo);
  Click("OrvexButton10");
  ASSERT_TRUE(step.Ran());
  EXPECT_EQ(questionsMeanwhile, 0);
  EXPECT_EQ(desktop.pages, std::vector<int>{4});
  EXPECT_TRUE(form1->Showing());
  EXPECT_LT(ReadBytes(input).size(), kPage.size());
}

// The process's peak resident memory since the last reset, and its
// resident memory now, in bytes; -1 where the kernel does not say.
int64_t StatusBytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::stoll(line.substr(std::strlen(field))) * 1024;
  return -1;
}

bool ResetPeak() {
  const int fd = ::open("/proc/self/clear_refs", O_WRONLY);
  if (fd < 0) return false;
  const bool done = ::write(fd, "5", 1) == 1;
  ::close(fd);
  return done;
}

TEST_F(BusyTest, ARunAndItsRestoreHoldTheDocumentTwiceAtMost) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer keeps freed memory in quarantine: peaks say nothing here";
#endif
  const int64_t size = 96 << 20;
  const std::string input = Path("big.htm");
  {
    std::string bytes;
    bytes.reserve(size_t(size));
    while (bytes.size() + kPage.size() <= size_t(size)) bytes += kPage;
    bytes.resize(size_t(size), ' ');
    WriteBytes(input, bytes);
  }
  if (!ResetPeak() || StatusBytes("VmHWM:") < 0) GTEST_SKIP() << "no peak memory to reset";
  const int64_t before = StatusBytes("VmRSS:");
  Run(input);
  ASSERT_EQ(form1->CurrentPage(), 4);
  Click("OrvexButton12");
  const int64_t grown = StatusBytes("VmHWM:") - before;
  EXPECT_EQ(marklean::MeasureFile(input), size);
  EXPECT_LE(grown, 2 * size + (50 << 20)) << "grew by " << (grown >> 20) << " MiB";
}

}  // namespace
