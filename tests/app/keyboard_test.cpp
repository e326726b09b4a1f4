// Every action from the keyboard: Tab reaches the picture buttons, the
// links and the title-strip controls in reading order, the focused one
// shows a focus mark of its own and Space or Enter presses it, Escape
// closes the about box, and the whole road goes by keys alone.
#include <QApplication>
#include <QTimer>

#include "tests/app/AppFixture.h"

namespace {

const std::string kRestored = "Your file has been restored to its original state";
const std::string kPage = "<html>\r\n<body>  <strong>Hi</strong>  </body>\r\n</html>\r\n";

class KeyboardTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    form1->Widget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form1->Widget()));
  }
  static QWidget* Focus() { return QApplication::focusWidget(); }
  static std::string FocusName() { return Focus() ? Focus()->objectName().toStdString() : ""; }
  void Key(Qt::Key key) { QTest::keyClick(Focus() ? Focus() : form1->Widget(), key); }
  // Tabs until the control called `name` has the focus.
  void TabTo(const std::string& name) {
    for (int i = 0; i < 20 && FocusName() != name; ++i) Key(Qt::Key_Tab);
    ASSERT_EQ(FocusName(), name);
  }
};

TEST_F(KeyboardTest, TabGoesThroughEachPageInReadingOrderAndTheTitleStrip) {
  struct Row {
    int page;
    std::vector<std::string> order;  // from the page's first field, one round
  };
  const std::vector<std::string> strip = {"Label14", "Label15", "Label2", "Label1"};
  const Row rows[] = {
      {1, {"Edit1", "OrvexButton3", "Image11", "OrvexButton1", "OrvexButton2"}},
      {2,
       {"CheckBox1", "CheckBox2", "CheckBox3", "CheckBox4", "CheckBox5", "CheckBox6", "CheckBox7",
        "OrvexButton4", "OrvexButton5", "OrvexButton6"}},
      {3, {"Edit2", "OrvexButton7", "OrvexButton8", "OrvexButton9", "OrvexButton10"}},
      {4, {"Label16", "OrvexButton11", "OrvexButton12", "OrvexButton13"}},
  };
  const std::string input = MakeFile("page.htm", kPage);
  Type(Find<TEdit>("Edit1"), input);
  for (const Row& row : rows) {
    ASSERT_EQ(form1->CurrentPage(), row.page);
    TabTo(row.order.front());
    std::vector<std::string> expected = row.order;
    expected.insert(expected.end(), strip.begin(), strip.end());
    std::vector<std::string> seen = {FocusName()};
    for (size_t i = 1; i < expected.size(); ++i) {
      Key(Qt::Key_Tab);
      seen.push_back(FocusName());
    }
    EXPECT_EQ(seen, expected) << "page " << row.page;
    Key(Qt::Key_Tab);
    EXPECT_EQ(FocusName(), row.order.front()) << "page " << row.page;
    if (row.page < 4) {
      TabTo(row.order.front());
      Key(Qt::Key_Return);  // a field has the focus: Enter is the page's forward button
    }
  }
}

TEST_F(KeyboardTest, TheFocusedButtonDrawsItsMarkAndSpaceOrEnterPressesIt) {
  TOrvexButton* browse = Find<TOrvexButton>("OrvexButton3");
  TPanel* page = Find<TPanel>("Panel5");
  const TRect at = browse->BoundsRect();
  const QImage plain = page->Grab().copy(at.Left, at.Top, at.Width(), at.Height());
  TabTo("OrvexButton3");
  EXPECT_TRUE(browse->Focused());
  const QImage marked = page->Grab().copy(at.Left, at.Top, at.Width(), at.Height());
  // A dotted line three pixels inside the face, drawn by the button itself.
  EXPECT_EQ(marked.pixelColor(3, 3), QColor(Qt::black));
  EXPECT_EQ(marked.pixelColor(at.Width() - 4, at.Height() - 4), QColor(Qt::black));
  EXPECT_NE(plain.pixelColor(3, 3), QColor(Qt::black));
  EXPECT_EQ(marked.pixelColor(0, 0), plain.pixelColor(0, 0));
  Key(Qt::Key_Tab);
  EXPECT_FALSE(browse->Focused());
  EXPECT_EQ(page->Grab().copy(at.Left, at.Top, at.Width(), at.Height()), plain);

  // Space and Enter press the focused button: here Browse.
  for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
    desktop_.Clear();
    TabTo("OrvexButton3");
    Key(key);
    EXPECT_EQ(desktop_.Requests(TDesktopRequest::OpenFile).size(), 1u) << key;
    EXPECT_EQ(form1->CurrentPage(), 1) << key;
  }
  // The title strip's controls too: stay on top, and back.
  TabTo("Label14");
  Key(Qt::Key_Space);
  EXPECT_TRUE(Find<TImage>("Image14")->Visible());
  Key(Qt::Key_Return);
  EXPECT_FALSE(Find<TImage>("Image14")->Visible());
  // A click leaves the focus where it was: Enter is still the page's Next.
  TabTo("Edit1");
  Click("Label14");
  Click("OrvexButton3");
  EXPECT_EQ(FocusName(), "Edit1");
  Type(Find<TEdit>("Edit1"), MakeFile("page.htm", "<p>x</p>"));
  Key(Qt::Key_Return);
  EXPECT_EQ(form1->CurrentPage(), 2);
}

TEST_F(KeyboardTest, TheAboutBoxOpensByKeysAndEscapeClosesIt) {
  TabTo("Image11");
  bool shown = false;
  QTimer::singleShot(0, form2->Widget(), [&] {
    shown = form2->Showing();
    QTest::keyClick(form2->Widget(), Qt::Key_Escape);
  });
  Key(Qt::Key_Return);
  EXPECT_TRUE(shown);
  EXPECT_FALSE(form2->Showing());
  EXPECT_TRUE(desktop_.Requests().empty());
  // The box's close control takes the focus and Space closes the box too.
  shown = false;
  form1->Widget()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form1->Widget()));
  TabTo("Image11");
  QTimer::singleShot(0, form2->Widget(), [&] {
    shown = form2->Showing();
    QWidget* close = form2->Widget()->findChild<QWidget*>("Label2");
    close->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(close, Qt::Key_Space);
  });
  Key(Qt::Key_Space);
  EXPECT_TRUE(shown);
  EXPECT_FALSE(form2->Showing());
}

TEST_F(KeyboardTest, TheRoadToRestoreAndBackToPageOneByKeysAlone) {
  const std::string input = MakeFile("page.htm", kPage);
  ASSERT_EQ(FocusName(), "Edit1");
  QTest::keyClicks(Focus(), QString::fromStdString(input));
  for (int page = 1; page <= 3; ++page) Key(Qt::Key_Return);
  ASSERT_EQ(form1->CurrentPage(), 4);
  EXPECT_LT(ReadBytes(input).size(), kPage.size());
  TabTo("OrvexButton12");
  Key(Qt::Key_Space);
  EXPECT_EQ(ReadBytes(input), kPage);
  EXPECT_EQ(Messages(), std::vector<std::string>{kRestored});
  TabTo("OrvexButton11");
  Key(Qt::Key_Return);
  EXPECT_EQ(form1->CurrentPage(), 1);
  EXPECT_EQ(FocusName(), "Edit1");
}

}  // namespace
