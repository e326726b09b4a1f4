// The bridge between the device-context level and Qt, for the rest of
// platform/ (TCanvas, TBitmap, the control hosts) and for tests. Controls
// and the application use TCanvas and TBitmap instead.
//
// What may be relied on: a bitmap handle owns one QImage (Format_RGB32)
// holding its device pixels, with the bitmap's pixel ratio as the image's
// devicePixelRatio; a window context finds its target afresh at every call,
// so it never goes stale when the host's surface is reallocated, changes
// ratio or the control moves.
#pragma once

#include <QImage>
#include <QRect>
#include <functional>

#include "platform/qt/Gdi.h"

// The image of a bitmap handle (never null for a live handle).
QImage& GdiBitmapImage(HBITMAP bitmap);
bool GdiBitmapIsMonochrome(HBITMAP bitmap);
// The bitmap's logical size; its image is null while either side is 0.
QSize GdiBitmapSize(HBITMAP bitmap);
double GdiBitmapRatio(HBITMAP bitmap);
// Replaces the picture (converted to RGB32, colour), the size and the
// ratio (the image's devicePixelRatio; the logical size is the image's
// size divided by it).
void SetGdiBitmapImage(HBITMAP bitmap, const QImage& image);
// Gives the bitmap a new ratio: same logical size, a new (black) picture.
void SetGdiBitmapRatio(HBITMAP bitmap, double ratio);
// Makes dst an independent copy of src: picture, size, monochrome flag.
void CopyGdiBitmap(HBITMAP dst, HBITMAP src);
// A colour bitmap handle holding a copy of image (converted to RGB32).
HBITMAP CreateBitmapFromImage(const QImage& image);
// Resizes a bitmap, keeping the overlapping top-left part; new pixels white.
void ResizeGdiBitmap(HBITMAP bitmap, int width, int height);
void SetGdiBitmapMonochrome(HBITMAP bitmap, bool monochrome);

// Where a window context draws at the moment of a call.
struct GdiWindowTarget {
  QImage* image = nullptr;  // null: draw nothing
  QPoint origin;            // logical image position of the context's (0, 0)
  QRect clip;               // in device pixels of the image
  double ratio = 1;         // device pixels per logical pixel
  // Told which logical rectangle of the image a call wrote, so the host can
  // show it.
  std::function<void(const QRect&)> written;
};
HDC CreateWindowDC(std::function<GdiWindowTarget()> target);

// The image, origin, clip and ratio a context draws to now (memory or
// window), for drawing with QPainter; call GdiNotifyWritten after writing.
GdiWindowTarget GdiTargetOf(HDC dc);
// imageRect in device pixels of the image.
void GdiNotifyWritten(HDC dc, const QRect& imageRect);

// Where logical coordinate v of an image starts in device pixels (rounded
// to the nearest: neighbouring boxes tile at any ratio); a logical
// rectangle's device box; the logical rectangle covering device pixels.
int GdiToDevice(int v, double ratio);
QRect GdiToDevice(const QRect& logical, double ratio);
QRect GdiToLogical(const QRect& device, double ratio);
