// The window itself: closing with the quit question, the title-strip
// controls, moving by the caption, and the about box.
#include <QMenu>
#include <QTimer>
#include <functional>

#include "platform/qt/Menus.h"
#include "tests/app/AppFixture.h"

namespace {

// Each QuitTest compares the confirmation text with this exact string.
const char kQuit[] = "Are you sure you want to quit Marklean";

using WindowTest = AppTest;

TEST_F(WindowTest, IsTheBorderlessWindowOfTheLayout) {
  QWidget* w = form1->Widget();
  // The caption of the layout is the form's; the desktop (task bar, window
  // list) shows the main window under the application's title.
  EXPECT_EQ(form1->Caption(), "Marklean 1.1c");
  EXPECT_EQ(w->windowTitle(), "Marklean 1.1");
  EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
  // The window is frameless and fixed at 393 by 190; later tests rely on these numbers for
  // centring, shrinking and click points.
  EXPECT_EQ(w->size(), QSize(393, 190));
  EXPECT_FALSE(w->windowIcon().isNull());
  EXPECT_EQ(form2->Widget()->windowTitle(), "About Marklean");
  EXPECT_EQ(form2->Width(), 299);
  EXPECT_EQ(form2->Height(), 102);
  // The about box exists from the start but stays hidden until it is opened.
  EXPECT_FALSE(form2->Showing());
  // Controls are found by their names, as real widgets where they are ones.
  for (const char* name :
       {"Edit1", "Edit2", "Panel5", "Panel17", "CheckBox3", "Label16", "Label3", "Panel4"})
    EXPECT_NE(w->findChild<QWidget*>(name), nullptr) << name;
  // QRect takes x, y, width and height, while TRect holds left, top, right and bottom:
  // OrvexButton10's {200, 136, 255, 156} is 55 by 20.
  EXPECT_EQ(w->findChild<QWidget*>("Panel5")->geometry(), QRect(123, 24, 265, 161));
  EXPECT_EQ(w->findChild<QWidget*>("Edit1")->geometry(), QRect(1, 1, 264, 15));
  EXPECT_EQ(Find<TOrvexButton>("OrvexButton10")->BoundsRect(), (TRect{200, 136, 255, 156}));
  EXPECT_EQ(Find<TCylinder>("Cylinder1")->BoundsRect(), (TRect{8, 72, 33, 153}));
}

TEST_F(WindowTest, EveryPictureHasItsPlaceAndSize) {
  struct Row {
    TForm* form;
    const char* name;
    TRect bounds;
  };
  // The first four form1 rows frame the 393 by 190 window: a 22-pixel title strip, a 4-pixel left
  // border, a 5-pixel right border and a 5-pixel bottom border.
  const Row rows[] = {
      {form1, "Image1", {0, 0, 393, 22}},     {form1, "Image2", {0, 22, 4, 190}},
      {form1, "Image3", {388, 22, 393, 190}}, {form1, "Image4", {4, 185, 388, 190}},
      {form1, "Image7", {0, 0, 115, 166}},    {form1, "Image15", {0, 0, 17, 18}},
      {form1, "Image12", {0, 0, 15, 18}},     {form1, "Image14", {0, 0, 15, 18}},
      {form1, "Image13", {0, 0, 15, 18}},     {form1, "Image16", {0, 0, 16, 17}},
      {form1, "Image17", {0, 0, 16, 17}},     {form1, "Image8", {0, 0, 18, 17}},
      {form1, "Image6", {0, 0, 18, 17}},      {form1, "Image10", {0, 0, 9, 17}},
      {form1, "Image9", {0, 0, 16, 18}},      {form1, "Image5", {0, 2, 16, 18}},
      {form1, "Image11", {8, 136, 24, 152}},  {form2, "Image1", {0, 0, 299, 22}},
      {form2, "Image2", {0, -88, 4, 80}},     {form2, "Image3", {4, 75, 388, 80}},
      {form2, "Image4", {295, -88, 300, 80}}, {form2, "Image9", {0, 0, 16, 18}},
      {form2, "Image5", {0, 2, 16, 18}},
  };
  for (const Row& row : rows) {
    // The ASSERT ends the loop on an unknown name before the null control would be used.
    TControl* c = Find(row.name, row.form);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->BoundsRect(), row.bounds) << row.form->Name() << "." << row.name;
  }
  EXPECT_EQ(Find<TPanel>("Panel1", form2)->BoundsRect(), (TRect{-1, 22, 299, 185}));
  EXPECT_EQ(Find<TLabel>("Label1", form2)->Left(), 81);
  EXPECT_EQ(Find<TLabel>("Label1", form2)->Top(), 4);
  EXPECT_EQ(Find<TLabel>("Label5", form2)->Caption(), "Release version 1.1.0.332");
  EXPECT_EQ(Find<TLabel>("Label1", form2)->Caption(), "About Marklean 1.1");
}

// The buttons are keyed on navy: the page's silver shows through their
// corners and the two columns right of their 53-pixel pictures.
TEST_F(WindowTest, ButtonsShowThePageThroughTheirNavy) {
  const QImage page = Find<TPanel>("Panel5")->Grab();
  const TRect next = Find<TOrvexButton>("OrvexButton2")->BoundsRect();
  const QColor silver(192, 192, 192);
  // The top-left corner and columns 53 and 54 of the 55-pixel-wide button must show the panel's
  // silver, not the key colour.
  EXPECT_EQ(QColor(page.pixel(next.Left, next.Top)), silver);
  EXPECT_EQ(QColor(page.pixel(next.Left + 53, next.Top + 10)), silver);
  EXPECT_EQ(QColor(page.pixel(next.Left + 54, next.Top + 10)), silver);
  // Inside, the picture shows.
  EXPECT_NE(QColor(page.pixel(next.Left + 5, next.Top + 10)), silver);
  // Scanning the whole grabbed panel shows that no navy key pixel is painted anywhere, and the
  // ASSERT stops at the first one found instead of reporting thousands.
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x)
      ASSERT_NE(QColor(page.pixel(x, y)), QColor(0, 0, 128)) << x << "," << y;
}

TEST_F(WindowTest, AButtonShowsItsPressedPictureWhileHeld) {
  const TRect next = Find<TOrvexButton>("OrvexButton2")->BoundsRect();
  // The crop is the button's own 55 by 20 rectangle, so only its picture is compared.
  const QImage up = Find<TPanel>("Panel5")->Grab().copy(next.Left, next.Top, 55, 20);
  Press("OrvexButton2");
  const QImage down = Find<TPanel>("Panel5")->Grab().copy(next.Left, next.Top, 55, 20);
  // The release comes at (200, 10) in window coordinates, outside the button, so the press only
  // changes the picture.
  QTest::mouseRelease(Window(form1), Qt::LeftButton, {}, QPoint(200, 10));
  EXPECT_NE(up, down);
  EXPECT_EQ(form1->CurrentPage(), 1);  // released outside: no Next
}

// Each title-strip control carries its hint text exactly, including the spacing in the close hint.
TEST_F(WindowTest, TitleStripControlsCarryTheirHints) {
  struct Row {
    const char* name;
    const char* hint;
  };
  const Row rows[] = {{"Label14", "Toggle program ontop"},
                      {"Label15", "Shrink/Enlarge window"},
                      {"Label2", "Minimize"},
                      {"Label1", "Close    Alt+F4"}};
  for (const Row& row : rows) {
    QWidget* w = form1->Widget()->findChild<QWidget*>(row.name);
    ASSERT_NE(w, nullptr) << row.name;
    EXPECT_EQ(w->toolTip(), row.hint) << row.name;
  }
  // Panel10 is checked to show that not every control in the strip has a hint.
  EXPECT_EQ(form1->Widget()->findChild<QWidget*>("Panel10")->toolTip(), "");
}

TEST_F(WindowTest, IsCentredOnFirstShow) {
  const QRect area = form1->Widget()->screen()->availableGeometry();
  // Integer division decides the odd pixel: on an available area 1920 wide, the left edge is (1920
  // - 393) / 2 = 763.
  EXPECT_EQ(form1->Left(), area.x() + (area.width() - 393) / 2);
  EXPECT_EQ(form1->Top(), area.y() + (area.height() - 190) / 2);
}

// Every way of closing asks first; No keeps everything, Yes closes.
struct CloseWay {
  // The name becomes the test's suffix, and close performs one way of closing on the form.
  const char* name;
  std::function<void(AppTest&, TForm1*)> close;
};

class QuitTest : public AppTest, public ::testing::WithParamInterface<CloseWay> {};

TEST_P(QuitTest, NoKeepsTheWindowAndItsFields) {
  Type(Find<TEdit>("Edit1"), "kept.htm");
  // mrNo is queued before the close, so the confirmation gets its answer without a real dialog.
  desktop_.NextAnswer(mrNo);
  GetParam().close(*this, form1);
  const auto asked = desktop_.Requests(TDesktopRequest::Confirmation);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text, kQuit);
  EXPECT_TRUE(form1->Showing());
  EXPECT_EQ(Find<TEdit>("Edit1")->Text(), "kept.htm");
}

TEST_P(QuitTest, YesClosesTheWindow) {
  bool closed = false;
  // The callback shows that the window really closed, not just that it was hidden.
  form1->SetOnClosed([&] { closed = true; });
  desktop_.NextAnswer(mrYes);
  GetParam().close(*this, form1);
  EXPECT_EQ(desktop_.Requests(TDesktopRequest::Confirmation).size(), 1u);
  EXPECT_FALSE(form1->Showing());
  EXPECT_TRUE(closed);
}

// The Close buttons sit on their own pages; bring that page up first.
void ToPage(AppTest& t, TForm1* f, int page) {
  // Page 1 needs nothing because Panel5 is on top at the start.
  if (page == 1) return;
  // Each later page is shown by hiding every panel above it: page 2 hides Panel5, page 3 also
  // Panel6, and page 4 also Panel8.
  Named<TPanel>(f, "Panel5")->Hide();
  if (page > 2) Named<TPanel>(f, "Panel6")->Hide();
  if (page > 3) Named<TPanel>(f, "Panel8")->Hide();
  (void)t;
}

// The points below are in window coordinates; the page buttons add the page origin (123, 24) from
// Panel5's geometry, then the button's offset and (20, 10) inside the 55 by 20 button, e.g. 123 +
// 136 + 20 = 279 and 24 + 136 + 10 = 170 for page 1.
INSTANTIATE_TEST_SUITE_P(
    EveryWay, QuitTest,
    ::testing::Values(
        CloseWay{"CloseControl",
                 [](AppTest&, TForm1* f) {
                   // The click lands 9 pixels right of and below the point (373, 2), which the hit
                   // test treats as client area.
                   QTest::mouseClick(f->Widget()->windowHandle(), Qt::LeftButton, {},
                                     QPoint(373 + 9, 2 + 9));
                 }},
        CloseWay{"MenuItem",
                 [](AppTest&, TForm1* f) { Named<TMenuItem>(f, "CloseALTF41")->Click(); }},
        CloseWay{"Page1Close",
                 [](AppTest&, TForm1* f) {
                   QTest::mouseClick(f->Widget()->windowHandle(), Qt::LeftButton, {},
                                     QPoint(123 + 136 + 20, 24 + 136 + 10));
                 }},
        CloseWay{"Page2Close",
                 [](AppTest& t, TForm1* f) {
                   ToPage(t, f, 2);
                   QTest::mouseClick(f->Widget()->windowHandle(), Qt::LeftButton, {},
                                     QPoint(123 + 72 + 20, 24 + 136 + 10));
                 }},
        CloseWay{"Page3Close",
                 [](AppTest& t, TForm1* f) {
                   ToPage(t, f, 3);
                   QTest::mouseClick(f->Widget()->windowHandle(), Qt::LeftButton, {},
                                     QPoint(123 + 72 + 20, 24 + 136 + 10));
                 }},
        CloseWay{"Page4Close",
                 [](AppTest& t, TForm1* f) {
                   ToPage(t, f, 4);
                   // On page 4 the Close button sits 200 pixels across the page rather than 72.
                   QTest::mouseClick(f->Widget()->windowHandle(), Qt::LeftButton, {},
                                     QPoint(123 + 200 + 20, 24 + 136 + 10));
                 }},
        CloseWay{"DesktopCloseRequest", [](AppTest&, TForm1* f) { f->Widget()->close(); }}),
    [](const ::testing::TestParamInfo<CloseWay>& info) { return std::string(info.param.name); });

// Each further copy opens 24 pixels right of and below the first one.
TEST_F(WindowTest, ASecondCopyOpensAStepFromTheFirst) {
  // The fixture's window is the first copy; this one opens while it runs.
  auto* second = new TForm1(nullptr);
  second->Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(second->Widget()));
  EXPECT_EQ(second->Left(), form1->Left() + 24);
  EXPECT_EQ(second->Top(), form1->Top() + 24);
  // Deleting the second copy frees the +24 place, which the third is then expected to take.
  delete second;
  // Its place is free again: the next copy takes it.
  auto* third = new TForm1(nullptr);
  third->Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(third->Widget()));
  EXPECT_EQ(third->Left(), form1->Left() + 24);
  delete third;
}

TEST_F(WindowTest, AHiddenWindowClosesWithoutAQuestion) {
  form1->Hide();
  // The quit question is only asked while the window is showing, so no Confirmation request is
  // recorded here.
  form1->Close();
  EXPECT_TRUE(desktop_.Requests(TDesktopRequest::Confirmation).empty());
}

TEST_F(WindowTest, StayOnTopTogglesWithItsPicture) {
  EXPECT_FALSE(Find<TImage>("Image14")->Visible());
  EXPECT_EQ(form1->FormStyle(), fsNormal);
  Click("Label14");
  EXPECT_TRUE(Find<TImage>("Image14")->Visible());
  EXPECT_EQ(form1->FormStyle(), fsStayOnTop);
  // Showing is checked as well because changing a Qt widget's window flags hides it until it is
  // shown again.
  EXPECT_TRUE(form1->Widget()->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(form1->Showing());
  Click("Label14");
  EXPECT_FALSE(Find<TImage>("Image14")->Visible());
  EXPECT_EQ(form1->FormStyle(), fsNormal);
  EXPECT_FALSE(form1->Widget()->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(form1->Showing());
}

TEST_F(WindowTest, ShrinkAndEnlargeKeepWidthAndPlace) {
  const int left = form1->Left(), top = form1->Top();
  Click("Label15");
  // Shrinking leaves only the 22-pixel title strip, both on the form and on its widget.
  EXPECT_EQ(form1->Height(), 22);
  EXPECT_EQ(form1->Widget()->height(), 22);
  // The title strip still works while shrunk.
  Click("Label14");
  EXPECT_TRUE(Find<TImage>("Image14")->Visible());
  Click("Label15");
  EXPECT_EQ(form1->Height(), 190);
  EXPECT_EQ(form1->Width(), 393);
  EXPECT_EQ(form1->Left(), left);
  EXPECT_EQ(form1->Top(), top);
}

TEST_F(WindowTest, TheWindowManagerIsToldBothWindowsHaveAFixedSize) {
  // What a window manager reads: the native window's minimum and maximum.
  auto fixed = [](TForm* form, QSize size) {
    QWindow* window = form->Widget()->windowHandle();
    // Equal minimum and maximum sizes are what keep a window manager from resizing the window; the
    // check is repeated while shrunk at 393 by 22.
    return window && window->minimumSize() == size && window->maximumSize() == size;
  };
  EXPECT_TRUE(fixed(form1, QSize(393, 190)));
  Click("Label15");
  EXPECT_TRUE(fixed(form1, QSize(393, 22)));
  Click("Label15");
  EXPECT_TRUE(fixed(form1, QSize(393, 190)));
  form2->Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form2->Widget()));
  EXPECT_TRUE(fixed(form2, QSize(299, 102)));
  form2->Hide();
}

TEST_F(WindowTest, TheAboutBoxTitleIsCentredInItsDarkField) {
  form2->Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form2->Widget()));
  const QImage strip = form2->Widget()->grab(QRect(0, 0, 299, 22)).toImage();
  form2->Hide();
  // The title's white pixels, against the dark field (the middle half of
  // the strip; its grey ends are light too).
  const double ratio = strip.devicePixelRatio();
  int lo = -1, hi = -1;
  // The scan runs in device pixels: at ratio 2, rows 8 to 35 and columns 160 to 439 are searched
  // for pixels lighter than 200.
  for (int y = int(4 * ratio); y < int(18 * ratio); ++y)
    for (int x = int(80 * ratio); x < int(220 * ratio); ++x)
      if (QColor(strip.pixel(x, y)).lightness() > 200) {
        if (lo < 0 || x < lo) lo = x;
        hi = std::max(hi, x);
      }
  ASSERT_GE(lo, 0);
  // Dividing by the ratio takes the midpoint back to logical pixels, where it must lie within 2 of
  // 149.5.
  EXPECT_NEAR((lo + hi) / 2.0 / ratio, 299 / 2.0, 2.0) << lo << ".." << hi;
}

TEST_F(WindowTest, MinimizeMinimizesTheProgram) {
  Click("Label2");
  EXPECT_TRUE(form1->Widget()->windowState() & Qt::WindowMinimized);
}

// Pressed pictures follow every mouse button; only a left click acts.
TEST_F(WindowTest, PressedPicturesShowWhileAButtonIsDown) {
  struct Row {
    const char* label;
    const char* pressed;
  };
  const Row rows[] = {
      {"Label1", "Image5"}, {"Label2", "Image6"}, {"Label14", "Image13"}, {"Label15", "Image17"}};
  for (const Row& row : rows) {
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
      TImage* picture = Find<TImage>(row.pressed);
      EXPECT_FALSE(picture->Visible()) << row.label;
      Press(row.label, button);
      EXPECT_TRUE(picture->Visible()) << row.label << " " << button;
      // A right or middle button released on the label hides the pressed picture without acting.
      if (button != Qt::LeftButton) {
        Release(row.label, button);
        EXPECT_FALSE(picture->Visible()) << row.label;
      } else {
        // Released outside: no click.
        QTest::mouseRelease(Window(form1), button, {}, QPoint(200, 100));
        EXPECT_FALSE(picture->Visible()) << row.label;
      }
    }
  }
  // No requests, Image14 still hidden, full height and no minimized state show that none of the
  // presses triggered close, stay-on-top, shrink or minimize.
  EXPECT_TRUE(desktop_.Requests().empty());
  EXPECT_FALSE(Find<TImage>("Image14")->Visible());
  EXPECT_EQ(form1->Height(), 190);
  EXPECT_TRUE(form1->Showing());
  EXPECT_FALSE(form1->Widget()->windowState() & Qt::WindowMinimized);
}

TEST_F(WindowTest, ThePressedPictureIsWhatTheScreenShows) {
  Press("Label1");
  const QImage pressed = Find<TPanel>("Panel7")->Grab();
  QTest::mouseRelease(Window(form1), Qt::LeftButton, {}, QPoint(200, 100));
  const QImage normal = Find<TPanel>("Panel7")->Grab();
  EXPECT_NE(pressed, normal);
  // The pressed close picture's sunken edge: grey at its top-left corner.
  EXPECT_EQ(QColor(pressed.pixel(0, 2)), QColor(128, 128, 128));
  EXPECT_EQ(QColor(normal.pixel(0, 2)), QColor(192, 192, 192));
}

TEST_F(WindowTest, HitTestAnswersCaptionOnTheWindowsOwnSurface) {
  struct Row {
    const char* what;
    QPoint at;
    intptr_t answer;
  };
  // Borders, the strip and the one-pixel gap at x 122 left of the pages (Panel5 starts at 123)
  // move the window; controls and pictures get client clicks.
  const Row rows[] = {
      {"title strip", {80, 10}, HTCAPTION},     {"heading", {200, 10}, HTCAPTION},
      {"left border", {1, 100}, HTCAPTION},     {"right border", {390, 100}, HTCAPTION},
      {"bottom border", {200, 188}, HTCAPTION}, {"gap beside the pages", {122, 100}, HTCAPTION},
      {"page", {200, 100}, HTCLIENT},           {"edit", {200, 50}, HTCLIENT},
      {"side picture", {50, 100}, HTCLIENT},    {"close control", {380, 10}, HTCLIENT},
      {"system icon", {8, 10}, HTCLIENT},
  };
  for (const Row& row : rows)
    EXPECT_EQ(form1->HitTestAt(row.at.x(), row.at.y()), row.answer) << row.what;
}

TEST_F(WindowTest, DraggingTheTitleStripMovesTheWindowButAPageDoesNot) {
  const QPoint start(form1->Left(), form1->Top());
  QWindow* window = Window(form1);
  QTest::mousePress(window, Qt::LeftButton, {}, QPoint(80, 10));
  QTest::mouseMove(window, QPoint(100, 25));
  // The window has moved under the pointer: the same screen point is now
  // where the press was.
  QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(80, 10));
  // The press at (80, 10) and the move to (100, 25) shift the window by (20, 15), so the release
  // at (80, 10) is the same screen point as the pointer.
  EXPECT_EQ(QPoint(form1->Left(), form1->Top()), start + QPoint(20, 15));
  EXPECT_EQ(form1->Widget()->pos(), start + QPoint(20, 15));

  const QPoint moved(form1->Left(), form1->Top());
  // A press on a page answers client, so dragging there leaves the position unchanged.
  QTest::mousePress(window, Qt::LeftButton, {}, QPoint(200, 100));
  QTest::mouseMove(window, QPoint(230, 120));
  QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(230, 120));
  EXPECT_EQ(QPoint(form1->Left(), form1->Top()), moved);
}

TEST_F(WindowTest, TheSystemIconOpensTheMenuWithItsBoldDefault) {
  Click("Image15", Qt::RightButton);
  QMenu* menu = Find<TPopupMenu>("PopupMenu1")->Menu();
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(menu->isVisible());
  const auto actions = menu->actions();
  ASSERT_EQ(actions.size(), 3);
  EXPECT_EQ(actions[0]->text(), "Minimize");
  EXPECT_TRUE(actions[1]->isSeparator());
  EXPECT_EQ(actions[2]->text(), "Close     Alt+F4");
  EXPECT_TRUE(actions[2]->font().bold());
  // The close item is drawn bold and is the default action, but it has no shortcut; "Alt+F4" is
  // only part of its text.
  EXPECT_EQ(menu->defaultAction(), actions[2]);
  EXPECT_TRUE(actions[2]->shortcut().isEmpty());
  // mrNo is queued so that triggering close asks once and leaves the window open.
  desktop_.NextAnswer(mrNo);
  actions[2]->trigger();
  EXPECT_EQ(desktop_.Requests(TDesktopRequest::Confirmation).size(), 1u);
  menu->close();
}

TEST_F(WindowTest, TheAboutTextShowsAfterTheIconAndHidesOnThePage) {
  EXPECT_FALSE(Find<TLabel>("Label9")->Visible());
  MoveTo(form1, Centre(Find<TImage>("Image11")));
  EXPECT_TRUE(Find<TLabel>("Label9")->Visible());
  MoveTo(form1, Centre(Find<TLabel>("Label9")) + QPoint(20, 0));
  EXPECT_TRUE(Find<TLabel>("Label9")->Visible());
  // (223, 94) lies inside Panel5, which spans x 123 to 388 and y 24 to 185, so the about text
  // hides.
  MoveTo(form1, QPoint(123 + 100, 24 + 70));
  EXPECT_FALSE(Find<TLabel>("Label9")->Visible());
}

// Click on Image11 or Label9 blocks inside the box's modal loop, so the checks and the closing
// have to be queued to run inside that loop.
TEST_F(WindowTest, TheAboutBoxIsModalKeepsItsPlaceAndClosesByItsControl) {
  QPoint firstPlace, secondPlace;
  bool wasModal = false;
  // While the box shows, this runs inside its modal loop.
  auto closeBox = [&](QPoint moveTo, QPoint* seen) {
    // moveTo and seen are copied because the timer fires after closeBox has returned; the test's
    // own variables are taken by reference.
    QTimer::singleShot(0, [&, moveTo, seen] {
      wasModal = form2->Showing() && form2->Modal() &&
                 form2->Widget()->windowModality() == Qt::ApplicationModal;
      *seen = QPoint(form2->Left(), form2->Top());
      // On the first opening the box is moved to (40, 50); a null point leaves it where it opens.
      if (!moveTo.isNull()) form2->SetBounds(moveTo.x(), moveTo.y(), 299, 102);
      // The right button shows the pressed picture but does not close.
      QTest::mousePress(Window(form2), Qt::RightButton, {}, QPoint(289, 11));
      EXPECT_TRUE(Find<TImage>("Image5", form2)->Visible());
      QTest::mouseRelease(Window(form2), Qt::RightButton, {}, QPoint(289, 11));
      EXPECT_FALSE(Find<TImage>("Image5", form2)->Visible());
      EXPECT_TRUE(form2->Showing());
      QTest::mouseClick(Window(form2), Qt::LeftButton, {}, QPoint(289, 11));
    });
  };
  closeBox(QPoint(40, 50), &firstPlace);
  Click("Image11");
  EXPECT_TRUE(wasModal);
  EXPECT_FALSE(form2->Showing());
  const QRect area = form2->Widget()->screen()->availableGeometry();
  // On the first opening the box is centred on the screen's available area, using the same integer
  // rounding as the main window.
  EXPECT_EQ(firstPlace,
            QPoint(area.x() + (area.width() - 299) / 2, area.y() + (area.height() - 102) / 2));

  wasModal = false;
  // Hovering over the icon first makes Label9 visible so that it can be clicked.
  MoveTo(form1, Centre(Find<TImage>("Image11")));
  closeBox(QPoint(), &secondPlace);
  Click("Label9");
  EXPECT_TRUE(wasModal);
  // On the second opening the box comes back at (40, 50), where the first opening left it.
  EXPECT_EQ(secondPlace, QPoint(40, 50));
  EXPECT_TRUE(form1->Showing());
  EXPECT_TRUE(desktop_.Requests().empty());
}

TEST_F(WindowTest, OverAStayOnTopWindowTheAboutBoxStaysOnTopWhileItShows) {
  Click("Label14");
  ASSERT_EQ(form1->FormStyle(), fsStayOnTop);
  bool onTop = false;
  QTimer::singleShot(0, [&] {
    // The stay-on-top flag is read while the box shows, and the box is then closed from inside the
    // modal loop.
    onTop = form2->Widget()->windowFlags() & Qt::WindowStaysOnTopHint;
    form2->Close();
  });
  Click("Image11");
  EXPECT_TRUE(onTop);
  EXPECT_FALSE(form2->Showing());
  // After closing, the box no longer has the stay-on-top flag.
  EXPECT_FALSE(form2->Widget()->windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST_F(WindowTest, TheAboutBoxMovesByItsTitleStripOnly) {
  form2->Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form2->Widget()));
  // A left press on the close control released outside it does not close.
  QTest::mousePress(Window(form2), Qt::LeftButton, {}, QPoint(289, 11));
  EXPECT_TRUE(Find<TImage>("Image5", form2)->Visible());
  // Releasing away from the close control hides its pressed picture, and the box stays open.
  QTest::mouseRelease(Window(form2), Qt::LeftButton, {}, QPoint(150, 60));
  EXPECT_FALSE(Find<TImage>("Image5", form2)->Visible());
  EXPECT_TRUE(form2->Showing());
  // Inside the 22-pixel strip, both the empty area and the title text answer caption; the body and
  // the close control answer client.
  EXPECT_EQ(form2->HitTestAt(150, 10), HTCAPTION);
  EXPECT_EQ(form2->HitTestAt(100, 8), HTCAPTION);  // the title text
  EXPECT_EQ(form2->HitTestAt(150, 60), HTCLIENT);  // the body
  EXPECT_EQ(form2->HitTestAt(288, 10), HTCLIENT);  // the close control
  form2->Close();
  EXPECT_FALSE(form2->Showing());
}

}  // namespace
