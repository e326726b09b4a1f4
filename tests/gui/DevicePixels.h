// Reading a retained surface that holds device pixels (a 2x screen gives
// each logical pixel a 2 x 2 block) against expectations in logical pixels.
// At ratio 1 a block is the pixel itself, so the same checks run unchanged.
#pragma once

#include <QImage>
#include <cmath>

#include "platform/Types.h"
#include "platform/qt/GdiImage.h"

// What a block holding more than one colour reads as: an edge drawn finer
// than one logical pixel. No drawn colour has the high byte set.
constexpr TColor kMixedBlock = static_cast<TColor>(0x7F000000);

inline TColor ColourOf(QRgb p) {
  return RGB(qRed(p), qGreen(p), qBlue(p));
}

// The device pixels of logical pixel (x, y) of the image.
inline QRect DeviceBlock(const QImage& image, int x, int y) {
  return GdiToDevice(QRect(x, y, 1, 1), image.devicePixelRatio());
}

// The block's colour when the whole block has it, otherwise kMixedBlock.
inline TColor BlockColour(const QImage& image, int x, int y) {
  const QRect b = DeviceBlock(image, x, y);
  const QRgb first = image.pixel(b.topLeft());
  for (int iy = b.top(); iy <= b.bottom(); ++iy)
    for (int ix = b.left(); ix <= b.right(); ++ix)
      if ((image.pixel(ix, iy) & 0xFFFFFF) != (first & 0xFFFFFF)) return kMixedBlock;
  return ColourOf(first);
}

// Whether any device pixel of the block has colour c.
inline bool BlockShows(const QImage& image, int x, int y, TColor c) {
  const QRect b = DeviceBlock(image, x, y);
  for (int iy = b.top(); iy <= b.bottom(); ++iy)
    for (int ix = b.left(); ix <= b.right(); ++ix)
      if (ColourOf(image.pixel(ix, iy)) == c) return true;
  return false;
}
