// TCanvas primitives and TBitmap, checked pixel by pixel.
#include <gtest/gtest.h>

#include <ostream>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <stdexcept>

#include "platform/qt/Graphics.h"

namespace {

// Fills the whole bitmap because FillRect leaves out the right column and bottom row, so Rect(0,
// 0, w, h) covers exactly pixels 0..w-1 by 0..h-1.
TBitmap Filled(int w, int h, TColor color) {
  TBitmap b(w, h);
  b.Canvas()->Brush()->SetColor(color);
  b.Canvas()->FillRect(Rect(0, 0, w, h));
  return b;
}

// Counts matching pixels over the half-open area, rows Top to Bottom-1 and columns Left to
// Right-1; for example Rect(0, 8, 30, 12) counts rows 8 through 11 of every column.
int CountColour(const TBitmap& b, TColor color, const TRect& area) {
  int n = 0;
  for (int y = area.Top; y < area.Bottom; ++y)
    for (int x = area.Left; x < area.Right; ++x) n += b.Canvas()->Pixels(x, y) == color;
  return n;
}

// The box Ellipse(0, 0, 25, 8) owns pixels 0..24 by 0..7. Every row must show red, while row 8 and
// column 25 stay white, so the box's right and bottom edges are excluded. The corners (0,0) and
// (24,7) lie outside the curve.
TEST(CanvasTest, EllipseStaysInsideItsBoxWithRightAndBottomExcluded) {
  TBitmap b = Filled(30, 12, clWhite);
  TCanvas& c = *b.Canvas();
  c.Pen()->SetColor(clRed);
  c.Brush()->SetColor(clRed);
  c.Ellipse(0, 0, 25, 8);
  for (int y = 0; y < 8; ++y) EXPECT_GT(CountColour(b, clRed, Rect(0, y, 25, y + 1)), 0) << y;
  EXPECT_EQ(CountColour(b, clRed, Rect(0, 8, 30, 12)), 0) << "row 8 and below";
  EXPECT_EQ(CountColour(b, clRed, Rect(25, 0, 30, 12)), 0) << "column 25 and right";
  EXPECT_GT(CountColour(b, clRed, Rect(0, 0, 1, 8)), 0) << "column 0";
  EXPECT_GT(CountColour(b, clRed, Rect(24, 0, 25, 8)), 0) << "column 24";
  EXPECT_EQ(c.Pixels(0, 0), clWhite) << "the box's corner lies outside";
  EXPECT_EQ(c.Pixels(24, 7), clWhite);
  EXPECT_EQ(c.Pixels(12, 4), clRed);
}

// Compares each pixel with its point reflection through the box centre (12, 3.5); for example
// (0,0) pairs with (24,7) and (3,2) with (21,5).
TEST(CanvasTest, EllipseIsSymmetricInItsBox) {
  TBitmap b = Filled(25, 8, clWhite);
  b.Canvas()->Pen()->SetColor(clBlack);
  b.Canvas()->Brush()->SetColor(clBlack);
  b.Canvas()->Ellipse(0, 0, 25, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 25; ++x)
      EXPECT_EQ(b.Canvas()->Pixels(x, y), b.Canvas()->Pixels(24 - x, 7 - y)) << x << "," << y;
}

// Samples the rim at the top and bottom of the middle column, (12,0) and (12,7), and at the ends
// of the middle row, (0,4) and (24,4). The inside, (12,4) and (12,1), must keep the white
// underneath.
TEST(CanvasTest, EllipseWithClearBrushDrawsOnlyTheRim) {
  TBitmap b = Filled(25, 8, clWhite);
  TCanvas& c = *b.Canvas();
  c.Pen()->SetColor(clBlue);
  c.Brush()->SetStyle(bsClear);
  c.Ellipse(0, 0, 25, 8);
  EXPECT_EQ(c.Pixels(12, 0), clBlue);
  EXPECT_EQ(c.Pixels(12, 7), clBlue);
  EXPECT_EQ(c.Pixels(0, 4), clBlue);
  EXPECT_EQ(c.Pixels(24, 4), clBlue);
  EXPECT_EQ(c.Pixels(12, 4), clWhite);
  EXPECT_EQ(c.Pixels(12, 1), clWhite);
}

// Rect(1,1,3,3) covers the 2 x 2 pixels at columns 1..2 and rows 1..2, so exactly 4 red pixels are
// expected.
TEST(CanvasTest, FillRectExcludesRightAndBottom) {
  TBitmap b = Filled(4, 4, clWhite);
  b.Canvas()->Brush()->SetColor(clRed);
  b.Canvas()->FillRect(Rect(1, 1, 3, 3));
  EXPECT_EQ(CountColour(b, clRed, Rect(0, 0, 4, 4)), 4);
  EXPECT_EQ(b.Canvas()->Pixels(2, 2), clRed);
  EXPECT_EQ(b.Canvas()->Pixels(3, 3), clWhite);
  b.Canvas()->Brush()->SetStyle(bsClear);
  b.Canvas()->FillRect(Rect(0, 0, 4, 4));
  EXPECT_EQ(b.Canvas()->Pixels(0, 0), clWhite) << "a clear brush fills nothing";
}

// The bitmap has 40 x 20 = 800 pixels. Blue plus white must add up to all of them, so the text
// pixels take only the font colour. The red brush must not appear anywhere.
TEST(CanvasTest, TextHasATransparentBackground) {
  TBitmap b = Filled(40, 20, clBlue);
  TCanvas& c = *b.Canvas();
  c.Font()->SetColor(clWhite);
  c.Brush()->SetColor(clRed);  // would show if the background were painted
  c.TextOut(2, 2, "Wg%");
  EXPECT_GT(CountColour(b, clWhite, Rect(0, 0, 40, 20)), 5);
  EXPECT_EQ(CountColour(b, clRed, Rect(0, 0, 40, 20)), 0);
  EXPECT_EQ(
      CountColour(b, clBlue, Rect(0, 0, 40, 20)) + CountColour(b, clWhite, Rect(0, 0, 40, 20)), 800)
      << "no antialiased in-between colours";
  EXPECT_GT(c.TextWidth("Wg%"), 10);
  EXPECT_GE(c.TextHeight("Wg%"), 11);
  EXPECT_LE(c.TextHeight("Wg%"), 15);
}

// A line from x 0 to x 4 paints columns 0 to 3, which is 4 pixels, and leaves (4,0) white.
TEST(CanvasTest, LineToLeavesOutTheEndPoint) {
  TBitmap b = Filled(5, 1, clWhite);
  b.Canvas()->Pen()->SetColor(clBlack);
  b.Canvas()->MoveTo(0, 0);
  b.Canvas()->LineTo(4, 0);
  EXPECT_EQ(CountColour(b, clBlack, Rect(0, 0, 5, 1)), 4);
  EXPECT_EQ(b.Canvas()->Pixels(4, 0), clWhite);
}

// With cmSrcAnd the destination pixel becomes destination AND source, so 0x0000F0F0 & 0x00FF00FF
// gives 0x000000F0. The 1 x 1 source is drawn at x 1 only, so pixel 0 keeps its fill.
TEST(CanvasTest, DrawUsesTheCopyMode) {
  TBitmap dst = Filled(2, 1, 0x0000F0F0);
  TBitmap src = Filled(1, 1, 0x00FF00FF);
  dst.Canvas()->SetCopyMode(cmSrcAnd);
  dst.Canvas()->Draw(1, 0, src);
  EXPECT_EQ(dst.Canvas()->Pixels(0, 0), 0x0000F0F0);
  EXPECT_EQ(dst.Canvas()->Pixels(1, 0), 0x0000F0F0 & 0x00FF00FF);
}

// The 2 x 1 source is stretched to 4 x 2, so each source pixel becomes a 2 x 2 block. Red fills
// columns 0..1 and blue fills columns 2..3 on both rows.
TEST(CanvasTest, StretchDrawScalesTheWholeBitmap) {
  TBitmap src(2, 1);
  src.Canvas()->SetPixels(0, 0, clRed);
  src.Canvas()->SetPixels(1, 0, clBlue);
  TBitmap dst = Filled(4, 2, clWhite);
  dst.Canvas()->StretchDraw(Rect(0, 0, 4, 2), src);
  EXPECT_EQ(dst.Canvas()->Pixels(1, 1), clRed);
  EXPECT_EQ(dst.Canvas()->Pixels(2, 0), clBlue);
  EXPECT_EQ(dst.Canvas()->Pixels(3, 1), clBlue);
}

// In a 2 x 2 bitmap, x 2 is already past the last column. Reads outside return CLR_INVALID and the
// write at (5,5) leaves the bitmap as it was.
TEST(CanvasTest, PixelsOutsideAreInvalid) {
  TBitmap b = Filled(2, 2, clWhite);
  EXPECT_EQ(b.Canvas()->Pixels(2, 0), CLR_INVALID);
  EXPECT_EQ(b.Canvas()->Pixels(-1, 0), CLR_INVALID);
  b.Canvas()->SetPixels(5, 5, clRed);  // ignored
  b.Canvas()->SetPixels(1, 1, clRed);
  EXPECT_EQ(b.Canvas()->Pixels(1, 1), clRed);
}

// A bitmap counts as empty while either side is zero, so setting the width alone is not enough.
TEST(BitmapTest, NewBitmapIsEmptyAndColour) {
  TBitmap b;
  EXPECT_TRUE(b.Empty());
  EXPECT_FALSE(b.Monochrome());
  b.SetWidth(3);
  EXPECT_TRUE(b.Empty()) << "height still 0";
  b.SetHeight(2);
  EXPECT_FALSE(b.Empty());
}

// Both the copy constructor and Assign are checked. Changing the source afterwards must leave both
// copies red.
TEST(BitmapTest, CopiesAreIndependent) {
  TBitmap a = Filled(2, 2, clRed);
  TBitmap b(a);
  TBitmap c;
  c.Assign(a);
  a.Canvas()->SetPixels(0, 0, clBlue);
  EXPECT_EQ(b.Canvas()->Pixels(0, 0), clRed);
  EXPECT_EQ(c.Canvas()->Pixels(0, 0), clRed);
  EXPECT_EQ(c.Width(), 2);
}

// Silver turns black while white stays white. The monochrome flag carries over to a copy.
TEST(BitmapTest, MonochromeKeepsWhiteAndBlackensTheRest) {
  TBitmap b = Filled(3, 1, clWhite);
  b.Canvas()->SetPixels(1, 0, clSilver);
  b.SetMonochrome(true);
  EXPECT_TRUE(b.Monochrome());
  EXPECT_EQ(b.Canvas()->Pixels(0, 0), clWhite);
  EXPECT_EQ(b.Canvas()->Pixels(1, 0), clBlack);
  TBitmap copy(b);
  EXPECT_TRUE(copy.Monochrome());
}

// One pixel write through the canvas must call the OnChange handler exactly once.
TEST(BitmapTest, CanvasDrawingMarksTheBitmapChanged) {
  TBitmap b = Filled(2, 2, clWhite);
  int changes = 0;
  b.SetOnChange([&] { ++changes; });
  b.Canvas()->SetPixels(0, 0, clRed);
  EXPECT_EQ(changes, 1);
}

// exact is false for jpg because JPEG compression is lossy and may shift colours; only the size is
// checked there.
struct FormatRow {
  const char* suffix;
  bool exact;
};

// Rows show by name in test output.
void PrintTo(const FormatRow& row, std::ostream* os) {
  *os << row.suffix;
}

class BitmapLoadTest : public ::testing::TestWithParam<FormatRow> {};

TEST_P(BitmapLoadTest, LoadsThePicture) {
  QTemporaryDir dir;
  QImage image(3, 2, QImage::Format_RGB32);
  image.fill(qRgb(200, 30, 40));
  image.setPixel(2, 1, qRgb(0, 0, 128));
  // The file suffix makes QImage::save choose the format.
  const QString path = dir.filePath(QString("p.") + GetParam().suffix);
  ASSERT_TRUE(image.save(path));
  TBitmap b;
  b.LoadFromFile(path.toStdString());
  EXPECT_EQ(b.Width(), 3);
  EXPECT_EQ(b.Height(), 2);
  if (GetParam().exact) {
    EXPECT_EQ(b.Canvas()->Pixels(0, 0), RGB(200, 30, 40));
    // Pixel (2,1) was set to qRgb(0, 0, 128), and the test expects it to read back as clNavy.
    EXPECT_EQ(b.Canvas()->Pixels(2, 1), clNavy);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, BitmapLoadTest,
                         ::testing::Values(FormatRow{"png", true}, FormatRow{"bmp", true},
                                           FormatRow{"jpg", false}),
                         [](const auto& info) { return std::string(info.param.suffix); });

// A missing file and a missing resource must both throw std::runtime_error and leave the bitmap
// empty.
TEST(BitmapTest, LoadingAMissingPictureThrows) {
  TBitmap b;
  EXPECT_THROW(b.LoadFromFile("/nonexistent/picture.png"), std::runtime_error);
  EXPECT_THROW(b.LoadFromResource("no/such/resource.png"), std::runtime_error);
  EXPECT_TRUE(b.Empty());
}

TEST(BitmapTest, LoadsFromAResource) {
  TBitmap b;
  b.LoadFromResource("tests/data/key.png");
  ASSERT_EQ(b.Width(), 3);
  ASSERT_EQ(b.Height(), 2);
  EXPECT_EQ(b.Canvas()->Pixels(0, 0), clRed);
  EXPECT_EQ(b.Canvas()->Pixels(2, 1), clNavy);
  TBitmap same;
  // The same resource named with and without the ":/" prefix must load identical images.
  same.LoadFromResource(":/tests/data/key.png");
  EXPECT_EQ(same.ToImage(), b.ToImage());
}

// The source is ARGB32. Pixels read through the canvas come back as RGB colours, and ToImage gives
// back the original values.
TEST(BitmapTest, ConstructedFromAQImage) {
  QImage image(2, 1, QImage::Format_ARGB32);
  image.setPixel(0, 0, qRgb(1, 2, 3));
  image.setPixel(1, 0, qRgb(255, 255, 255));
  TBitmap b(image);
  EXPECT_EQ(b.Canvas()->Pixels(0, 0), RGB(1, 2, 3));
  EXPECT_EQ(b.ToImage().pixel(1, 0), qRgb(255, 255, 255));
}

}  // namespace
