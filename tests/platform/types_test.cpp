// Colours, rectangles, MulDiv and message points: the pure base, tested
// without any GUI toolkit.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "platform/Messages.h"
#include "platform/Types.h"

namespace {

struct MulDivRow {
  const char* name;
  int32_t a, b, c, expected;
};

// Rows show by name in test output.
void PrintTo(const MulDivRow& row, std::ostream* os) {
  *os << row.name;
}

class MulDivTest : public ::testing::TestWithParam<MulDivRow> {};

// Rows trace the rounding: 2*25=50, and 50/20=2.5 gives 3; -2.5 gives -3; 10*24=240, and
// 240/19≈12.63 gives 13. The product 100000*100000 overflows 32 bits, yet the expected 100000
// shows a wider intermediate. A zero divisor or an unrepresentable result gives -1.
TEST_P(MulDivTest, RoundsHalvesAwayFromZero) {
  const MulDivRow& r = GetParam();
  EXPECT_EQ(MulDiv(r.a, r.b, r.c), r.expected) << r.name;
}

// Each instance is named after its row, so row names must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, MulDivTest,
    ::testing::Values(MulDivRow{"exact", 6, 10, 20, 3}, MulDivRow{"quarter_down", 1, 25, 20, 1},
                      MulDivRow{"half_up", 2, 25, 20, 3},
                      MulDivRow{"three_quarters_up", 3, 25, 20, 4},
                      MulDivRow{"negative_half_away", -2, 25, 20, -3},
                      MulDivRow{"negative_divisor_half_away", 2, 25, -20, -3},
                      MulDivRow{"both_negative_positive", -2, -25, 20, 3},
                      MulDivRow{"band_colour_step", 10, 24, 19, 13},
                      MulDivRow{"band_colour_step_blue", 10, 31, 19, 16},
                      MulDivRow{"product_beyond_32_bits", 100000, 100000, 100000, 100000},
                      MulDivRow{"divide_by_zero", 5, 5, 0, -1},
                      MulDivRow{"result_beyond_32_bits", INT32_MAX, 4, 1, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// System colours resolve to fixed RGB values, while an ordinary RGB value passes through
// unchanged.
TEST(ColorTest, SystemColoursResolveToTheClassicScheme) {
  EXPECT_EQ(ColorToRGB(clBtnFace), 0xC0C0C0);
  EXPECT_EQ(ColorToRGB(clWindowText), 0x000000);
  EXPECT_EQ(ColorToRGB(clWindow), 0xFFFFFF);
  EXPECT_EQ(ColorToRGB(clHighlight), 0x800000);  // navy
  EXPECT_EQ(ColorToRGB(clNavy), clNavy);
  EXPECT_EQ(ColorToRGB(0x123456), 0x123456);
}

// Red is the low byte: clRed reads R 255 and B 0, and navy's blue byte is 128.
TEST(ColorTest, NamedColoursAreBlueGreenRed) {
  EXPECT_EQ(GetRValue(clRed), 255);
  EXPECT_EQ(GetBValue(clRed), 0);
  EXPECT_EQ(GetBValue(clNavy), 128);
  EXPECT_EQ(RGB(192, 192, 192), clSilver);
  EXPECT_EQ(clNone, 0x1FFFFFFF);
  EXPECT_EQ(clDefault, 0x20000000);
}

// Points down to -32768 must come back negative, so unpacking must sign-extend each coordinate.
TEST(MessageTest, PointsKeepTheirSignThroughLParam) {
  for (TPoint p : {TPoint{0, 0}, TPoint{25, 81}, TPoint{-3, 7}, TPoint{-1, -32768}}) {
    EXPECT_EQ(LParamToPoint(PointToLParam(p.X, p.Y)), p);
  }
}

// Rect(0,0,25,8) holds 24,7 but not column 25 or row 8; rectangles meeting only at a corner
// intersect to an empty one.
TEST(RectTest, RightAndBottomAreExcluded) {
  const TRect r = Rect(0, 0, 25, 8);
  EXPECT_TRUE(r.Contains(24, 7));
  EXPECT_FALSE(r.Contains(25, 7));
  EXPECT_FALSE(r.Contains(24, 8));
  EXPECT_EQ(IntersectRect(Rect(0, 0, 10, 10), Rect(5, 5, 20, 20)), Rect(5, 5, 10, 10));
  EXPECT_TRUE(IntersectRect(Rect(0, 0, 5, 5), Rect(5, 5, 9, 9)).IsEmpty());
}

}  // namespace
