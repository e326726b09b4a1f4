// Raster operations and colour conversions of the device-context level,
// checked on bitmaps of a few pixels.
#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>

#include <vector>

#include "platform/qt/Gdi.h"
#include "platform/qt/GdiImage.h"
#include "platform/qt/GdiScope.h"

namespace {

// A memory context holding a new colour bitmap of the given COLORREFs.
struct Surface {
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ previous;
  // Builds a one-row bitmap as wide as pixels has entries, 1 bit per pixel when mono and 32
  // otherwise, and sets each pixel through the context.
  Surface(std::vector<COLORREF> pixels, bool mono = false) {
    dc = CreateCompatibleDC(nullptr);
    const int w = static_cast<int>(pixels.size());
    bitmap = mono ? CreateBitmap(w, 1, 1, 1, nullptr) : CreateBitmap(w, 1, 1, 32, nullptr);
    // The previous bitmap is kept so the destructor can select it back; a bitmap still selected
    // refuses deletion.
    previous = SelectObject(dc, bitmap);
    for (int x = 0; x < w; ++x) SetPixel(dc, x, 0, pixels[x]);
  }
  ~Surface() {
    // Deselecting first is what lets DeleteObject free the bitmap.
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  std::vector<COLORREF> Row() const {
    std::vector<COLORREF> r;
    // The width comes from the bitmap's image, so the row reads back every pixel that was set.
    for (int x = 0; x < GdiBitmapImage(bitmap).width(); ++x) r.push_back(GetPixel(dc, x, 0));
    return r;
  }
};

constexpr COLORREF kS = 0x00F0A050;  // source
constexpr COLORREF kD = 0x000F55AA;  // destination
constexpr COLORREF kP = 0x00336699;  // brush

struct RopRow {
  const char* name;
  uint32_t rop;
  COLORREF expected;
};

// Rows show by name in test output.
void PrintTo(const RopRow& row, std::ostream* os) {
  *os << row.name;
}

class RopTest : public ::testing::TestWithParam<RopRow> {};

TEST_P(RopTest, CombinesSourceDestinationAndBrushBitwise) {
  const RopRow& r = GetParam();
  Surface src({kS});
  Surface dst({kD});
  HBRUSH brush = CreateSolidBrush(kP);
  HGDIOBJ old = SelectObject(dst.dc, brush);
  // These four raster operations take no source, so they go through PatBlt; the rest need the
  // source context.
  if (r.rop == PATCOPY || r.rop == DSTINVERT || r.rop == BLACKNESS || r.rop == WHITENESS)
    EXPECT_TRUE(PatBlt(dst.dc, 0, 0, 1, 1, r.rop));
  else
    EXPECT_TRUE(BitBlt(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, r.rop));
  SelectObject(dst.dc, old);
  DeleteObject(brush);
  EXPECT_EQ(dst.Row()[0], r.expected) << r.name;
}

// NOTSRCCOPY expects 0x000F5FAF, which is ~0x00F0A050 kept to 24 bits; DSTINVERT masks ~kD the
// same way so the top byte stays zero.
INSTANTIATE_TEST_SUITE_P(
    Rows, RopTest,
    ::testing::Values(RopRow{"srccopy_takes_the_source", SRCCOPY, kS},
                      RopRow{"notsrccopy_inverts_the_source", NOTSRCCOPY, 0x000F5FAF},
                      RopRow{"srcand_ands", SRCAND, kS& kD},
                      RopRow{"srcpaint_ors", SRCPAINT, kS | kD},
                      RopRow{"srcinvert_xors", SRCINVERT, kS ^ kD},
                      RopRow{"patcopy_takes_the_brush", PATCOPY, kP},
                      RopRow{"dstinvert_inverts_the_destination", DSTINVERT, ~kD & 0xFFFFFF},
                      RopRow{"blackness", BLACKNESS, 0}, RopRow{"whiteness", WHITENESS, 0xFFFFFF}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GdiTest, ColourToMonochromeMarksTheSourceBackgroundWhite) {
  const COLORREF key = 0x00800000;  // navy
  // Pixels 0 and 2 match the key and should become white; the other two should become black.
  Surface src({key, 0x00010203, key, 0x00FFFFFF});
  Surface mask({0, 0, 0, 0}, true);
  // The palette-relative flag does not change which colour is meant.
  SetBkColor(src.dc, key | 0x02000000);
  BitBlt(mask.dc, 0, 0, 4, 1, src.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(mask.Row(), (std::vector<COLORREF>{0xFFFFFF, 0, 0xFFFFFF, 0}));
}

TEST(GdiTest, MonochromeToColourTakesTextAndBackgroundOfTheDestination) {
  Surface mono({0, 0xFFFFFF}, true);
  Surface dst({0x00123456, 0x00123456});
  SetTextColor(dst.dc, 0x000000FF);
  SetBkColor(dst.dc, 0x0000FF00);
  BitBlt(dst.dc, 0, 0, 2, 1, mono.dc, 0, 0, SRCCOPY);
  // The black mono pixel takes the destination's text colour and the white one its background
  // colour; the old 0x00123456 does not show through.
  EXPECT_EQ(dst.Row(), (std::vector<COLORREF>{0x000000FF, 0x0000FF00}));
}

TEST(GdiTest, MonochromeBitmapsHoldOnlyBlackAndWhite) {
  Surface mono({0x00808080, 0x00FFFFFF, 0x00FEFFFF}, true);
  // Only exact white survives: grey and 0x00FEFFFF, one step off white, both become black.
  EXPECT_EQ(mono.Row(), (std::vector<COLORREF>{0, 0xFFFFFF, 0}));
}

TEST(GdiTest, StretchingSamplesTheNearestSourcePixel) {
  Surface src({0x0000000A, 0x0000000B});
  Surface dst({0, 0, 0, 0, 0});
  // Two source pixels stretched over four are each repeated twice; the fifth destination pixel,
  // outside the rectangle, stays 0.
  StretchBlt(dst.dc, 0, 0, 4, 1, src.dc, 0, 0, 2, 1, SRCCOPY);
  EXPECT_EQ(dst.Row(), (std::vector<COLORREF>{0x0A, 0x0A, 0x0B, 0x0B, 0}));
  // Source pixel 1 alone fills destination 0 to 2; pixel 3 keeps 0x0B from the first stretch.
  StretchBlt(dst.dc, 0, 0, 3, 1, src.dc, 1, 0, 1, 1, SRCCOPY);
  EXPECT_EQ(dst.Row(), (std::vector<COLORREF>{0x0B, 0x0B, 0x0B, 0x0B, 0}));
}

TEST(GdiTest, BlitsAreClippedToTheBitmap) {
  Surface src({1, 2, 3});
  Surface dst({0, 0, 0});
  // The 5 by 3 request is cut to the destination: only x 1 and 2 of row 0 are written, from source
  // pixels 0 and 1, and the call still succeeds.
  EXPECT_TRUE(BitBlt(dst.dc, 1, 0, 5, 3, src.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(dst.Row(), (std::vector<COLORREF>{0, 1, 2}));
  // x = 3 lies outside the three-pixel bitmap, so GetPixel reports CLR_INVALID.
  EXPECT_EQ(GetPixel(dst.dc, 3, 0), CLR_INVALID);
}

TEST(GdiTest, NewMemoryContextHasClassicDefaults) {
  HDC dc = CreateCompatibleDC(nullptr);
  EXPECT_EQ(GetBkColor(dc), 0xFFFFFF);
  EXPECT_EQ(GetTextColor(dc), 0);
  EXPECT_EQ(GetStretchBltMode(dc), BLACKONWHITE);
  EXPECT_EQ(GetMapMode(dc), MM_TEXT);
  // SetStretchBltMode returns the mode it replaces.
  EXPECT_EQ(SetStretchBltMode(dc, COLORONCOLOR), BLACKONWHITE);
  EXPECT_EQ(GetStretchBltMode(dc), COLORONCOLOR);
  // Selecting a null palette returns no previous palette, and realizing it maps no entries.
  EXPECT_EQ(SelectPalette(dc, nullptr, false), nullptr);
  EXPECT_EQ(RealizePalette(dc), 0u);
  // A new context holds a monochrome bitmap, so a compatible one is too.
  HBITMAP b = CreateCompatibleBitmap(dc, 2, 2);
  EXPECT_TRUE(GdiBitmapIsMonochrome(b));
  DeleteObject(b);
  DeleteDC(dc);
}

TEST(GdiTest, SelectedObjectsAreNotDeletedAndNothingLeaks) {
  const int before = GdiLiveHandleCount();
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP b = CreateBitmap(4, 4, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, b);
  // Deletion fails while b is selected; once the old bitmap is back it succeeds.
  EXPECT_FALSE(DeleteObject(b));
  SelectObject(dc, old);
  EXPECT_TRUE(DeleteObject(b));
  DeleteDC(dc);
  EXPECT_EQ(GdiLiveHandleCount(), before);
}

// The scopes that drawing routines hold their contexts, objects and
// selections in.

const void* Address(const void* handle) {
  // Both handles become plain pointers, so handles of different types compare and print as
  // addresses.
  return handle;
}

TEST(GdiScopeTest, ASelectionPutsThePreviousObjectBackBeforeItsObjectIsDeleted) {
  const int before = GdiLiveHandleCount();
  {
    ScopedDC dc(CreateCompatibleDC(nullptr));
    // The context's own bitmap is recorded to check that ending the selection's scope restores it.
    const HGDIOBJ own = GetCurrentObjectBitmap(dc.Get());
    // Declared after the context, this scope is destroyed before it, and the inner selection ends
    // first, so the bitmap is no longer selected when it is deleted.
    ScopedGdiObject<HBITMAP> bitmap(CreateBitmap(2, 2, 1, 32, nullptr));
    {
      ScopedSelectObject selected(dc.Get(), bitmap.Get());
      EXPECT_EQ(Address(GetCurrentObjectBitmap(dc.Get())), Address(bitmap.Get()));
    }
    EXPECT_EQ(GetCurrentObjectBitmap(dc.Get()), own);
  }
  EXPECT_EQ(GdiLiveHandleCount(), before) << "context and bitmap deleted";
}

TEST(GdiScopeTest, ABrushDrawsOnlyWithinItsScope) {
  Surface dst({kD, kD});
  {
    ScopedGdiObject<HBRUSH> brush(CreateSolidBrush(kP));
    ScopedSelectObject selected(dst.dc, brush.Get());
    EXPECT_TRUE(PatBlt(dst.dc, 0, 0, 1, 1, PATCOPY));
  }
  // The context's own brush (white) again; a brush left selected would
  // also have refused to be deleted.
  EXPECT_TRUE(PatBlt(dst.dc, 1, 0, 1, 1, PATCOPY));
  // The scoped brush's colour appears only in the pixel painted while it was selected.
  EXPECT_EQ(dst.Row(), (std::vector<COLORREF>{kP, 0xFFFFFF}));
}

TEST(GdiScopeTest, AFailureHalfwayStillReleasesEverything) {
  const int before = GdiLiveHandleCount();
  // The throw unwinds the four scopes in reverse: palette, selection, bitmap, context; an equal
  // live-handle count afterwards shows each handle was released.
  EXPECT_THROW(
      {
        ScopedDC dc(CreateCompatibleDC(nullptr));
        ScopedGdiObject<HBITMAP> bitmap(CreateCompatibleBitmap(dc.Get(), 3, 3));
        ScopedSelectObject selected(dc.Get(), bitmap.Get());
        ScopedSelectPalette palette(dc.Get(), nullptr, false);
        throw std::runtime_error("drawing failed");
      },
      std::runtime_error);
  EXPECT_EQ(GdiLiveHandleCount(), before);
}

}  // namespace
