// The pictures behind bitmap handles, and the one rounding between logical
// and device pixels that every surface uses (platform/qt/GdiImage.h).
#include "platform/qt/GdiImage.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "platform/qt/GdiObjects.h"

namespace {

// Rounds each side up so the device picture covers the whole logical size; the 1e-9 stops a
// product that floating point puts a hair above a whole number from gaining a pixel. Example: 3 x
// 1.25 = 3.75 gives 4.
QSize DeviceSize(QSize logical, double ratio) {
  if (ratio == 1) return logical;
  return QSize(static_cast<int>(std::ceil(logical.width() * ratio - 1e-9)),
               static_cast<int>(std::ceil(logical.height() * ratio - 1e-9)));
}

}  // namespace

QImage& GdiBitmapImage(HBITMAP bitmap) {
  return bitmap->image;
}
bool GdiBitmapIsMonochrome(HBITMAP bitmap) {
  return bitmap && bitmap->mono;
}
QSize GdiBitmapSize(HBITMAP bitmap) {
  return bitmap->size;
}
double GdiBitmapRatio(HBITMAP bitmap) {
  return bitmap->ratio;
}

// The logical size is the device size divided by the ratio and rounded: a 30 x 20 image at ratio 2
// gives 15 x 10. A ratio of 0 or less counts as 1. The monochrome flag is cleared, so
// TBitmap::Assign sets it again afterwards for mono images.
void SetGdiBitmapImage(HBITMAP bitmap, const QImage& image) {
  bitmap->image = image.convertToFormat(QImage::Format_RGB32);
  bitmap->ratio = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1;
  bitmap->image.setDevicePixelRatio(bitmap->ratio);
  bitmap->size = bitmap->ratio == 1 ? image.size()
                                    : QSize(qRound(image.width() / bitmap->ratio),
                                            qRound(image.height() / bitmap->ratio));
  bitmap->mono = false;
}

// The old picture is dropped, not rescaled; only the logical size survives.
void SetGdiBitmapRatio(HBITMAP bitmap, double ratio) {
  if (ratio <= 0) ratio = 1;
  if (ratio == bitmap->ratio) return;
  bitmap->ratio = ratio;
  QImage next(DeviceSize(bitmap->size, ratio), QImage::Format_RGB32);
  // A zero-sized QImage is null, so only a real one is filled and given the ratio.
  if (!next.isNull()) {
    next.fill(0xFF000000);
    next.setDevicePixelRatio(ratio);
  }
  bitmap->image = std::move(next);
}

void CopyGdiBitmap(HBITMAP dst, HBITMAP src) {
  if (dst == src) return;
  dst->image = src->image.copy();
  dst->size = src->size;
  dst->ratio = src->ratio;
  dst->mono = src->mono;
}

HBITMAP CreateBitmapFromImage(const QImage& image) {
  HBITMAP b = CreateBitmap(0, 0, 1, 32, nullptr);
  SetGdiBitmapImage(b, image);
  return b;
}

// Negative sides clamp to 0. Both images carry the bitmap's ratio, so QPainter copies the old
// device pixels one to one over the white fill.
void ResizeGdiBitmap(HBITMAP bitmap, int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (bitmap->size == QSize(width, height)) return;
  bitmap->size = QSize(width, height);
  QImage next(DeviceSize(bitmap->size, bitmap->ratio), QImage::Format_RGB32);
  if (!next.isNull()) {
    next.fill(0xFFFFFFFF);
    next.setDevicePixelRatio(bitmap->ratio);
    if (!bitmap->image.isNull()) {
      QPainter p(&next);
      p.drawImage(0, 0, bitmap->image);
    }
  }
  bitmap->image = std::move(next);
}

// Only a colour-to-monochrome change touches pixels; clearing the flag keeps them as they are.
void SetGdiBitmapMonochrome(HBITMAP bitmap, bool monochrome) {
  if (monochrome && !bitmap->mono) {
    // What a copy to monochrome against a white background gives.
    for (int y = 0; y < bitmap->image.height(); ++y) {
      auto* line = reinterpret_cast<uint32_t*>(bitmap->image.scanLine(y));
      for (int x = 0; x < bitmap->image.width(); ++x)
        line[x] = (line[x] & 0xFFFFFF) == 0xFFFFFF ? 0xFFFFFFFF : 0xFF000000;
    }
  }
  bitmap->mono = monochrome;
}

// Rounds halves up. At ratio 1.5, logical 0, 1 and 2 start at device 0, 2 and 3.
int GdiToDevice(int logical, double ratio) {
  if (ratio == 1) return logical;
  return static_cast<int>(std::floor(logical * ratio + 0.5));
}

// Floors the start and ceils the end, so every given device pixel is covered. At ratio 2, device
// columns 3 to 4 give logical x 1, width 2.
QRect GdiToLogical(const QRect& device, double ratio) {
  if (ratio == 1 || device.isEmpty()) return device;
  const int x0 = static_cast<int>(std::floor(device.left() / ratio));
  const int y0 = static_cast<int>(std::floor(device.top() / ratio));
  const int x1 = static_cast<int>(std::ceil((device.right() + 1) / ratio));
  const int y1 = static_cast<int>(std::ceil((device.bottom() + 1) / ratio));
  return QRect(x0, y0, x1 - x0, y1 - y0);
}

// The width is the rounded end minus the rounded start, so neighbours tile: at 1.5, logical [0,1)
// is device [0,2) and [1,2) is [2,3).
QRect GdiToDevice(const QRect& logical, double ratio) {
  if (ratio == 1) return logical;
  const int x0 = GdiToDevice(logical.left(), ratio), y0 = GdiToDevice(logical.top(), ratio);
  return QRect(x0, y0, GdiToDevice(logical.left() + logical.width(), ratio) - x0,
               GdiToDevice(logical.top() + logical.height(), ratio) - y0);
}
