// Drawing for high-density screens: bitmaps that hold device pixels at a
// ratio, shapes and text worked out at the device resolution, block
// transfers that stay exact between ratios, and the choice of the denser
// picture file.
#include <gtest/gtest.h>

#include <ostream>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <functional>
#include <set>
#include <string>

#include "platform/qt/Gdi.h"
#include "platform/qt/Graphics.h"
#include "tests/gui/DevicePixels.h"

namespace {

// Paints a w by h logical bitmap in one colour; the rectangle is given in logical pixels, and the
// tests rely on it reaching every device pixel, so at ratio 2 that is 2w by 2h.
TBitmap Filled(int w, int h, TColor color, double ratio) {
  TBitmap b(w, h, ratio);
  b.Canvas()->Brush()->SetColor(color);
  b.Canvas()->FillRect(Rect(0, 0, w, h));
  return b;
}

// The device pixels alone, without the ratio, for comparing pictures.
QImage Pixels(const TBitmap& b) {
  QImage image = b.ToImage();
  // With the ratio reset, a 2x bitmap of 30 by 12 and a 1x bitmap of 60 by 24 both read as 60 by
  // 24 images and compare on their pixels.
  image.setDevicePixelRatio(1);
  return image;
}

TEST(DensityTest, BitmapKeepsLogicalSizeAndHoldsDevicePixels) {
  TBitmap b(25, 8, 2.0);
  EXPECT_EQ(b.Width(), 25);
  EXPECT_EQ(b.Height(), 8);
  EXPECT_EQ(b.PixelRatio(), 2.0);
  // 25 by 8 logical pixels at ratio 2 are 50 by 16 device pixels; resizing keeps the ratio, so 10
  // by 3 becomes 20 by 6.
  EXPECT_EQ(b.ToImage().size(), QSize(50, 16));
  b.SetSize(10, 3);
  EXPECT_EQ(b.ToImage().size(), QSize(20, 6));
  const TBitmap copy(b);
  EXPECT_EQ(copy.PixelRatio(), 2.0);
  EXPECT_EQ(copy.Width(), 10);
  // 25 times 1.5 is 37.5, taken up to 38; 8 times 1.5 is exactly 12.
  EXPECT_EQ(TBitmap(25, 8, 1.5).ToImage().size(), QSize(38, 12)) << "partial pixels round up";
  // Without a ratio argument the bitmap is 1x.
  EXPECT_EQ(TBitmap(4, 4).PixelRatio(), 1.0);
}

// A shape drawn on a 2x bitmap is the shape with every coordinate (and the
// pen) doubled on a 1x bitmap: worked out on device pixels, not a 1x
// picture blown up.
struct ShapeRow {
  const char* name;
  std::function<void(TCanvas&, int k)> draw;  // k: coordinate multiplier
};

// googletest finds this overload by argument lookup, so a failing row is shown by its name rather
// than its bytes.
void PrintTo(const ShapeRow& row, std::ostream* os) {
  *os << row.name;
}

class ShapeAtDensityTest : public ::testing::TestWithParam<ShapeRow> {};

TEST_P(ShapeAtDensityTest, IsTheDoubledShapeOnDevicePixels) {
  // 30 by 12 logical at ratio 2 is 60 by 24 device pixels, the same grid as the 1x bitmap below,
  // so the two images compare pixel for pixel.
  TBitmap dense = Filled(30, 12, clWhite, 2.0);
  // A pen one logical pixel wide spans two device pixels here, matched by the width-2 pen on the
  // 1x bitmap.
  dense.Canvas()->Pen()->SetWidth(1);
  GetParam().draw(*dense.Canvas(), 1);
  TBitmap plain = Filled(60, 24, clWhite, 1.0);
  plain.Canvas()->Pen()->SetWidth(2);
  GetParam().draw(*plain.Canvas(), 2);
  EXPECT_EQ(Pixels(dense), Pixels(plain));
}

// Each row draws with its coordinates times k; the last lambda turns the row's name into the test
// name.
INSTANTIATE_TEST_SUITE_P(Rows, ShapeAtDensityTest,
                         ::testing::Values(ShapeRow{"fill",
                                                    [](TCanvas& c, int k) {
                                                      c.Brush()->SetColor(clRed);
                                                      c.FillRect(Rect(3 * k, 2 * k, 17 * k, 9 * k));
                                                    }},
                                           ShapeRow{"rectangle",
                                                    [](TCanvas& c, int k) {
                                                      c.Pen()->SetColor(clBlue);
                                                      c.Brush()->SetColor(clYellow);
                                                      c.Rectangle(1 * k, 1 * k, 20 * k, 10 * k);
                                                    }},
                                           ShapeRow{"filled_ellipse",
                                                    [](TCanvas& c, int k) {
                                                      c.Pen()->SetColor(clNavy);
                                                      c.Brush()->SetColor(clLime);
                                                      c.Ellipse(0, 0, 25 * k, 8 * k);
                                                    }},
                                           ShapeRow{"ellipse_rim",
                                                    [](TCanvas& c, int k) {
                                                      c.Pen()->SetColor(clFuchsia);
                                                      // With a clear brush only the rim is drawn and the
                                                      // inside stays white.
                                                      c.Brush()->SetStyle(bsClear);
                                                      c.Ellipse(2 * k, 1 * k, 27 * k, 11 * k);
                                                    }},
                                           ShapeRow{"straight_lines",
                                                    [](TCanvas& c, int k) {
                                                      c.Pen()->SetColor(clBlack);
                                                      // A 1x line is one pixel thick whatever the
                                                      // pen: k of them.
                                                      for (int t = 0; t < k; ++t) {
                                                        // For k = 2 the passes t = 0 and t = 1 draw device
                                                        // rows 6 and 7, the two rows that logical row 3
                                                        // covers at ratio 2; the vertical pair does the same
                                                        // for column 5.
                                                        c.MoveTo(1 * k, 3 * k + t);
                                                        c.LineTo(25 * k, 3 * k + t);
                                                        c.MoveTo(5 * k + t, 1 * k);
                                                        c.LineTo(5 * k + t, 11 * k);
                                                      }
                                                    }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DensityTest, TextIsDrawnAtTheDeviceResolution) {
  // 40 by 16 logical pixels, 80 by 32 device pixels of black background for the white text.
  TBitmap dense = Filled(40, 16, clBlack, 2.0);
  TCanvas& c = *dense.Canvas();
  c.Font()->SetColor(clWhite);
  c.TextOut(2, 1, "18%");
  const QImage image = dense.ToImage();
  int mixed = 0, white = 0;
  // Each logical pixel is judged by its block of device pixels: it counts as mixed when
  // BlockColour reports kMixedBlock, and as white when BlockShows finds white in it.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 40; ++x) {
      mixed += BlockColour(image, x, y) == kMixedBlock;
      white += BlockShows(image, x, y, clWhite);
    }
  EXPECT_GT(white, 10) << "the text shows";
  EXPECT_GT(mixed, 5) << "strokes finer than a logical pixel: not a 1x text blown up";
  // Measured in logical pixels, whatever the density.
  EXPECT_EQ(c.TextWidth("18%"), TBitmap(1, 1).Canvas()->TextWidth("18%"));
}

TEST(DensityTest, PlainPictureOnADenseBitmapCoversWholeBlocks) {
  TBitmap picture = Filled(3, 2, clRed, 1.0);
  // Only picture pixel (1, 0) is blue; the rest stays red.
  picture.Canvas()->SetPixels(1, 0, clBlue);
  TBitmap dense = Filled(6, 4, clWhite, 2.0);
  // Drawn at logical (1, 1), the 3 by 2 picture covers logical x 1 to 3 and y 1 to 2 of the 2x
  // bitmap, each picture pixel as a 2 by 2 block.
  dense.Canvas()->Draw(1, 1, picture);
  const QImage image = dense.ToImage();
  EXPECT_EQ(BlockColour(image, 1, 1), clRed);
  // Logical (2, 1) is picture pixel (1, 0), the blue one; logical (3, 2) is picture pixel (2, 1),
  // red.
  EXPECT_EQ(BlockColour(image, 2, 1), clBlue);
  EXPECT_EQ(BlockColour(image, 3, 2), clRed);
  // (0, 0) lies above and left of the picture and (4, 1) to its right, so both stay white.
  EXPECT_EQ(BlockColour(image, 0, 0), clWhite);
  EXPECT_EQ(BlockColour(image, 4, 1), clWhite);
}

// A 2x picture with detail finer than a logical pixel: one device pixel in
// the key colour.
TBitmap DetailedPicture() {
  // 2 by 2 logical at ratio 2 gives a 4 by 4 device image; device pixel (1, 0) lies inside logical
  // pixel (0, 0), which is otherwise red.
  TBitmap picture = Filled(2, 2, clRed, 2.0);
  QImage image = picture.ToImage();
  image.setPixel(1, 0, qRgb(0, 0, 128));
  // The edited image is written back so the bitmap holds the single navy device pixel.
  picture.Assign(image);
  return picture;
}

TEST(DensityTest, BlitsBetweenEqualRatiosCopyEveryDevicePixel) {
  const TBitmap picture = DetailedPicture();
  ASSERT_EQ(picture.PixelRatio(), 2.0);
  TBitmap dense = Filled(4, 4, clWhite, 2.0);
  // Logical (1, 1) with size 2 by 2 is device (2, 2) with size 4 by 4 at ratio 2, the block that
  // the copy below cuts out and compares with the whole picture.
  BitBlt(dense.Canvas()->Handle(), 1, 1, 2, 2, picture.Canvas()->Handle(), 0, 0, SRCCOPY);
  EXPECT_EQ(Pixels(dense).copy(2, 2, 4, 4), Pixels(picture));
}

TEST(DensityTest, ColourToMonochromeKeepsDeviceDetail) {
  const TBitmap picture = DetailedPicture();
  HDC mask = CreateCompatibleDC(picture.Canvas()->Handle());
  // Made for the 2x mask context, the 2 by 2 logical bitmap has 4 by 4 device pixels, as the size
  // check below expects.
  HBITMAP bits = CreateCompatibleBitmap(mask, 2, 2);
  HGDIOBJ old = SelectObject(mask, bits);
  EXPECT_EQ(GetDevicePixelRatio(mask), 2.0) << "a new context takes the ratio it is made for";
  // In a colour-to-monochrome copy, source pixels equal to the source background colour become
  // white and the rest black, so navy is made the background only for this copy.
  SetBkColor(picture.Canvas()->Handle(), clNavy);
  BitBlt(mask, 0, 0, 2, 2, picture.Canvas()->Handle(), 0, 0, SRCCOPY);
  SetBkColor(picture.Canvas()->Handle(), clWhite);
  const QImage& m = GdiBitmapImage(bits);
  ASSERT_EQ(m.size(), QSize(4, 4));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(m.pixel(x, y) & 0xFFFFFF, x == 1 && y == 0 ? 0xFFFFFFu : 0u) << x << "," << y;
  SelectObject(mask, old);
  DeleteObject(bits);
  DeleteDC(mask);
}

// Device pixels alternating black and white.
TBitmap Checkerboard(int w, int h, double ratio) {
  TBitmap b(w, h, ratio);
  // The image is read at device size, so the pattern alternates per device pixel: at ratio 2 each
  // logical pixel holds two blacks and two whites.
  QImage image = b.ToImage();
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      image.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
  b.Assign(image);
  return b;
}

std::set<QRgb> Colours(const QImage& image) {
  std::set<QRgb> colours;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y) & 0xFFFFFF);
  return colours;
}

TEST(DensityTest, DrawScalesADenserPictureDownSmoothlyButBlitsStayExact) {
  // 8 by 8 logical at ratio 2 is 16 by 16 device pixels; the screen at ratio 1.5 has 12 by 12, so
  // drawing must shrink 16 to 12.
  const TBitmap picture = Checkerboard(8, 8, 2.0);
  TBitmap screen(8, 8, 1.5);
  screen.Canvas()->Draw(0, 0, picture);
  EXPECT_GT(Colours(screen.ToImage()).size(), 2u) << "greys from the smooth scaling";
  TBitmap exact(8, 8, 1.5);
  // The same source through BitBlt at ratio 1.5 may only pick existing pixels, so black and white
  // remain the only two colours.
  BitBlt(exact.Canvas()->Handle(), 0, 0, 8, 8, picture.Canvas()->Handle(), 0, 0, SRCCOPY);
  EXPECT_EQ(Colours(exact.ToImage()).size(), 2u) << "a raster operation never blends";
  TBitmap same(8, 8, 2.0);
  same.Canvas()->Draw(0, 0, picture);
  EXPECT_EQ(Pixels(same), Pixels(picture)) << "equal ratios: one to one";
}

struct PictureRow {
  const char* name;
  double ratio;
  bool dense;       // whether name@2x.png exists
  bool takesDense;  // whether it is chosen
};

void PrintTo(const PictureRow& row, std::ostream* os) {
  *os << row.name;
}

class PictureChoiceTest : public ::testing::TestWithParam<PictureRow> {};

TEST_P(PictureChoiceTest, TakesTheDenserSetAboveOneX) {
  const PictureRow& row = GetParam();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The dense name carries @2x before the first dot, ahead of the whole ".button.png" suffix
  // rather than only before ".png".
  const std::string plain = dir.filePath("up.button.png").toStdString();
  const std::string dense = dir.filePath("up@2x.button.png").toStdString();
  ASSERT_TRUE(Filled(3, 2, clRed, 1).SaveToFile(plain));
  // The dense file is written only for rows that declare it, so no_dense_file checks the fallback
  // at ratio 2.
  if (row.dense) ASSERT_TRUE(Filled(3, 2, clBlue, 2).SaveToFile(dense));
  // Across the rows, a ratio above 1 with the dense file present yields the dense path; ratio 1,
  // or no dense file, yields the plain path as given.
  EXPECT_EQ(TBitmap::PictureFor(plain, row.ratio), row.takesDense ? dense : plain);
}

INSTANTIATE_TEST_SUITE_P(Rows, PictureChoiceTest,
                         ::testing::Values(PictureRow{"one_x", 1.0, true, false},
                                           PictureRow{"one_and_a_half", 1.5, true, true},
                                           PictureRow{"two_x", 2.0, true, true},
                                           PictureRow{"three_x", 3.0, true, true},
                                           PictureRow{"no_dense_file", 2.0, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DensityTest, LoadedDensePictureHasRatioTwoAndTheLogicalSize) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string dense = dir.filePath("side@2x.png").toStdString();
  // A 3 by 2 logical bitmap at ratio 2 saves as a 6 by 4 image; loading it back must recover ratio
  // 2 and the 3 by 2 logical size.
  ASSERT_TRUE(Filled(3, 2, clBlue, 2).SaveToFile(dense));
  TBitmap b;
  b.LoadFromFile(dense);  // named directly: Qt reads the density from the name
  EXPECT_EQ(b.PixelRatio(), 2.0);
  EXPECT_EQ(b.Width(), 3);
  EXPECT_EQ(b.Height(), 2);
}

}  // namespace

namespace {

// A 2x picture: red with a navy key area whose edge falls inside logical
// pixels.
TBitmap KeyedPicture() {
  // 20 by 12 device pixels at ratio 2, which is 10 by 6 logical.
  QImage image(20, 12, QImage::Format_RGB32);
  image.fill(qRgb(255, 0, 0));
  // The navy area spans device x 5 to 11 and y 3 to 8; its edges at x 5 and 12 and at y 3 and 9
  // are odd, so each one cuts through a logical pixel.
  for (int y = 3; y < 9; ++y)
    for (int x = 5; x < 12; ++x) image.setPixel(x, y, qRgb(0, 0, 128));
  image.setDevicePixelRatio(2);
  return TBitmap(image);
}

TEST(DensityTest, SmoothScalingKeepsTheKeyColourOutOfTheBlend) {
  TBitmap keyed = KeyedPicture();
  // Rescaled from ratio 2 to 1.5 with navy as key, the logical 10 by 6 stays while the device size
  // becomes 15 by 9.
  keyed.ScaleToRatio(1.5, clNavy);
  EXPECT_EQ(keyed.Width(), 10);
  EXPECT_EQ(keyed.PixelRatio(), 1.5);
  EXPECT_EQ(keyed.ToImage().size(), QSize(15, 9));
  // Both colours appear and nothing between them, so the key area was scaled apart from the blend.
  EXPECT_EQ(Colours(keyed.ToImage()), (std::set<QRgb>{0xFF0000, 0x000080}))
      << "only the picture's colour and the exact key: a mask has no fringe";

  TBitmap plain = KeyedPicture();
  // The same picture scaled without a key mixes red and navy along the area's edges.
  plain.ScaleToRatio(1.5);
  EXPECT_GT(Colours(plain.ToImage()).size(), 2u) << "without a key the colours blend";
}

}  // namespace
