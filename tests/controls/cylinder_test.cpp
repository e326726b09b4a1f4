// The cylinder gauge, sampled pixel by pixel on the main window's gauge
// (25 x 81) and on a gauge as constructed (60 x 180).
#include <gtest/gtest.h>

#include <ostream>

#include <QImage>
#include <QtGlobal>
#include <climits>
#include <set>
#include <string>
#include <vector>

#include "controls/Cylinder.h"
#include "tests/gui/DevicePixels.h"

namespace {

// rcLightGreen
constexpr TColor kFilledTop = 0x00A0A060, kEmptyTop = 0x00FF8080, kEmptySide1 = 0x00C06868,
                 kEmptySide2 = 0x00DF8080, kFilledSide1 = 0x0082963C, kFilledSide2 = 0x0088C048,
                 kEmptyBottom = 0x00DF8080, kFilledBottom = 0x007A8C40;

// The 20 colour bands of the body's side, from its left edge (kEmptySide1,
// kFilledSide1) to its right (kEmptySide2, kFilledSide2), as literals: a
// wrong step or rounding in the gauge shows here, not in a copy of it.
constexpr TColor kEmptyBands[20] = {0x00C06868, 0x00C26969, 0x00C36B6B, 0x00C56C6C, 0x00C76D6D,
                                    0x00C86E6E, 0x00CA7070, 0x00CB7171, 0x00CD7272, 0x00CF7373,
                                    0x00D07575, 0x00D27676, 0x00D47777, 0x00D57878, 0x00D77A7A,
                                    0x00D87B7B, 0x00DA7C7C, 0x00DC7D7D, 0x00DD7F7F, 0x00DF8080};
// The filled side's 20 band colours, looked up through kFilledStarts by FilledAt.
constexpr TColor kFilledBands[20] = {0x0082963C, 0x0082983D, 0x00839A3D, 0x00839D3E, 0x00839F3F,
                                     0x0084A13F, 0x0084A340, 0x0084A540, 0x0085A841, 0x0085AA42,
                                     0x0085AC42, 0x0085AE43, 0x0086B144, 0x0086B344, 0x0086B545,
                                     0x0087B745, 0x0087B946, 0x0087BC47, 0x0088BE47, 0x0088C048};

// Where the 20 bands start over the 25-pixel body and over the filled body
// (2 to 23) of the main window's gauge.
const std::vector<int> kEmptyStarts = {0,  1,  3,  4,  5,  6,  8,  9,  10, 11,
                                       13, 14, 15, 16, 18, 19, 20, 21, 23, 24};
// 12 is absent from this list. Band 9 therefore covers both x 11 and x 12, and every other filled
// band is one pixel wide. In kEmptyStarts the missing 2, 7, 12, 17 and 22 make five bands two
// pixels wide.
const std::vector<int> kFilledStarts = {2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                        13, 14, 15, 16, 17, 18, 19, 20, 21, 22};

// BandAt returns the last index whose start is at or before x. Because the starts ascend, that is
// the band holding x. For example, kFilledStarts with x = 12 gives 9, since 11 <= 12 < 13. An x
// below starts[0] gives band 0.
int BandAt(const std::vector<int>& starts, int x) {
  int band = 0;
  for (int i = 0; i < 20; ++i)
    if (starts[i] <= x) band = i;
  return band;
}
// These map a column of the main gauge to the colour expected there. They are only meaningful for
// x from 0 to 24.
TColor EmptyAt(int x) {
  return kEmptyBands[BandAt(kEmptyStarts, x)];
}
TColor FilledAt(int x) {
  return kFilledBands[BandAt(kFilledStarts, x)];
}

// The fixture places a 25 x 81 gauge at (30, 20) on a 120 x 220 grey host. Host pixels outside the
// gauge stay clGray, which the edge checks rely on.
class GaugeTest : public ::testing::Test {
 protected:
  GaugeTest() {
    host.SetName("Panel6");
    host.SetBounds(0, 0, 120, 220);
    host.SetColor(clGray);
    gauge = new TCylinder(&host);
    gauge->SetName("Cylinder1");
    gauge->SetBounds(kLeft, kTop, 25, 81);
    // Bounds and scheme are set before the parent. The construction test shows that a gauge
    // without a parent only stores what it is given.
    gauge->SetParent(&host);
    gauge->SetColorScheme(rcLightGreen);
    gauge->SetColor(clSilver);
    TFont white;
    white.SetColor(clWhite);
    gauge->SetFont(white);
    host.FlushPaint();
  }
  // A pixel of the gauge, in the gauge's coordinates (on a dense screen:
  // its colour if its whole device block has it).
  TColor At(int x, int y) { return BlockColour(host.Surface(), kLeft + x, kTop + y); }
  // Logical pixels that show colour c somewhere in their block.
  bool Shows(int x, int y, TColor c) { return BlockShows(host.Surface(), kLeft + x, kTop + y, c); }
  // Shows returns a bool, so each pixel adds 0 or 1. The box starts at the gauge's origin.
  int CountColour(TColor c, int w, int h) {
    int n = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) n += Shows(x, y, c);
    return n;
  }
  // Left and right ends of the pixels of colour c (or -1).
  std::pair<int, int> Span(TColor c, int w, int h) {
    // -1 means no pixel of that colour was found. The lo < 0 test lets the first hit set lo, and
    // later hits only lower it.
    int lo = -1, hi = -1;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (Shows(x, y, c)) {
          if (lo < 0 || x < lo) lo = x;
          hi = std::max(hi, x);
        }
    return {lo, hi};
  }
  // The gauge's logical rectangle is passed through GdiToDevice with the surface's ratio. The copy
  // therefore compares whole device pixels on any screen.
  QImage GaugeImage() {
    return host.Surface().copy(
        GdiToDevice(QRect(kLeft, kTop, gauge->Width(), gauge->Height()), Ratio()));
  }
  double Ratio() { return host.Surface().devicePixelRatio(); }
  // These offsets are added by At and Shows, so the tests can use the gauge's own coordinates.
  static constexpr int kLeft = 30, kTop = 20;
  TWinControl host{nullptr};
  TCylinder* gauge;
};

// x and y are in gauge coordinates. what is printed when the sampled colour differs.
struct Sample {
  int x, y;
  TColor expected;
  const char* what;
};

// progress is set before sampling. text is the PercentText expected for it.
struct GaugeRow {
  const char* name;
  int progress;
  std::string text;
  std::vector<Sample> samples;
};

// Rows show by name in test output.
void PrintTo(const GaugeRow& row, std::ostream* os) {
  *os << row.name;
}

// In these rows the column at full is 81 - 8 = 73 rows. The surface starts at 75 - F and the
// filled body at 77 - F. For 37%, F = 27, so the surface starts at 48 and the body at 50. For 50%,
// 36.5 rounds to the even 36, giving 39 and 41. For 100%, F = 73, giving 2 and 4.
std::vector<GaugeRow> MainGaugeRows() {
  const TColor silver = clSilver;
  return {
      {"progress_0_nothing_filled",
       0,
       "0%",
       {{2, 60, EmptyAt(2), "no filled body"},
        {22, 60, EmptyAt(22), "no filled body"},
        {12, 75, kEmptyBottom, "no filled bottom"},
        {12, 80, kEmptyBottom, "bottom ellipse (0,73)-(25,81)"},
        {12, 72, EmptyAt(12), "above the bottom ellipse"},
        {12, 0, kEmptyTop, "top ellipse (0,0)-(25,8)"},
        {12, 7, kEmptyTop, "top ellipse's last row"},
        {12, 8, EmptyAt(12), "body below the top ellipse"},
        {0, 0, silver, "corner outside both ellipses"},
        {0, 80, silver, "corner outside both ellipses"},
        {0, 2, silver, "above the body (from y 4) at the left edge"},
        {0, 5, kEmptySide1, "body at the left edge"},
        {0, 78, silver, "below the body (to y 77) at the left edge"},
        {24, 70, kEmptySide2, "body's right column"}}},
      {"progress_37_f_27",
       37,
       "37%",
       {{2, 54, kFilledSide1, "body (2,50)-(23,77), left column"},
        {2, 72, kFilledSide1, "body, left column, low"},
        {22, 60, kFilledSide2, "body, right column"},
        {1, 60, EmptyAt(1), "left of the body"},
        {23, 60, EmptyAt(23), "right of the body"},
        {12, 47, EmptyAt(12), "above the surface (2,48)-(23,54)"},
        {12, 48, kFilledTop, "surface, top row"},
        {12, 53, kFilledTop, "surface, bottom row"},
        {12, 54, FilledAt(12), "body below the surface"},
        {12, 72, FilledAt(12), "body above the filled bottom"},
        {12, 73, kFilledBottom, "filled bottom (2,73)-(23,79), top row"},
        {12, 78, kFilledBottom, "filled bottom, last row"},
        {12, 79, kEmptyBottom, "below the filled bottom"},
        {1, 76, kEmptyBottom, "left of the filled bottom: the empty bottom"}}},
      {"progress_50_f_36_half_to_even",
       50,
       "50%",
       {{12, 38, EmptyAt(12), "above the surface (2,39)-(23,45)"},
        {12, 39, kFilledTop, "surface, top row"},
        {12, 44, kFilledTop, "surface, bottom row"},
        {12, 45, FilledAt(12), "body (2,41)-(23,77) below the surface"},
        {2, 45, kFilledSide1, "body, left column"},
        {22, 72, kFilledSide2, "body, right column"},
        {12, 78, kFilledBottom, "filled bottom"}}},
      {"progress_100_f_73",
       100,
       "100%",
       {{12, 2, kFilledTop, "surface (2,2)-(23,8), top row"},
        {12, 6, kFilledTop, "surface"},
        {12, 7, kEmptyTop, "the rim is drawn over the surface"},
        {12, 0, kEmptyTop, "rim"},
        {12, 1, kEmptyTop, "top ellipse above the surface"},
        {2, 8, kFilledSide1, "body (2,4)-(23,77) under the top ellipse"},
        {22, 72, kFilledSide2, "body, right column"},
        {1, 40, EmptyAt(1), "left of the body"},
        {12, 78, kFilledBottom, "filled bottom"}}},
  };
}

class MainGaugeTableTest : public GaugeTest, public ::testing::WithParamInterface<GaugeRow> {};

TEST_P(MainGaugeTableTest, BoxesAndText) {
  const GaugeRow& row = GetParam();
  // The text is turned off so its pixels cannot land on a sample.
  gauge->SetShowPercentage(false);
  gauge->SetProgress(row.progress);
  EXPECT_EQ(gauge->PercentText(), row.text);
  for (const Sample& s : row.samples) {
    // On a dense screen a curve may cut a logical pixel: such an edge block
    // holds more than one colour and only has to show the expected one.
    if (At(s.x, s.y) == kMixedBlock)
      EXPECT_TRUE(Shows(s.x, s.y, s.expected)) << s.what << " at " << s.x << "," << s.y;
    else
      EXPECT_EQ(At(s.x, s.y), s.expected) << s.what << " at " << s.x << "," << s.y;
  }
  // The paint cycle draws the same picture as the setter's redraw.
  const QImage direct = GaugeImage();
  host.Repaint();
  EXPECT_EQ(GaugeImage(), direct);
  // Nothing outside the control.
  EXPECT_EQ(At(-1, 40), clGray);
  EXPECT_EQ(At(25, 40), clGray);
  EXPECT_EQ(At(12, 81), clGray);
}

INSTANTIATE_TEST_SUITE_P(Rows, MainGaugeTableTest, ::testing::ValuesIn(MainGaugeRows()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GaugeTest, SurfaceHoldsDevicePixelsAtTheScreensRatio) {
  // The ratio2. run must really draw at 2x, or it would repeat the 1x run.
  const double expected = qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
                              ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble()
                              : 1.0;
  EXPECT_EQ(Ratio(), expected);
  // The surface grows with the ratio: at 2 it holds 240 x 440 device pixels.
  EXPECT_EQ(host.Surface().size(), QSize(120, 220) * expected);
}

TEST_F(GaugeTest, OnADenseScreenEllipsesAndTextUseTheDevicePixels) {
  if (Ratio() == 1) GTEST_SKIP() << "needs a dense screen (the ratio2. run)";
  gauge->SetProgress(18);
  auto mixedIn = [&](int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += At(x, y) == kMixedBlock;
    return n;
  };
  EXPECT_GT(mixedIn(0, 0, 25, 8), 0) << "the top ellipse's curve is finer than a logical pixel";
  // (81 - 13) / 2 = 34. Rows 34 to 46 are the band where 13-row-high text centred in the gauge
  // would lie.
  const int textTop = (81 - 13) / 2;
  EXPECT_GT(mixedIn(0, textTop, 25, textTop + 13), 5) << "so are the strokes of \"18%\"";
  // The whole text shows: its last column (the "%") is not cut off.
  const auto [lo, hi] = Span(clWhite, 25, 81);
  EXPECT_GE(lo, 0);
  EXPECT_LE(hi, 24);
  // The text must span at least 15 logical columns and stay within columns 0 to 24.
  EXPECT_GE(hi - lo + 1, 15) << "three characters wide";
}

TEST_F(GaugeTest, EmptyBandsStartWhereTheRampSaysAndBandTenIsTheMiddleColour) {
  gauge->SetShowPercentage(false);
  gauge->SetProgress(0);
  const std::set<int> starts(kEmptyStarts.begin(), kEmptyStarts.end());
  for (int x = 1; x < 25; ++x)
    EXPECT_EQ(At(x, 40) != At(x - 1, 40), starts.count(x) == 1) << "x " << x;
  EXPECT_EQ(At(0, 40), kEmptySide1) << "band 0 is exactly the first colour";
  EXPECT_EQ(At(24, 40), kEmptySide2) << "band 19 is exactly the second colour";
  // x 13 is kEmptyStarts[10], the first column of band 10. The check writes its expected colour as
  // RGB components rather than a literal.
  EXPECT_EQ(At(13, 40), RGB(117, 117, 208)) << "band 10";
}

TEST_F(GaugeTest, FilledBandsAreOnePixelWideExceptElevenToThirteen) {
  gauge->SetShowPercentage(false);
  gauge->SetProgress(100);
  const std::set<int> starts(kFilledStarts.begin(), kFilledStarts.end());
  // This only looks inside the filled body, columns 2 to 22, and starts at 3 so that x - 1 is
  // still in it.
  for (int x = 3; x < 23; ++x)
    EXPECT_EQ(At(x, 60) != At(x - 1, 60), starts.count(x) == 1) << "x " << x;
  EXPECT_EQ(At(11, 60), At(12, 60));
  EXPECT_EQ(At(2, 60), kFilledSide1);
  EXPECT_EQ(At(22, 60), kFilledSide2);
}

struct TextRow {
  const char* name;
  int min, max, progress;
  std::string text;
};

// Rows show by name in test output.
void PrintTo(const TextRow& row, std::ostream* os) {
  *os << row.name;
}

class PercentTextTest : public ::testing::TestWithParam<TextRow> {};

// The rows fit Progress × 100 / (Max - Min), rounded half to even, and 0% when Max equals Min. For
// example, 1/8 gives 12.5, which becomes 12. INT_MAX / (INT_MAX - INT_MIN) gives 50. 25 over the
// range 100 to 0 gives -25.
TEST_P(PercentTextTest, RoundsHalvesToEvenAndNeverClamps) {
  const TextRow& r = GetParam();
  TCylinder gauge(nullptr);
  gauge.SetMin(r.min);
  gauge.SetMax(r.max);
  gauge.SetProgress(r.progress);
  EXPECT_EQ(gauge.PercentText(), r.text);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PercentTextTest,
    ::testing::Values(TextRow{"zero", 0, 100, 0, "0%"}, TextRow{"plain", 0, 100, 37, "37%"},
                      TextRow{"twelve_and_a_half_to_even", 0, 8, 1, "12%"},
                      TextRow{"thirty_seven_and_a_half_to_even", 0, 8, 3, "38%"},
                      TextRow{"below_min_keeps_its_sign", 0, 100, -12, "-12%"},
                      TextRow{"above_max_unclamped", 0, 100, 150, "150%"},
                      TextRow{"min_only_decides_the_fill", 50, 150, 50, "50%"},
                      TextRow{"max_equal_to_min", 5, 5, 3, "0%"},
                      TextRow{"times_100_beyond_32_bits", 0, 1, INT_MAX, "214748364700%"},
                      TextRow{"widest_range", INT_MIN, INT_MAX, INT_MAX, "50%"},
                      TextRow{"negative_range", 100, 0, 25, "-25%"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GaugeTest, TextIsCentredOnTheWholeControlInTheFontColour) {
  gauge->SetProgress(37);
  ASSERT_GT(CountColour(clWhite, 25, 81), 5);
  const auto [lo, hi] = Span(clWhite, 25, 81);
  // The text's middle column must lie within 2 of 12, the middle of columns 0 to 24.
  EXPECT_NEAR((lo + hi) / 2.0, 12, 2.0);
  gauge->SetShowPercentage(false);
  EXPECT_EQ(CountColour(clWhite, 25, 81), 0) << "ShowPercentage off draws no text";
}

TEST_F(GaugeTest, TextFitsBetweenTheSidesAndKeepsItsSizeWhereItFits) {
  int fittingWidth = 0;
  // "7%", "37%" and "100%" are drawn in turn. Each must keep off the edge columns 0 and 24.
  for (const int progress : {7, 37, 100}) {
    gauge->SetProgress(progress);
    const auto [lo, hi] = Span(clWhite, 25, 81);
    ASSERT_GE(lo, 0) << progress;
    EXPECT_GE(lo, 1) << progress << "% touches the left edge";
    EXPECT_LE(hi, 23) << progress << "% touches the right edge";
    if (progress == 37) fittingWidth = hi - lo;
  }
  // "37%" is drawn as before: in the default size, as wide as that font sets it.
  gauge->SetProgress(37);
  TBitmap probe(10, 10);
  TFont plain;
  probe.Canvas()->Font()->Assign(plain);
  // hi - lo counts the gaps between pixels, so 1 is added to get the width. The probe bitmap
  // measures "37%" in a default TFont, with a tolerance of 2.
  EXPECT_NEAR(fittingWidth + 1, probe.Canvas()->TextWidth("37%"), 2);
}

TEST_F(GaugeTest, TextTakesColourAndStyleOfFontButNotItsFaceOrSize) {
  gauge->SetProgress(50);
  // The baseline uses the white font the fixture set. Only the settings changed after this point
  // can alter the image.
  const QImage plain = GaugeImage();
  TFont other;
  other.SetName("Courier New");
  other.SetHeight(30);
  other.SetColor(clWhite);
  gauge->SetFont(other);
  EXPECT_EQ(GaugeImage(), plain) << "face and size change nothing";
  other.SetStyle(fsBold);
  gauge->SetFont(other);
  EXPECT_NE(GaugeImage(), plain) << "a style shows";
  // The style is cleared again, so the yellow check tests colour alone.
  other.SetStyle(0);
  other.SetColor(clYellow);
  gauge->SetFont(other);
  EXPECT_GT(CountColour(clYellow, 25, 81), 0) << "a colour shows";
}

TEST_F(GaugeTest, ChangingTheFontInPlaceShowsOnlyAtTheNextDrawing) {
  gauge->SetProgress(50);
  // The font is changed through the pointer, with no setter call. Nothing is redrawn until the
  // Repaint below.
  gauge->Font()->SetColor(clYellow);
  EXPECT_EQ(CountColour(clYellow, 25, 81), 0);
  host.Repaint();
  EXPECT_GT(CountColour(clYellow, 25, 81), 0);
}

TEST_F(GaugeTest, ProgressOneAboveMinDrawsBottomAndSurfaceEvenWhenFRoundsToZero) {
  gauge->SetShowPercentage(false);
  gauge->SetMax(1000);
  gauge->SetProgress(0);
  EXPECT_EQ(At(12, 74), kEmptyBottom) << "Progress equal to Min draws no filled part";
  // 1 × 73 / 1000 = 0.073 rounds to F = 0. The filled bottom still shows, and the surface starts
  // at 75 - 0 = 75, which is why y 78 shows the top colour.
  gauge->SetProgress(1);
  EXPECT_EQ(At(12, 74), kFilledBottom);
  EXPECT_EQ(At(12, 78), kFilledTop) << "surface (2,75)-(23,81)";
  // With F = 0 the body would start at 77 - 0 = 77, so y 60 stays empty.
  EXPECT_EQ(At(2, 60), EmptyAt(2)) << "no body when F is 0";
}

TEST_F(GaugeTest, ProgressBelowMinDrawsNoFilledPart) {
  gauge->SetShowPercentage(false);
  gauge->SetProgress(-12);
  EXPECT_EQ(At(12, 75), kEmptyBottom);
  EXPECT_EQ(At(2, 60), EmptyAt(2));
  EXPECT_EQ(gauge->PercentText(), "-12%");
}

TEST_F(GaugeTest, ProgressAboveMaxFillsPastTheTopAndIsCutOffAtTheEdge) {
  gauge->SetShowPercentage(false);
  // F = 1.5 × 73 = 109.5, which rounds to the even 110. The surface would start at 75 - 110 = -35,
  // above the control.
  gauge->SetProgress(150);
  EXPECT_EQ(At(12, 3), FilledAt(12)) << "the column covers the top ellipse";
  EXPECT_EQ(At(12, 0), kEmptyTop) << "the rim is still drawn";
  EXPECT_EQ(At(12, 78), kFilledBottom);
  EXPECT_EQ(At(12, -1), clGray) << "cut off at the control's edge";
}

TEST_F(GaugeTest, ExtremeValuesDrawWithoutOverflow) {
  gauge->SetShowPercentage(false);
  gauge->SetMax(1);
  // Max - Min is 1, so the column runs far past the top.
  gauge->SetProgress(INT_MAX);
  EXPECT_EQ(At(12, 3), FilledAt(12));
  gauge->SetMin(INT_MIN);
  // With Min = INT_MIN, Max - Min is 2^31 + 1, which is beyond int. Progress is one above Min, so
  // like the 1-in-1000 case only the bottom and surface are filled.
  gauge->SetProgress(INT_MIN + 1);
  EXPECT_EQ(At(12, 75), kFilledBottom);
}

TEST_F(GaugeTest, MaxEqualToMinDrawsNoFilledPart) {
  gauge->SetShowPercentage(false);
  gauge->SetMin(10);
  gauge->SetMax(10);
  // Progress is above both Min and Max, yet Max equal to Min draws no filled part.
  gauge->SetProgress(20);
  EXPECT_EQ(At(12, 75), kEmptyBottom);
  EXPECT_EQ(At(2, 60), EmptyAt(2));
  EXPECT_EQ(gauge->PercentText(), "0%");
}

TEST_F(GaugeTest, NegativeColumnDrawsNoBodyButBottomAndSurface) {
  gauge->SetShowPercentage(false);
  gauge->SetMin(-100);
  gauge->SetMax(100);
  gauge->SetProgress(-50);  // F = nearest(-0.25 * 73) = -18
  EXPECT_EQ(At(2, 60), EmptyAt(2));
  EXPECT_EQ(At(12, 60), EmptyAt(12));
  EXPECT_EQ(At(12, 75), kFilledBottom);
}

TEST_F(GaugeTest, ColourSettersOnlyStore) {
  gauge->SetShowPercentage(false);
  gauge->SetProgress(50);
  // The setter only stores the new colour. The old filled bottom remains until the Repaint below.
  gauge->SetFilledBottomColor(clRed);
  EXPECT_EQ(At(12, 78), kFilledBottom);
  host.Repaint();
  EXPECT_EQ(At(12, 78), clRed);
}

TEST_F(GaugeTest, ColourSchemeOverwritesSingleColoursButCustomKeepsThem) {
  gauge->SetFilledTopColor(clRed);
  gauge->SetColorScheme(rcCustom);
  // rcCustom keeps the colour set just before it, and the white font from the fixture.
  EXPECT_EQ(gauge->FilledTopColor(), clRed);
  EXPECT_EQ(gauge->Font()->Color(), clWhite);
  // A named scheme overwrites the single colours and the font colour.
  gauge->SetColorScheme(rcTestTube);
  EXPECT_EQ(gauge->FilledTopColor(), 0x006B67FE);
  EXPECT_EQ(gauge->EmptyBottomcolor(), 0x00FFEEB5);
  EXPECT_EQ(gauge->Font()->Color(), clBlue);
  gauge->SetColorScheme(rcAcid);
  EXPECT_EQ(gauge->FilledSideColor2(), 0x004888C0);
  EXPECT_EQ(gauge->Font()->Color(), clAqua);
}

TEST(GaugeConstructionTest, DefaultsAndTheConstructedGauge) {
  TWinControl host(nullptr);
  host.SetBounds(0, 0, 80, 200);
  host.SetColor(clGray);
  // The gauge has no parent, so only the defaults set by its constructor can show here.
  TCylinder gauge(nullptr);
  EXPECT_EQ(gauge.Width(), 60);
  EXPECT_EQ(gauge.Height(), 180);
  EXPECT_EQ(gauge.Color(), clSilver);
  EXPECT_EQ(gauge.Min(), 0);
  EXPECT_EQ(gauge.Max(), 100);
  EXPECT_EQ(gauge.Progress(), 0);
  EXPECT_TRUE(gauge.ShowPercentage());
  EXPECT_EQ(gauge.ColorScheme(), rcPurpleBlue);
  EXPECT_EQ(gauge.FilledTopColor(), 0x00A060A0);
  EXPECT_EQ(gauge.Font()->Color(), clSilver);
  EXPECT_EQ(gauge.Font()->Style(), 0u);

  // Before it has a parent a setter stores and draws nothing.
  gauge.SetShowPercentage(false);
  gauge.SetProgress(50);
  EXPECT_EQ(gauge.Progress(), 50);
  gauge.SetBounds(10, 10, 60, 180);
  // The checks below read the surface right after parenting, with no explicit repaint.
  gauge.SetParent(&host);
  const QImage& s = host.Surface();
  auto at = [&](int x, int y) { return BlockColour(s, 10 + x, 10 + y); };
  // E 20, half 10, F 80: body (2,90)-(58,170), surface (2,82)-(58,100).
  EXPECT_EQ(at(30, 81), 0x00F07575) << "band 10 of 0x00E06868 to 0x00FF8080";
  EXPECT_EQ(at(30, 82), 0x00A060A0);
  EXPECT_EQ(at(30, 99), 0x00A060A0);
  EXPECT_EQ(at(2, 120), 0x00823C96) << "filled body, band 0";
  EXPECT_EQ(at(57, 120), 0x008848C0) << "filled body, band 19";
  EXPECT_EQ(at(1, 120), 0x00E06868) << "empty body left of the filled one";
  EXPECT_EQ(at(58, 120), 0x00FF8080) << "empty body right of the filled one";
  EXPECT_EQ(at(2, 100), 0x00823C96) << "body top below the surface";
  // The gauge is detached from the host before both leave scope.
  gauge.SetParent(nullptr);
}

}  // namespace
