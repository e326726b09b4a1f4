// Device contexts emulated on QImage: contexts, objects and selections,
// block transfers and single pixels. Pixels are handled as 24-bit values in
// Qt's 0xRRGGBB order; raster operations are bitwise, so the channel order
// does not matter to them, only to colours coming in as COLORREF. The
// pictures behind bitmap handles are in platform/qt/GdiImage.cpp.
#include "platform/qt/Gdi.h"

#include <QImage>
#include <algorithm>
#include <utility>

#include "platform/qt/GdiImage.h"
#include "platform/qt/GdiObjects.h"

namespace {

int liveHandles = 0;

GdiBitmap* StockBitmap() {
  static GdiBitmap* bitmap = [] {
    auto* b = new GdiBitmap(true);
    b->image = QImage(1, 1, QImage::Format_RGB32);
    b->image.fill(0xFF000000);
    b->mono = true;
    return b;
  }();
  return bitmap;
}

GdiBrush* StockBrush() {
  static GdiBrush* brush = new GdiBrush(true);
  return brush;
}

// A COLORREF (0x00BBGGRR, maybe a system colour or palette-relative) as a
// 24-bit 0xRRGGBB pixel value.
uint32_t Pixel(COLORREF c) {
  TColor rgb = c < 0 ? ColorToRGB(c) : (c & 0xFFFFFF);
  return (static_cast<uint32_t>(GetRValue(rgb)) << 16) |
         (static_cast<uint32_t>(GetGValue(rgb)) << 8) | static_cast<uint32_t>(GetBValue(rgb));
}

COLORREF ToColorRef(uint32_t pixel) {
  return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
}

// Applies a ternary raster operation bit by bit: bit k of the operation
// index gives the result for pattern, source, destination bits (k>>2, k>>1, k).
uint32_t Rop3(uint32_t rop, uint32_t p, uint32_t s, uint32_t d) {
  const uint32_t index = (rop >> 16) & 0xFF;
  switch (index) {  // the common ones, directly
    case 0xCC:
      return s;
    case 0x33:
      return ~s & 0xFFFFFF;
    case 0x88:
      return s & d;
    case 0xEE:
      return s | d;
    case 0xF0:
      return p;
  }
  uint32_t result = 0;
  for (int k = 0; k < 8; ++k) {
    if (!(index & (1u << k))) continue;
    const uint32_t pk = (k & 4) ? p : ~p;
    const uint32_t sk = (k & 2) ? s : ~s;
    const uint32_t dk = (k & 1) ? d : ~d;
    result |= pk & sk & dk;
  }
  return result & 0xFFFFFF;
}

bool UsesSource(uint32_t rop) {
  const uint32_t i = (rop >> 16) & 0xFF;
  return ((i >> 2) & 0x33) != (i & 0x33);
}

uint32_t MonoOf(uint32_t pixel, uint32_t bk) {
  return pixel == bk ? 0xFFFFFF : 0;
}

// A brush colour on a monochrome destination: white only if it is white.
uint32_t PatternFor(const GdiDC* dc) {
  const uint32_t p = Pixel((dc->brush ? dc->brush : StockBrush())->color);
  if (dc->mono()) return p == 0xFFFFFF ? 0xFFFFFF : 0;
  return p;
}

struct Resolved {
  QImage* image = nullptr;
  QPoint origin;  // logical
  QRect clip;     // device pixels
  double ratio = 1;
  // The device column or row where a logical coordinate of the context
  // starts: taken on the image's whole logical plane, so that neighbouring
  // boxes meet without gap or overlap at any ratio.
  int X(int x) const { return GdiToDevice(x + origin.x(), ratio); }
  int Y(int y) const { return GdiToDevice(y + origin.y(), ratio); }
  QRect Box(int x, int y, int w, int h) const {
    const int x0 = X(x), y0 = Y(y);
    return QRect(x0, y0, X(x + w) - x0, Y(y + h) - y0);
  }
};

Resolved Resolve(const GdiDC* dc) {
  Resolved r;
  if (!dc) return r;
  if (dc->window) {
    GdiWindowTarget t = dc->target ? dc->target() : GdiWindowTarget{};
    if (!t.image || t.image->isNull()) return r;
    r.image = t.image;
    r.origin = t.origin;
    r.ratio = t.ratio;
    r.clip = t.clip.intersected(t.image->rect());
  } else if (dc->bitmap && !dc->bitmap->image.isNull()) {
    r.image = &dc->bitmap->image;
    r.ratio = dc->bitmap->ratio;
    r.clip = r.image->rect();
  }
  return r;
}

double RatioOf(const GdiDC* dc) {
  if (!dc) return 1;
  if (dc->window) return dc->target ? dc->target().ratio : 1;
  if (dc->bitmap && !dc->bitmap->stock) return dc->bitmap->ratio;
  return dc->ratio;
}

void Written(const GdiDC* dc, const QRect& rect) {
  if (!dc->window || rect.isEmpty()) return;
  GdiWindowTarget t = dc->target();
  if (t.written) t.written(GdiToLogical(rect, t.ratio));
}

// The core of BitBlt/StretchBlt/PatBlt: every destination pixel of the box
// (clipped) takes rop(pattern, source sample, itself).
bool Blit(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh,
          uint32_t rop) {
  if (!dst || w <= 0 || h <= 0) return false;
  const bool needSource = UsesSource(rop);
  if (needSource && (!src || sw <= 0 || sh <= 0)) return false;
  Resolved d = Resolve(dst);
  if (!d.image) return true;
  Resolved s;
  if (needSource) {
    s = Resolve(src);
    if (!s.image) return true;
  }
  // Every device pixel of the box takes the source's device pixel nearest to
  // the same place: raster operations and masks stay exact at any ratio.
  const QRect full = d.Box(x, y, w, h);
  const QRect box = full.intersected(d.clip);
  if (box.isEmpty() || full.width() <= 0 || full.height() <= 0) return true;
  QRect sfull;
  if (needSource) {
    sfull = s.Box(sx, sy, sw, sh);
    if (sfull.width() <= 0 || sfull.height() <= 0) return true;
  }
  const uint32_t pattern = PatternFor(dst);
  const bool dstMono = dst->mono();
  const bool srcMono = needSource && src->mono();
  const uint32_t srcBk = needSource ? Pixel(src->bk) : 0;
  const uint32_t dstText = Pixel(dst->text), dstBk = Pixel(dst->bk);
  // Reading and writing may be the same image; copy the source when so.
  QImage sourceCopy;
  const QImage* sourceImage = s.image;
  if (needSource && s.image == d.image) {
    sourceCopy = s.image->copy();
    sourceImage = &sourceCopy;
  }
  for (int iy = box.top(); iy <= box.bottom(); ++iy) {
    auto* line = reinterpret_cast<uint32_t*>(d.image->scanLine(iy));
    const int dy = iy - full.top();
    const uint32_t* srcLine = nullptr;
    if (needSource) {
      const int ry =
          sfull.top() + static_cast<int>((2LL * dy + 1) * sfull.height() / (2LL * full.height()));
      if (ry < 0 || ry >= sourceImage->height()) continue;
      srcLine = reinterpret_cast<const uint32_t*>(sourceImage->constScanLine(ry));
    }
    for (int ix = box.left(); ix <= box.right(); ++ix) {
      uint32_t sv = 0;
      if (needSource) {
        const int dx = ix - full.left();
        const int rx =
            sfull.left() + static_cast<int>((2LL * dx + 1) * sfull.width() / (2LL * full.width()));
        if (rx < 0 || rx >= sourceImage->width()) continue;
        sv = srcLine[rx] & 0xFFFFFF;
        if (dstMono && !srcMono) {
          sv = MonoOf(sv, srcBk);
        } else if (!dstMono && srcMono) {
          sv = sv ? dstBk : dstText;
        }
      }
      uint32_t result = Rop3(rop, pattern, sv, line[ix] & 0xFFFFFF);
      if (dstMono) result = result == 0xFFFFFF ? 0xFFFFFF : (result ? 0xFFFFFF : 0);
      line[ix] = 0xFF000000u | result;
    }
  }
  Written(dst, box);
  return true;
}

}  // namespace

HDC CreateCompatibleDC(HDC other) {
  auto* dc = new GdiDC;
  dc->bitmap = StockBitmap();
  dc->brush = StockBrush();
  dc->ratio = RatioOf(other);
  ++liveHandles;
  return dc;
}

HDC CreateWindowDC(std::function<GdiWindowTarget()> target) {
  auto* dc = new GdiDC;
  dc->window = true;
  dc->target = std::move(target);
  dc->brush = StockBrush();
  ++liveHandles;
  return dc;
}

bool DeleteDC(HDC dc) {
  if (!dc) return false;
  if (dc->bitmap) --dc->bitmap->selections;
  if (dc->brush) --dc->brush->selections;
  delete dc;
  --liveHandles;
  return true;
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
  HBITMAP b = CreateBitmap(width, height, 1, 32, nullptr);
  if (dc && dc->mono()) SetGdiBitmapMonochrome(b, true);
  SetGdiBitmapRatio(b, RatioOf(dc));
  return b;
}

double GetDevicePixelRatio(HDC dc) {
  return RatioOf(dc);
}

HBITMAP CreateBitmap(int width, int height, unsigned planes, unsigned bitsPerPixel,
                     const void* bits) {
  auto* b = new GdiBitmap;
  b->mono = planes == 1 && bitsPerPixel == 1;
  b->size = QSize(std::max(width, 0), std::max(height, 0));
  b->image = QImage(b->size, QImage::Format_RGB32);
  if (!b->image.isNull()) b->image.fill(0xFF000000);
  if (bits && b->mono) {
    // Rows of 1-bit pixels, most significant bit first, padded to 16 bits.
    const auto* p = static_cast<const uint8_t*>(bits);
    const int stride = ((width + 15) / 16) * 2;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (p[y * stride + x / 8] & (0x80 >> (x % 8))) b->image.setPixel(x, y, 0xFFFFFFFF);
  } else if (bits) {
    const auto* p = static_cast<const uint32_t*>(bits);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) b->image.setPixel(x, y, 0xFF000000u | p[y * width + x]);
  }
  ++liveHandles;
  return b;
}

HBRUSH CreateSolidBrush(COLORREF color) {
  auto* b = new GdiBrush;
  b->color = color;
  ++liveHandles;
  return b;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  if (!dc || !object) return nullptr;
  if (object->kind == GdiObject::kBitmap) {
    if (dc->window) return nullptr;
    GdiBitmap* old = dc->bitmap;
    dc->bitmap = static_cast<GdiBitmap*>(object);
    ++dc->bitmap->selections;
    if (old) --old->selections;
    return old;
  }
  if (object->kind == GdiObject::kBrush) {
    GdiBrush* old = dc->brush;
    dc->brush = static_cast<GdiBrush*>(object);
    ++dc->brush->selections;
    if (old) --old->selections;
    return old;
  }
  return nullptr;
}

bool DeleteObject(HGDIOBJ object) {
  if (!object) return false;
  if (object->stock) return true;
  if (object->selections > 0) return false;
  delete object;
  --liveHandles;
  return true;
}

HGDIOBJ SelectObject(HDC dc, HBITMAP bitmap) {
  return SelectObject(dc, static_cast<HGDIOBJ>(bitmap));
}
HGDIOBJ SelectObject(HDC dc, HBRUSH brush) {
  return SelectObject(dc, static_cast<HGDIOBJ>(brush));
}
bool DeleteObject(HBITMAP bitmap) {
  return DeleteObject(static_cast<HGDIOBJ>(bitmap));
}
bool DeleteObject(HBRUSH brush) {
  return DeleteObject(static_cast<HGDIOBJ>(brush));
}
bool DeleteObject(HPALETTE palette) {
  return DeleteObject(static_cast<HGDIOBJ>(palette));
}

HGDIOBJ GetCurrentObjectBitmap(HDC dc) {
  return dc ? dc->bitmap : nullptr;
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
  if (!dc) return CLR_INVALID;
  return std::exchange(dc->bk, color);
}
COLORREF GetBkColor(HDC dc) {
  return dc ? dc->bk : CLR_INVALID;
}
COLORREF SetTextColor(HDC dc, COLORREF color) {
  if (!dc) return CLR_INVALID;
  return std::exchange(dc->text, color);
}
COLORREF GetTextColor(HDC dc) {
  return dc ? dc->text : CLR_INVALID;
}
int SetStretchBltMode(HDC dc, int mode) {
  if (!dc || mode < BLACKONWHITE || mode > HALFTONE) return 0;
  return std::exchange(dc->stretchMode, mode);
}
int GetStretchBltMode(HDC dc) {
  return dc ? dc->stretchMode : 0;
}
int SetMapMode(HDC dc, int mode) {
  if (!dc) return 0;
  return std::exchange(dc->mapMode, mode);
}
int GetMapMode(HDC dc) {
  return dc ? dc->mapMode : 0;
}
HPALETTE SelectPalette(HDC, HPALETTE, bool) {
  return nullptr;
}
unsigned RealizePalette(HDC) {
  return 0;
}

bool PatBlt(HDC dc, int x, int y, int width, int height, uint32_t rop) {
  if (UsesSource(rop)) return false;
  return Blit(dc, x, y, width, height, nullptr, 0, 0, 0, 0, rop);
}

bool BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY,
            uint32_t rop) {
  return Blit(dst, x, y, width, height, src, srcX, srcY, width, height, rop);
}

bool StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY,
                int srcWidth, int srcHeight, uint32_t rop) {
  return Blit(dst, x, y, width, height, src, srcX, srcY, srcWidth, srcHeight, rop);
}

// A logical pixel is the block of device pixels it covers; reading takes
// the block's top-left one.
COLORREF GetPixel(HDC dc, int x, int y) {
  Resolved r = Resolve(dc);
  if (!r.image) return CLR_INVALID;
  const QPoint p(r.X(x), r.Y(y));
  if (!r.clip.contains(p)) return CLR_INVALID;
  return ToColorRef(r.image->pixel(p) & 0xFFFFFF);
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) {
  Resolved r = Resolve(dc);
  if (!r.image) return CLR_INVALID;
  if (!r.clip.contains(QPoint(r.X(x), r.Y(y)))) return CLR_INVALID;
  const QRect block = r.Box(x, y, 1, 1).intersected(r.clip);
  uint32_t v = Pixel(color);
  if (dc->mono()) v = v == 0xFFFFFF ? 0xFFFFFF : 0;
  for (int iy = block.top(); iy <= block.bottom(); ++iy)
    for (int ix = block.left(); ix <= block.right(); ++ix)
      r.image->setPixel(ix, iy, 0xFF000000u | v);
  Written(dc, block);
  return ToColorRef(v);
}

int GdiLiveHandleCount() {
  return liveHandles;
}

GdiWindowTarget GdiTargetOf(HDC dc) {
  Resolved r = Resolve(dc);
  GdiWindowTarget t;
  t.image = r.image;
  t.origin = r.origin;
  t.clip = r.clip;
  t.ratio = r.ratio;
  return t;
}

void GdiNotifyWritten(HDC dc, const QRect& imageRect) {
  if (dc) Written(dc, imageRect);
}
