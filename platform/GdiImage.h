// The bridge between the device-context level and Qt, for the rest of
// platform/ (TCanvas, TBitmap, the control hosts) and for tests. Controls
// and the application use TCanvas and TBitmap instead.
//
// What may be relied on: a bitmap handle owns one QImage (Format_RGB32);
// a window context finds its target afresh at every call, so it never goes
// stale when the host's surface is reallocated or the control moves.
#pragma once

#include <QImage>
#include <QRect>
#include <functional>

#include "platform/Gdi.h"

// The image of a bitmap handle (never null for a live handle).
QImage& GdiBitmapImage(HBITMAP bitmap);
bool GdiBitmapIsMonochrome(HBITMAP bitmap);
// The bitmap's size; its image is null while either side is 0.
QSize GdiBitmapSize(HBITMAP bitmap);
// Replaces the picture (converted to RGB32, colour) and the size.
void SetGdiBitmapImage(HBITMAP bitmap, const QImage& image);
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
  QPoint origin;            // image position of the context's (0, 0)
  QRect clip;               // in image coordinates
  // Told which image rectangle a call wrote, so the host can show it.
  std::function<void(const QRect&)> written;
};
HDC CreateWindowDC(std::function<GdiWindowTarget()> target);

// The image, origin and clip a context draws to now (memory or window),
// for drawing with QPainter; call GdiNotifyWritten after writing.
GdiWindowTarget GdiTargetOf(HDC dc);
void GdiNotifyWritten(HDC dc, const QRect& imageRect);
