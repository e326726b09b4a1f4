// Fonts as described and the installed faces they are drawn with.
#include <gtest/gtest.h>

#include <QFont>

#include "platform/qt/Font.h"

namespace {

TEST(FontTest, NewFontIsEightPointSansAndMapsToInstalledFaces) {
  TFont f;
  EXPECT_EQ(f.Name(), "MS Sans Serif");
  EXPECT_EQ(f.Height(), 11);
  EXPECT_EQ(f.Size(), 8);
  EXPECT_EQ(f.Style(), 0u);
  // The family name Arial resolves to Liberation Sans, the installed face it is drawn with.
  EXPECT_EQ(InstalledFamily("Arial"), "Liberation Sans");
  // The font's height of 11 becomes the Qt pixel size, not a point size.
  EXPECT_EQ(ToQFont(f).pixelSize(), 11);
  f.SetName("Arial");
  f.SetHeight(9);
  f.SetStyle(fsBold | fsUnderline);
  const QFont q = ToQFont(f);
  EXPECT_EQ(q.family(), "Liberation Sans");
  EXPECT_EQ(q.pixelSize(), 9);
  EXPECT_TRUE(q.bold());
  EXPECT_TRUE(q.underline());
  EXPECT_FALSE(q.italic());
}

TEST(FontTest, AssignCopiesEveryAttributeAndReportsTheChange) {
  TFont a, b;
  a.SetName("Arial");
  a.SetHeight(20);
  a.SetColor(clRed);
  a.SetStyle(fsItalic);
  int changes = 0;
  b.SetOnChange([&] { ++changes; });
  // One Assign copying four changed attributes raises the change callback once, not once per
  // attribute.
  b.Assign(a);
  EXPECT_EQ(b, a);
  EXPECT_EQ(changes, 1);
}

}  // namespace
