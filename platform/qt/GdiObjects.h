// The objects behind the device-context handles of platform/qt/Gdi.h, for
// platform/qt/Gdi.cpp (contexts, selections, block transfers) and
// platform/qt/GdiImage.cpp (the pictures they hold). Nothing outside the GDI
// level sees them: the rest of the program holds only handles.
#pragma once

#include <QImage>
#include <QSize>
#include <functional>

#include "platform/qt/Gdi.h"
#include "platform/qt/GdiImage.h"

struct GdiObject {
  enum Kind { kBitmap, kBrush, kPalette };
  explicit GdiObject(Kind k, bool stock = false) : kind(k), stock(stock) {}
  virtual ~GdiObject() = default;
  Kind kind;
  bool stock;
  int selections = 0;
};

struct GdiBitmap : GdiObject {
  GdiBitmap(bool stock = false) : GdiObject(kBitmap, stock) {}
  QImage image;  // device pixels; null while either side is 0
  QSize size;    // logical
  double ratio = 1;
  bool mono = false;
};

struct GdiBrush : GdiObject {
  GdiBrush(bool stock = false) : GdiObject(kBrush, stock) {}
  COLORREF color = clWhite;
};

struct GdiPalette : GdiObject {
  GdiPalette() : GdiObject(kPalette) {}
};

struct GdiDC {
  bool window = false;
  std::function<GdiWindowTarget()> target;
  GdiBitmap* bitmap = nullptr;
  GdiBrush* brush = nullptr;
  COLORREF bk = clWhite;
  COLORREF text = clBlack;
  int stretchMode = BLACKONWHITE;
  int mapMode = MM_TEXT;
  // A memory context's ratio until a bitmap of its own is selected: that of
  // the context it was made compatible with.
  double ratio = 1;
  bool mono() const { return !window && bitmap && bitmap->mono; }
};
