// Fonts as the forms and controls describe them, and the one place that
// turns a described typeface into an installed one.
//
// What the rest of the program may rely on: a new TFont is "MS Sans Serif"
// with a character height of 11 pixels (8 points at 96 dots per inch),
// colour clWindowText, no style. Height is the character height in pixels
// (what Qt calls the pixel size); Size is in points at 96 dpi. Assign copies
// every attribute. ToQFont maps "Arial" to Liberation Sans (same metrics)
// and "MS Sans Serif" to Liberation Sans too, the closest installed sans;
// any other name goes to Qt as given.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/Types.h"

class QFont;

using TFontStyles = uint32_t;
constexpr TFontStyles fsBold = 1;
constexpr TFontStyles fsItalic = 2;
constexpr TFontStyles fsUnderline = 4;
constexpr TFontStyles fsStrikeOut = 8;

class TFont {
 public:
  TFont() = default;
  TFont(const TFont& other) { Assign(other); }
  TFont& operator=(const TFont& other) {
    Assign(other);
    return *this;
  }

  const std::string& Name() const { return name_; }
  void SetName(std::string name);
  int Height() const { return height_; }
  void SetHeight(int pixels);
  int Size() const;  // points at 96 dpi, rounded
  void SetSize(int points);
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  TFontStyles Style() const { return style_; }
  void SetStyle(TFontStyles style);

  // Copies every attribute (not the change handler); raises OnChange once.
  void Assign(const TFont& other);
  bool operator==(const TFont& other) const {
    return name_ == other.name_ && height_ == other.height_ && color_ == other.color_ &&
           style_ == other.style_;
  }

  // Raised after an attribute changed; owners use it to redraw.
  void SetOnChange(std::function<void()> handler) { onChange_ = std::move(handler); }

 private:
  void Changed() {
    if (onChange_) onChange_();
  }
  std::string name_ = "MS Sans Serif";
  int height_ = 11;
  TColor color_ = clWindowText;
  TFontStyles style_ = 0;
  std::function<void()> onChange_;
};

// The installed family a described typeface name is drawn with.
std::string InstalledFamily(const std::string& name);
// The Qt font for a TFont: mapped family, pixel size = Height, styles.
QFont ToQFont(const TFont& font);
