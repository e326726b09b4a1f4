#include "platform/qt/Font.h"

#include <QFont>
#include <cmath>

void TFont::SetName(std::string name) {
  if (name == name_) return;
  name_ = std::move(name);
  Changed();
}

void TFont::SetHeight(int pixels) {
  if (pixels < 0) pixels = -pixels;  // a negative height also means character height
  if (pixels == height_) return;
  height_ = pixels;
  Changed();
}

int TFont::Size() const {
  return MulDiv(height_, 72, 96);
}

void TFont::SetSize(int points) {
  SetHeight(MulDiv(points, 96, 72));
}

void TFont::SetColor(TColor color) {
  if (color == color_) return;
  color_ = color;
  Changed();
}

void TFont::SetStyle(TFontStyles style) {
  if (style == style_) return;
  style_ = style;
  Changed();
}

void TFont::Assign(const TFont& other) {
  name_ = other.name_;
  height_ = other.height_;
  color_ = other.color_;
  style_ = other.style_;
  Changed();
}

std::string InstalledFamily(const std::string& name) {
  // The window descriptions name Windows typefaces. Liberation Sans has
  // Arial's metrics; MS Sans Serif was a narrow bitmap sans, and Liberation
  // Sans at the same pixel height comes closest among the installed fonts.
  if (name == "Arial" || name == "MS Sans Serif" || name == "Microsoft Sans Serif" ||
      name == "Tahoma" || name.empty())
    return "Liberation Sans";
  if (name == "Times New Roman") return "Liberation Serif";
  if (name == "Courier New") return "Liberation Mono";
  return name;
}

QFont ToQFont(const TFont& font) {
  QFont f(QString::fromStdString(InstalledFamily(font.Name())));
  f.setPixelSize(font.Height() > 0 ? font.Height() : 11);
  f.setBold((font.Style() & fsBold) != 0);
  f.setItalic((font.Style() & fsItalic) != 0);
  f.setUnderline((font.Style() & fsUnderline) != 0);
  f.setStrikeOut((font.Style() & fsStrikeOut) != 0);
  f.setKerning(false);
  return f;
}
