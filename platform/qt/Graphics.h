// Pens, brushes, canvases and bitmaps: the drawing surface the controls use.
//
// What the rest of the program may rely on:
// - A TCanvas draws through its device context (Handle()) with its Pen,
//   Brush, Font and CopyMode. Pixels are exact: no antialiasing anywhere.
// - Ellipse(x1, y1, x2, y2) is the ellipse inscribed in the box with the
//   right and bottom edges excluded: a pixel is inside when its centre is.
//   The pen (if not psClear) draws the 1-pixel rim (thicker pens grow it
//   inwards), the brush (if not bsClear) fills inside it.
// - TextOut draws with a transparent background, the top of the text cell
//   at y; TextHeight is the cell height (ascent + descent).
// - Draw and StretchDraw copy a bitmap with the canvas's CopyMode.
// - A TBitmap is 32-bit RGB or monochrome (black and white only). Copying
//   or Assign makes an independent copy. Empty() is width or height <= 0.
//   LoadFromFile/LoadFromResource read PNG, BMP and JPEG and throw
//   std::runtime_error when the picture cannot be read.
// - High-density screens: sizes and coordinates are logical pixels. A
//   canvas draws on device pixels at its context's ratio (a control's: its
//   window's devicePixelRatio; a bitmap's: PixelRatio, 1 unless given or
//   loaded denser). Fills cover whole device blocks; ellipses, lines and
//   text are worked out at the device resolution (a 1-pixel pen is one
//   logical pixel thick). On a screen above 1x, loading "name.ext" takes
//   "name@2x.ext" when it exists (PixelRatio 2); Draw and StretchDraw scale
//   a denser colour picture down smoothly (for 1.5x), everything else is
//   sampled exactly.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/Types.h"
#include "platform/qt/Font.h"
#include "platform/qt/Gdi.h"
#include "platform/qt/GdiScope.h"

class QImage;

enum TPenStyle { psSolid, psDash, psDot, psClear };
enum TBrushStyle { bsSolid, bsClear };
using TCopyMode = uint32_t;
constexpr TCopyMode cmSrcCopy = SRCCOPY;
constexpr TCopyMode cmSrcAnd = SRCAND;
constexpr TCopyMode cmSrcPaint = SRCPAINT;
constexpr TCopyMode cmNotSrcCopy = NOTSRCCOPY;

class TPen {
 public:
  TColor Color() const { return color_; }
  void SetColor(TColor c) { color_ = c; }
  int Width() const { return width_; }
  void SetWidth(int w) { width_ = w < 1 ? 1 : w; }
  TPenStyle Style() const { return style_; }
  void SetStyle(TPenStyle s) { style_ = s; }
  void Assign(const TPen& o) { *this = o; }

 private:
  TColor color_ = clBlack;
  int width_ = 1;
  TPenStyle style_ = psSolid;
};

class TBrush {
 public:
  TColor Color() const { return color_; }
  // A colour makes the brush solid, as painters expect.
  void SetColor(TColor c) {
    color_ = c;
    style_ = bsSolid;
  }
  TBrushStyle Style() const { return style_; }
  void SetStyle(TBrushStyle s) { style_ = s; }
  void Assign(const TBrush& o) { *this = o; }

 private:
  TColor color_ = clWhite;
  TBrushStyle style_ = bsSolid;
};

class TBitmap;

class TCanvas {
 public:
  // A canvas over an existing context; the canvas does not delete it.
  explicit TCanvas(HDC dc = nullptr);
  virtual ~TCanvas();
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  TPen* Pen() { return &pen_; }
  TBrush* Brush() { return &brush_; }
  TFont* Font() { return &font_; }
  TCopyMode CopyMode() const { return copyMode_; }
  void SetCopyMode(TCopyMode mode) { copyMode_ = mode; }

  HDC Handle() const { return dc_; }
  // Device pixels per logical pixel of what the canvas draws on.
  double PixelRatio() const { return GetDevicePixelRatio(dc_); }

  void FillRect(const TRect& rect);  // with the brush; nothing if bsClear
  void Rectangle(int x1, int y1, int x2, int y2);
  void Ellipse(int x1, int y1, int x2, int y2);
  void Ellipse(const TRect& r) { Ellipse(r.Left, r.Top, r.Right, r.Bottom); }
  void MoveTo(int x, int y) { penPos_ = {x, y}; }
  void LineTo(int x, int y);  // the end point itself is not drawn
  TPoint PenPos() const { return penPos_; }

  int TextWidth(const std::string& text) const;
  int TextHeight(const std::string& text) const;
  void TextOut(int x, int y, const std::string& text);

  void Draw(int x, int y, const TBitmap& bitmap);
  void StretchDraw(const TRect& rect, const TBitmap& bitmap);

  TColor Pixels(int x, int y) const;  // CLR_INVALID outside
  void SetPixels(int x, int y, TColor color);

  // Raised before the canvas is drawn on (a bitmap marks itself changed).
  void SetOnChanging(std::function<void()> handler) { onChanging_ = std::move(handler); }
  const std::function<void()>& OnChanging() const { return onChanging_; }

 protected:
  void SetHandle(HDC dc) { dc_ = dc; }
  void Changing() const {
    if (onChanging_) onChanging_();
  }

 private:
  HDC dc_;
  TPen pen_;
  TBrush brush_;
  TFont font_;
  TCopyMode copyMode_ = cmSrcCopy;
  TPoint penPos_;
  std::function<void()> onChanging_;
};

enum TPixelFormat { pfDevice, pf1bit, pf32bit };

class TBitmap {
 public:
  TBitmap();
  TBitmap(int width, int height);
  // A bitmap holding device pixels at ratio (e.g. drawn for a 2x screen).
  TBitmap(int width, int height, double ratio);
  // The image's devicePixelRatio becomes the bitmap's PixelRatio.
  explicit TBitmap(const QImage& image);
  TBitmap(const TBitmap& other);
  TBitmap& operator=(const TBitmap& other);
  ~TBitmap();

  int Width() const;
  int Height() const;
  void SetWidth(int width);
  void SetHeight(int height);
  void SetSize(int width, int height);
  bool Empty() const { return Width() <= 0 || Height() <= 0; }
  double PixelRatio() const;
  // Same logical size, a new picture at the ratio (black).
  void SetPixelRatio(double ratio);
  // Same logical size and picture, resampled smoothly to the ratio. With a
  // key colour (not clNone) the key takes no part in the blend: every new
  // pixel is exactly the key or a blend of the other colours, so a mask
  // made from the result has no fringe. Monochrome bitmaps only change ratio.
  void ScaleToRatio(double ratio, TColor key = clNone);
  bool Monochrome() const;
  void SetMonochrome(bool monochrome);
  TPixelFormat PixelFormat() const { return Monochrome() ? pf1bit : pf32bit; }
  void SetPixelFormat(TPixelFormat f) { SetMonochrome(f == pf1bit); }

  void Assign(const TBitmap& other);
  void Assign(const QImage& image);
  // Throws std::runtime_error if the file is missing or not a picture.
  void LoadFromFile(const std::string& path);
  // A Qt resource, e.g. ":/pictures/up.png" (the ":/" may be left out).
  void LoadFromResource(const std::string& name);
  bool SaveToFile(const std::string& path) const;  // format from the suffix, device pixels

  // The ratio pictures are loaded for: the densest screen's.
  static double ScreenPixelRatio();
  // The file a picture is read from at a ratio: path, or its "@2x" sibling.
  static std::string PictureFor(const std::string& path, double ratio);

  TCanvas* Canvas() { return canvas_.get(); }
  const TCanvas* Canvas() const { return canvas_.get(); }
  HBITMAP Handle() const { return bitmap_.Get(); }
  HPALETTE Palette() const { return nullptr; }  // true colour only
  QImage ToImage() const;                       // a copy, RGB32, device pixels

  // Raised when the picture changes through the bitmap or its canvas.
  void SetOnChange(std::function<void()> handler) { onChange_ = std::move(handler); }

 private:
  void Changed();
  ScopedGdiObject<HBITMAP> bitmap_;
  ScopedDC dc_;
  std::unique_ptr<TCanvas> canvas_;
  std::function<void()> onChange_;
};
