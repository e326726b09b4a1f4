// The image button: looks and their transitions, notifications, and the
// colour-key drawing, checked on the parent's surface pixel by pixel.
#include <gtest/gtest.h>

#include <ostream>

#include <QImage>
#include <functional>
#include <string>
#include <vector>

#include "controls/orvexpack.h"
#include "tests/gui/DevicePixels.h"
#include "tests/gui/MouseDriver.h"

namespace {

using Log = std::vector<std::string>;

// Every look gets a single-colour picture, so one surface pixel is enough to tell which look is on
// screen.
TBitmap Solid(int w, int h, TColor c) {
  TBitmap b(w, h);
  b.Canvas()->Brush()->SetColor(c);
  b.Canvas()->FillRect(Rect(0, 0, w, h));
  return b;
}

// On a dense screen: the colour of the pixel's whole device block.
TColor SurfaceAt(TWinControl& host, int x, int y) {
  return BlockColour(host.Surface(), x, y);
}

// Maps the test colours to look names. "parent" means the grey host shows through at that spot,
// and any unlisted colour gives "other".
std::string Name(TColor c) {
  switch (c) {
    case clRed:
      return "up";
    case clGreen:
      return "down";
    case clBlue:
      return "over";
    case clYellow:
      return "disabled";
    case clGray:
      return "parent";
    default:
      return "other";
  }
}

// A control that writes down the notifications it is handed.
class Listener : public TGraphicControl {
 public:
  // answer_ is written into Result of every notification the listener logs. The notification test
  // shows that a nonzero answer stops delivery to the controls after this one.
  Listener(TComponent* owner, Log* log, std::string name, intptr_t answer = 0)
      : TGraphicControl(owner), log_(log), name_(std::move(name)), answer_(answer) {}

 protected:
  void DefaultHandler(TMessage& m) override {
    // Only messages from OBN_ENABLEDCHANGED to OBN_BUTTONUP, inclusive, are logged. Any other
    // message is ignored and its Result is left unchanged.
    if (m.Msg >= OBN_ENABLEDCHANGED && m.Msg <= OBN_BUTTONUP) {
      // Entries look like "name:message,LParam", with ",no sender" appended when WParam is zero.
      log_->push_back(name_ + ":" + std::to_string(m.Msg) + "," + std::to_string(m.LParam) +
                      (m.WParam ? "" : ",no sender"));
      m.Result = answer_;
    }
  }

 private:
  Log* log_;
  std::string name_;
  intptr_t answer_;
};

// Button OrvexButton1 at (10, 10), 20 x 10, on a grey parent; one solid
// picture per look.
class ButtonTest : public ::testing::Test {
 protected:
  // The button covers host pixels 10..29 by 10..19, so (15,15) lies inside it and (50,40) lies
  // outside.
  ButtonTest() {
    host.SetName("Panel5");
    host.SetBounds(0, 0, 100, 60);
    host.SetColor(clGray);
    button = new TOrvexButton(&host);
    button->SetName("OrvexButton1");
    button->SetBounds(10, 10, 20, 10);
    button->SetParent(&host);
    button->SetUpImage(Solid(20, 10, clRed));
    button->SetDownImage(Solid(20, 10, clGreen));
    button->SetMouseOverImage(Solid(20, 10, clBlue));
    button->SetDisabledImage(Solid(20, 10, clYellow));
    // The surface is read at the moment each handler runs, so the logged name shows whether the
    // look changed before or after that handler was called.
    auto shown = [this] { return Name(SurfaceAt(host, 15, 15)); };
    button->SetOnMouseEnter([this](TComponent*) { log.push_back("enter"); });
    button->SetOnMouseLeave([this](TComponent*) { log.push_back("leave"); });
    button->SetOnMouseDown([this, shown](TComponent*, TMouseButton, TShiftState, int, int) {
      log.push_back("down(" + shown() + ")");
    });
    button->SetOnMouseUp([this, shown](TComponent*, TMouseButton, TShiftState, int, int) {
      log.push_back("up(" + shown() + ")");
    });
    button->SetOnClick([this, shown](TComponent*) { log.push_back("click(" + shown() + ")"); });
    button->SetOnDblClick([this](TComponent*) { log.push_back("dblclick"); });
    host.Show();
    // Flushing makes the up picture reach the surface before any test reads a pixel.
    host.FlushPaint();
  }
  std::string Shown() { return Name(SurfaceAt(host, 15, 15)); }

  Log log;
  TWinControl host{nullptr};
  TOrvexButton* button;
  // Declared after host, so host already exists when host.Widget() is called here.
  MouseDriver mouse{host.Widget()};
};

// kIn and kOut move the pointer to (15,15) or (50,40). kPress presses wherever the pointer is.
// kReleaseIn and kReleaseOut release at the same two spots.
enum Step { kIn, kOut, kPress, kReleaseIn, kReleaseOut };

// The steps in before set the state up and are not checked. Only event is judged, against the
// expected Look(), the shown name and the exact log.
struct TransitionRow {
  const char* name;
  std::vector<Step> before;
  Step event;
  TOrvexLook look;
  std::string shown;
  Log raised;
};

// Rows show by name in test output.
void PrintTo(const TransitionRow& row, std::ostream* os) {
  *os << row.name;
}

class TransitionTest : public ButtonTest, public ::testing::WithParamInterface<TransitionRow> {
 protected:
  void Do(Step s) {
    switch (s) {
      case kIn:
        mouse.Move(15, 15);
        break;
      case kOut:
        mouse.Move(50, 40);
        break;
      case kPress:
        // Pressing at the tracked position means a press never moves the pointer to a new spot.
        mouse.Press(mouse_x(), mouse_y());
        break;
      case kReleaseIn:
        mouse.Release(15, 15);
        break;
      case kReleaseOut:
        mouse.Release(50, 40);
        break;
    }
    // Only moves change inside_; releases leave it as it was.
    if (s == kIn) inside_ = true;
    if (s == kOut) inside_ = false;
  }
  int mouse_x() const { return inside_ ? 15 : 50; }
  int mouse_y() const { return inside_ ? 15 : 40; }
  bool inside_ = false;
};

TEST_P(TransitionTest, Row) {
  const TransitionRow& row = GetParam();
  for (Step s : row.before) Do(s);
  // Clearing here drops whatever the setup steps logged.
  log.clear();
  Do(row.event);
  EXPECT_EQ(button->Look(), row.look);
  EXPECT_EQ(Shown(), row.shown);
  EXPECT_EQ(log, row.raised);
}

// For example, down_outside_left_up runs in, press, out, then releases at (50,40). The result is
// lkUp, the up picture, and only "up(down)", with no click because the release is outside.
INSTANTIATE_TEST_SUITE_P(
    Rows, TransitionTest,
    ::testing::Values(
        TransitionRow{"up_pointer_enters", {}, kIn, lkMouseOver, "over", {"enter"}},
        TransitionRow{"over_pointer_leaves", {kIn}, kOut, lkUp, "up", {"leave"}},
        // OnMouseDown runs before the pressed picture is drawn.
        TransitionRow{"over_left_down", {kIn}, kPress, lkDown, "down", {"down(over)"}},
        TransitionRow{"down_inside_pointer_leaves", {kIn, kPress}, kOut, lkDown, "down", {"leave"}},
        TransitionRow{
            "down_outside_pointer_enters", {kIn, kPress, kOut}, kIn, lkDown, "down", {"enter"}},
        // OnClick and OnMouseUp run while the pressed picture still shows.
        TransitionRow{"down_inside_left_up",
                      {kIn, kPress},
                      kReleaseIn,
                      lkMouseOver,
                      "over",
                      {"click(down)", "up(down)"}},
        TransitionRow{
            "down_outside_left_up", {kIn, kPress, kOut}, kReleaseOut, lkUp, "up", {"up(down)"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ButtonDefaultsTest, NewButton) {
  TOrvexButton b(nullptr);
  EXPECT_EQ(b.Width(), 50);
  EXPECT_EQ(b.Height(), 50);
  // Opaque follows Transparent inversely, as the SetTransparent(true) check below shows.
  EXPECT_TRUE(b.Opaque());
  EXPECT_FALSE(b.Stretch());
  EXPECT_FALSE(b.Transparent());
  EXPECT_EQ(b.TransparentColor(), clWhite);
  EXPECT_EQ(b.Look(), lkUp);
  EXPECT_TRUE(b.UpImage()->Empty());
  EXPECT_TRUE(b.DisabledImage()->Empty());
  b.SetTransparent(true);
  EXPECT_FALSE(b.Opaque());
}

// Without a parent, painting and notifying must not fail. SetEnabled(false) leaves the Look at
// lkDown, and SetUpImage still copies into the empty down picture.
TEST(ButtonDefaultsTest, WithoutAParentItNeitherPaintsNorNotifies) {
  TOrvexButton b(nullptr);
  b.SetUpImage(Solid(5, 5, clRed));
  b.SetLook(lkDown);
  b.NotifySiblings(OBN_BUTTONDOWN, 0);
  b.Paint();
  b.SetEnabled(false);
  EXPECT_EQ(b.Look(), lkDown);
  EXPECT_EQ(b.DownImage()->Canvas()->Pixels(0, 0), clRed) << "the write still filled the looks";
}

TEST(ButtonImagesTest, UpImageFillsTheOtherLooksOnceOnly) {
  TWinControl host(nullptr);
  host.SetBounds(0, 0, 40, 40);
  TOrvexButton b(nullptr);
  b.SetParent(&host);
  b.SetUpImage(Solid(4, 4, clRed));
  for (TBitmap* look : {b.DownImage(), b.MouseOverImage(), b.DisabledImage()})
    EXPECT_EQ(look->Canvas()->Pixels(0, 0), clRed);
  // The other looks are no longer empty, so a second up picture leaves them red.
  b.SetUpImage(Solid(4, 4, clBlue));
  for (TBitmap* look : {b.DownImage(), b.MouseOverImage(), b.DisabledImage()})
    EXPECT_EQ(look->Canvas()->Pixels(0, 0), clRed);
  b.SetParent(nullptr);
}

TEST(ButtonImagesTest, PaintFillsMissingLooksOnlyWhenDownOrMouseOverIsEmpty) {
  TWinControl host(nullptr);
  host.SetBounds(0, 0, 40, 40);
  TOrvexButton b(nullptr);
  b.SetParent(&host);
  // As a stored form reads them: straight into the bitmaps.
  b.UpImage()->Assign(Solid(4, 4, clRed));
  b.DownImage()->Assign(Solid(4, 4, clGreen));
  b.MouseOverImage()->Assign(Solid(4, 4, clBlue));
  b.Paint();
  EXPECT_TRUE(b.DisabledImage()->Empty()) << "an empty disabled picture alone fills nothing";
  TOrvexButton c(nullptr);
  c.SetParent(&host);
  c.UpImage()->Assign(Solid(4, 4, clRed));
  c.MouseOverImage()->Assign(Solid(4, 4, clBlue));
  // c has no down picture, so Paint fills the down and disabled looks from the up picture but
  // keeps c's own mouse-over picture.
  c.Paint();
  EXPECT_EQ(c.DownImage()->Canvas()->Pixels(0, 0), clRed);
  EXPECT_EQ(c.DisabledImage()->Canvas()->Pixels(0, 0), clRed);
  EXPECT_EQ(c.MouseOverImage()->Canvas()->Pixels(0, 0), clBlue);
  b.SetParent(nullptr);
  c.SetParent(nullptr);
}

TEST_F(ButtonTest, WritesOfUnchangedFlagsDoNotRepaintButPictureWritesAlwaysDo) {
  // Paints fuchsia straight onto the button's canvas; if fuchsia is still there afterwards,
  // nothing repainted.
  auto mark = [&] {
    button->Canvas()->Brush()->SetColor(clFuchsia);
    button->Canvas()->FillRect(Rect(0, 0, 20, 10));
  };
  mark();
  // These are the values the button already has, so the writes change nothing and must not
  // repaint.
  button->SetStretch(false);
  button->SetTransparent(false);
  button->SetTransparentColor(clWhite);
  EXPECT_EQ(SurfaceAt(host, 15, 15), clFuchsia);
  // Writing back the very same picture still repaints, which replaces the fuchsia with the up
  // look.
  button->SetDisabledImage(*button->DisabledImage());
  EXPECT_EQ(Shown(), "up");
  mark();
  // Stretching a 20 x 10 picture over the 20 x 10 button still shows red, so "up" proves that a
  // repaint happened.
  button->SetStretch(true);
  EXPECT_EQ(Shown(), "up");
  mark();
  button->SetTransparentColor(clNavy);
  EXPECT_EQ(Shown(), "up");
}

TEST_F(ButtonTest, PressOutInReleaseKeepsThePressedLookAndClicksOnce) {
  mouse.Move(15, 15);
  mouse.Press(15, 15);
  std::vector<std::string> shown{Shown()};
  mouse.Move(50, 40);
  shown.push_back(Shown());
  mouse.Move(16, 16);
  shown.push_back(Shown());
  mouse.Release(16, 16);
  EXPECT_EQ(shown, (std::vector<std::string>{"down", "down", "down"}));
  // Leaving and re-entering while pressed still gives exactly one click, on the release inside.
  EXPECT_EQ(std::count(log.begin(), log.end(), "click(down)"), 1);
  EXPECT_EQ(button->Look(), lkMouseOver);
  EXPECT_EQ(Shown(), "over");
}

TEST_F(ButtonTest, DoubleClickShowsNoPressedLookOnItsSecondPress) {
  mouse.Move(15, 15);
  mouse.Press(15, 15);
  EXPECT_EQ(Shown(), "down");
  mouse.Release(15, 15);
  log.clear();
  // Tick comes between the first release and the second press. In the expected log the second
  // press arrives with "dblclick" logged ahead of the down and up handlers, and no click follows.
  mouse.Tick();
  mouse.Press(15, 15);
  // The second press of a double click shows no pressed picture and does not set MousePressed.
  EXPECT_EQ(Shown(), "over");
  EXPECT_FALSE(button->MousePressed());
  mouse.Release(15, 15);
  EXPECT_EQ(log, (Log{"dblclick", "down(over)", "up(over)"}));
  EXPECT_EQ(button->Look(), lkMouseOver);
}

TEST_F(ButtonTest, DisabledShowsItsPictureRaisesEnterLeaveAndIgnoresTheButton) {
  button->SetEnabled(false);
  host.FlushPaint();
  EXPECT_EQ(Shown(), "disabled");
  mouse.Move(15, 15);
  EXPECT_EQ(Shown(), "disabled");
  mouse.Press(15, 15);
  EXPECT_EQ(Shown(), "disabled");
  EXPECT_FALSE(button->MousePressed());
  mouse.Release(15, 15);
  mouse.Move(50, 40);
  mouse.Move(15, 15);
  // While disabled, enter and leave are still logged, but the press and release log nothing.
  EXPECT_EQ(log, (Log{"enter", "leave", "enter"}));
  button->SetEnabled(true);
  host.FlushPaint();
  // Re-enabled with the pointer still inside, the button shows the mouse-over look.
  EXPECT_EQ(Shown(), "over");
}

TEST_F(ButtonTest, EmptyPictureDrawsNothingOverTheBackgroundFill) {
  TOrvexButton* empty = new TOrvexButton(&host);
  empty->SetBounds(40, 10, 10, 10);
  empty->SetParent(&host);
  empty->Canvas()->Brush()->SetColor(clFuchsia);
  empty->Canvas()->FillRect(Rect(0, 0, 10, 10));
  // An opaque button fills its area with the parent's colour even when it has no picture.
  empty->Paint();
  EXPECT_EQ(SurfaceAt(host, 45, 15), clGray) << "the parent's colour, from the fill";
  empty->SetTransparent(true);
  // The brush is still fuchsia from the earlier SetColor.
  empty->Canvas()->FillRect(Rect(0, 0, 10, 10));
  empty->Paint();
  EXPECT_EQ(SurfaceAt(host, 45, 15), clFuchsia) << "transparent: nothing drawn at all";
}

TEST_F(ButtonTest, OpaqueSmallPictureLeavesTheFillAroundIt) {
  button->SetUpImage(Solid(5, 5, clRed));
  // The 5 x 5 picture sits at the button's origin and covers host pixels 10..14; pixel 16 shows
  // the grey fill.
  EXPECT_EQ(SurfaceAt(host, 11, 11), clRed);
  EXPECT_EQ(SurfaceAt(host, 16, 11), clGray);
  EXPECT_EQ(SurfaceAt(host, 11, 16), clGray);
}

TEST_F(ButtonTest, NotificationsGoToTheParentsControlsInOrderUntilOneAnswers) {
  Log heard;
  auto* first = new Listener(&host, &heard, "first");
  first->SetParent(&host);
  auto* answering = new Listener(&host, &heard, "answering", 1);
  answering->SetParent(&host);
  auto* last = new Listener(&host, &heard, "last");
  last->SetParent(&host);
  host.SendToBack(first);  // order: first, button, answering, last
  mouse.Move(15, 15);
  mouse.Press(15, 15);
  mouse.Release(15, 15);
  mouse.Move(50, 40);
  button->SetEnabled(false);
  button->SetEnabled(true);
  // "last" never appears because "answering" returns 1. The final two pairs come from the two
  // SetEnabled calls, which carry LParam 0 and then 1.
  EXPECT_EQ(heard, (Log{"first:1136,0", "answering:1136,0", "first:1138,0", "answering:1138,0",
                        "first:1139,0", "answering:1139,0", "first:1137,0", "answering:1137,0",
                        "first:1135,0", "answering:1135,0", "first:1135,1", "answering:1135,1"}));
}

// --- transparency on the wizard's buttons: 55 x 20, key navy ---

class TransparentButtonTest : public ::testing::Test {
 protected:
  // The pictures are 53 pixels wide on a 55-pixel button, which leaves button columns 53 and 54
  // uncovered.
  TransparentButtonTest() {
    host.SetBounds(0, 0, 100, 40);
    host.SetColor(clGray);
    button = new TOrvexButton(&host);
    button->SetBounds(10, 10, 55, 20);
    button->SetParent(&host);
    button->SetStretch(false);
    button->SetTransparent(true);
    button->SetTransparentColor(clNavy);
    // Up: red with a navy hole at (10..14, 5..9). Mouse-over: green with a
    // navy hole at (30..34, 5..9).
    TBitmap up = Solid(53, 20, clRed);
    up.Canvas()->Brush()->SetColor(clNavy);
    up.Canvas()->FillRect(Rect(10, 5, 15, 10));
    TBitmap over = Solid(53, 20, clGreen);
    over.Canvas()->Brush()->SetColor(clNavy);
    over.Canvas()->FillRect(Rect(30, 5, 35, 10));
    button->SetUpImage(up);
    button->SetMouseOverImage(over);
    host.Repaint();
  }
  // Takes button coordinates; the button's origin is host (10,10).
  TColor At(int x, int y) { return SurfaceAt(host, 10 + x, 10 + y); }
  TWinControl host{nullptr};
  TOrvexButton* button;
};

// On a dense screen a picture drawn for it keeps every device pixel: a
// single key-colour device pixel shows the parent, its neighbours in the
// same logical pixel show the picture.
TEST_F(TransparentButtonTest, DensePictureStaysExactPerDevicePixel) {
  const double ratio = host.Surface().devicePixelRatio();
  if (ratio != 2) GTEST_SKIP() << "needs a 2x screen (the ratio2. run)";
  // 106 x 40 device pixels at ratio 2 give 53 x 20 logical pixels, the same size as the other
  // pictures.
  QImage dense(106, 40, QImage::Format_RGB32);
  dense.fill(qRgb(255, 0, 0));
  dense.setPixel(21, 11, qRgb(0, 0, 128));  // inside logical pixel (10, 5)
  // Device x 60..65 on row 30 is logical x 30..32 on row 15, and covers only the upper device row
  // of that logical row.
  for (int x = 60; x < 66; ++x) dense.setPixel(x, 30, qRgb(0, 0, 128));  // half a row
  dense.setDevicePixelRatio(2);
  button->SetUpImage(TBitmap(dense));
  host.Repaint();
  const QImage& s = host.Surface();
  // Device coordinates relative to the button: its logical origin (10,10) is device (20,20) at
  // ratio 2.
  auto device = [&](int x, int y) { return ColourOf(s.pixel(20 + x, 20 + y)); };
  EXPECT_EQ(device(21, 11), clGray) << "the key pixel";
  EXPECT_EQ(device(20, 11), clRed);
  EXPECT_EQ(device(21, 10), clRed);
  EXPECT_EQ(device(20, 10), clRed);
  EXPECT_EQ(device(62, 30), clGray);
  EXPECT_EQ(device(62, 31), clRed) << "the other half of the logical row";
  EXPECT_EQ(At(0, 0), clRed);
  EXPECT_EQ(At(53, 3), clGray) << "right of the picture";
}

TEST_F(TransparentButtonTest, AfterTheParentRepaintsKeyPixelsAndUncoveredColumnsShowIt) {
  EXPECT_EQ(At(0, 0), clRed);
  // (12,7) lies in the up picture's hole; (31,7) lies in the hole of the mouse-over picture only.
  EXPECT_EQ(At(12, 7), clGray) << "navy pixel of the picture";
  EXPECT_EQ(At(31, 7), clRed);
  EXPECT_EQ(At(53, 3), clGray) << "right of the 53-pixel picture";
  EXPECT_EQ(At(54, 19), clGray);
}

TEST_F(TransparentButtonTest, DirectRepaintKeepsWhatTheScreenShowedUnderKeyPixels) {
  // SetLook repaints only the button, so under the new hole at (31,7) the red already on screen
  // from the up look stays; a host repaint brings back grey.
  button->SetLook(lkMouseOver);
  EXPECT_EQ(At(12, 7), clGreen);
  EXPECT_EQ(At(31, 7), clRed) << "the previous look shows through the new hole";
  EXPECT_EQ(At(53, 3), clGray);
  host.Repaint();
  EXPECT_EQ(At(31, 7), clGray);
}

// A 10 x 4 picture on a 55 x 20 button scales 5.5 times across and 5 times down. The navy columns
// 0..4 end at x 27.5, so x 26 is keyed out and x 28 is blue.
TEST_F(TransparentButtonTest, StretchedPictureIsScaledAndItsKeyPixelsLeftOut) {
  TBitmap half(10, 4);
  half.Canvas()->Brush()->SetColor(clNavy);
  half.Canvas()->FillRect(Rect(0, 0, 5, 4));
  half.Canvas()->Brush()->SetColor(clBlue);
  half.Canvas()->FillRect(Rect(5, 0, 10, 4));
  button->SetStretch(true);
  button->SetUpImage(half);
  button->SetMouseOverImage(half);
  host.Repaint();
  EXPECT_EQ(At(0, 0), clGray);
  EXPECT_EQ(At(26, 19), clGray);
  EXPECT_EQ(At(28, 0), clBlue);
  EXPECT_EQ(At(54, 19), clBlue) << "scaled to the whole button";
}

TEST_F(TransparentButtonTest, NoKeyColourDrawsEverythingOverTheParentsColour) {
  // clNone turns keying off: the navy hole is drawn, and the grey fill still covers the uncovered
  // columns.
  button->SetTransparentColor(clNone);
  host.Repaint();
  EXPECT_EQ(At(12, 7), clNavy) << "nothing is left out";
  EXPECT_EQ(At(53, 3), clGray) << "the fill is the parent's colour";
}

TEST_F(TransparentButtonTest, DefaultColourKeyLeavesOutThePicturesBottomLeftColour) {
  TBitmap up = Solid(53, 20, clRed);
  up.Canvas()->Brush()->SetColor(clLime);
  // Lime covers x 0..9 on rows 15..19, including the bottom-left pixel (0,19), so clDefault makes
  // every lime pixel transparent.
  up.Canvas()->FillRect(Rect(0, 15, 10, 20));  // covers the bottom-left pixel
  button->SetTransparentColor(clDefault);
  button->SetUpImage(up);
  host.Repaint();
  EXPECT_EQ(At(0, 19), clGray);
  EXPECT_EQ(At(5, 16), clGray);
  EXPECT_EQ(At(20, 10), clRed);
  EXPECT_EQ(At(54, 3), clGray) << "right of the picture";
}

// --- the drawing routines on their own ---

class MaskedDrawTest : public ::testing::Test {
 protected:
  // An 8 x 4 grey destination and a 4 x 2 red picture, with navy at (1,0) and lime at the
  // bottom-left pixel (0,1).
  MaskedDrawTest() : dst(Solid(8, 4, clGray)), picture(Solid(4, 2, clRed)) {
    picture.Canvas()->SetPixels(1, 0, clNavy);
    picture.Canvas()->SetPixels(0, 1, clLime);  // bottom-left
  }
  TColor At(int x, int y) { return dst.Canvas()->Pixels(x, y); }
  TBitmap dst;
  TBitmap picture;
};

TEST_F(MaskedDrawTest, KeyColourPixelsLeaveTheDestinationAsItWas) {
  // Comparing live handle counts before and after checks that the draw leaves no handles behind.
  const int handles = GdiLiveHandleCount();
  // Drawn at (2,1), the picture covers destination columns 2..5 on rows 1..2, and its navy pixel
  // lands on (3,1).
  DrawMaskedBitmapAt(dst.Canvas(), 2, 1, &picture, clNavy);
  EXPECT_EQ(At(2, 1), clRed);
  EXPECT_EQ(At(3, 1), clGray) << "navy left out";
  EXPECT_EQ(At(2, 2), clLime);
  EXPECT_EQ(At(6, 1), clGray) << "outside the picture";
  EXPECT_EQ(GdiLiveHandleCount(), handles) << "everything created is released";
}

TEST_F(MaskedDrawTest, SystemColourKeyIsResolved) {
  picture.Canvas()->SetPixels(2, 0, RGB(0, 0, 128));
  DrawMaskedBitmapAt(dst.Canvas(), 0, 0, &picture, clHighlight);  // navy in the classic scheme
  EXPECT_EQ(At(2, 0), clGray);
}

TEST_F(MaskedDrawTest, NoneCopiesEverythingWithTheCopyMode) {
  DrawMaskedBitmapAt(dst.Canvas(), 0, 0, &picture, clNone);
  EXPECT_EQ(At(1, 0), clNavy);
  // cmSrcPaint ORs source into destination, so red over grey gives grey | red.
  dst.Canvas()->SetCopyMode(cmSrcPaint);
  DrawMaskedBitmapAt(dst.Canvas(), 4, 0, &picture, clNone);
  EXPECT_EQ(At(4, 0), clGray | clRed);
}

TEST_F(MaskedDrawTest, DefaultColourTakesTheBottomLeftPixelAsKey) {
  // With clDefault, the picture's bottom-left pixel (0,1), which is lime, becomes the key.
  DrawMaskedBitmapAt(dst.Canvas(), 0, 0, &picture, clDefault);
  EXPECT_EQ(At(0, 1), clGray) << "lime, the bottom-left colour, left out";
  EXPECT_EQ(At(1, 0), clNavy);
  EXPECT_EQ(At(0, 0), clRed);
}

TEST_F(MaskedDrawTest, MonochromePictureLeavesItsWhiteOut) {
  TBitmap mono = Solid(2, 1, clWhite);
  mono.Canvas()->SetPixels(1, 0, clBlack);
  mono.SetMonochrome(true);
  // For the monochrome picture, white is left out and black is drawn even though the key passed is
  // navy.
  DrawMaskedBitmapAt(dst.Canvas(), 0, 0, &mono, clNavy);
  EXPECT_EQ(At(0, 0), clGray);
  EXPECT_EQ(At(1, 0), clBlack);
}

TEST_F(MaskedDrawTest, StretchedDrawingScalesTheSourceArea) {
  // Source rectangle: the right half of the picture (columns 2, 3), drawn
  // twice as wide into 4 x 4.
  picture.Canvas()->SetPixels(3, 1, clNavy);
  // Source columns 2..3 of rows 0..1 become 4 x 4 at (4,0), so each source pixel covers 2 x 2.
  // Navy at (3,1) lands on (6..7, 2..3), (5,3) comes from red (2,1), and (3,0) lies outside the
  // area.
  DrawMaskedBitmapRect(dst.Canvas(), 4, 0, 4, 4, Rect(2, 0, 4, 2), &picture, clNavy);
  EXPECT_EQ(At(4, 0), clRed);
  EXPECT_EQ(At(7, 1), clRed);
  EXPECT_EQ(At(7, 2), clGray) << "the navy source pixel, scaled";
  EXPECT_EQ(At(6, 3), clGray);
  EXPECT_EQ(At(5, 3), clRed);
  EXPECT_EQ(At(3, 0), clGray);
  // The stretch mode left on the destination canvas after the draw must be COLORONCOLOR.
  EXPECT_EQ(GetStretchBltMode(dst.Canvas()->Handle()), COLORONCOLOR);
}

TEST_F(MaskedDrawTest, ReadingTheBitmapDoesNotMarkItChanged) {
  int changes = 0;
  picture.SetOnChange([&] { ++changes; });
  // clDefault reads the bottom-left pixel; that read must not fire OnChange, while the write that
  // follows fires it exactly once.
  DrawMaskedBitmapAt(dst.Canvas(), 0, 0, &picture, clDefault);
  EXPECT_EQ(changes, 0);
  picture.Canvas()->SetPixels(0, 0, clBlue);
  EXPECT_EQ(changes, 1) << "the notification is back on";
}

TEST(PaletteRgbTest, AddsThePaletteRelativeFlag) {
  EXPECT_EQ(ToPaletteRGB(clNavy), 0x02800000);
  EXPECT_EQ(ToPaletteRGB(clBtnFace), 0x02C0C0C0);
}

}  // namespace
