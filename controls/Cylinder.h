// TCylinder: a gauge drawn as an upright cylinder seen slightly from above,
// filled to the level of Progress between Min and Max, with the value as a
// percentage in the middle.
//
// What the rest of the program may rely on: every setter of Min, Max,
// Progress, Font, ShowPercentage and ColorScheme redraws at once (nothing is
// drawn while the gauge has no parent); the eight colour setters only store.
// Progress is never clamped. Max == Min draws no filled part and "0%".
#pragma once

#include <cstdint>
#include <string>

#include "platform/qt/Controls.h"
#include "platform/qt/Font.h"

enum TRBColorScheme : uint8_t {
  rcPurpleBlue = 0,
  rcAcid = 1,
  rcLightGreen = 2,
  rcLightBlue = 3,
  rcTestTube = 4,
  rcCustom = 5
};

class TCylinder : public TGraphicControl {
 public:
  explicit TCylinder(TComponent* owner);
  ~TCylinder() override;

  TColor FilledTopColor() const { return filledTopColor_; }
  void SetFilledTopColor(TColor c) { filledTopColor_ = c; }
  TColor EmptyTopColor() const { return emptyTopColor_; }
  void SetEmptyTopColor(TColor c) { emptyTopColor_ = c; }
  TColor EmptySideColor1() const { return emptySideColor1_; }
  void SetEmptySideColor1(TColor c) { emptySideColor1_ = c; }
  TColor EmptySideColor2() const { return emptySideColor2_; }
  void SetEmptySideColor2(TColor c) { emptySideColor2_ = c; }
  TColor FilledSideColor1() const { return filledSideColor1_; }
  void SetFilledSideColor1(TColor c) { filledSideColor1_ = c; }
  TColor FilledSideColor2() const { return filledSideColor2_; }
  void SetFilledSideColor2(TColor c) { filledSideColor2_ = c; }
  TColor EmptyBottomcolor() const { return emptyBottomcolor_; }
  void SetEmptyBottomcolor(TColor c) { emptyBottomcolor_ = c; }
  TColor FilledBottomColor() const { return filledBottomColor_; }
  void SetFilledBottomColor(TColor c) { filledBottomColor_ = c; }

  int32_t Min() const { return min_; }
  void SetMin(int32_t value);
  int32_t Max() const { return max_; }
  void SetMax(int32_t value);
  int32_t Progress() const { return progress_; }
  void SetProgress(int32_t value);
  // Screen readers read the progress between Min and Max.
  bool AccessibleRange(double* value, double* minimum, double* maximum) const override;
  TFont* Font() { return &font_; }
  void SetFont(const TFont& font);
  bool ShowPercentage() const { return showPercentage_; }
  void SetShowPercentage(bool value);
  TRBColorScheme ColorScheme() const { return colorScheme_; }
  void SetColorScheme(TRBColorScheme value);

  // The text the gauge prints for the current values, e.g. "37%".
  std::string PercentText() const;

  void Paint() override;
  void Redraw();
  // Stores value and, for a colour set, its eight colours and font colour.
  void ApplyColorScheme(TRBColorScheme value);
  static void FillGradient(TCanvas& surface, TColor color1, TColor color2, const TRect& rect);

 private:
  TColor filledTopColor_ = 0;
  TColor emptyTopColor_ = 0;
  TColor emptySideColor1_ = 0;
  TColor emptySideColor2_ = 0;
  TColor filledSideColor1_ = 0;
  TColor filledSideColor2_ = 0;
  TColor emptyBottomcolor_ = 0;
  TColor filledBottomColor_ = 0;
  int32_t min_ = 0;
  int32_t max_ = 100;
  int32_t progress_ = 0;
  TFont font_;
  bool showPercentage_ = true;
  TRBColorScheme colorScheme_ = rcPurpleBlue;
};
