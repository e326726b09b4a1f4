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

#include "platform/Controls.h"
#include "platform/Font.h"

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

  TColor FilledTopColor() const { return FFilledTopColor; }
  void SetFilledTopColor(TColor c) { FFilledTopColor = c; }
  TColor EmptyTopColor() const { return FEmptyTopColor; }
  void SetEmptyTopColor(TColor c) { FEmptyTopColor = c; }
  TColor EmptySideColor1() const { return FEmptySideColor1; }
  void SetEmptySideColor1(TColor c) { FEmptySideColor1 = c; }
  TColor EmptySideColor2() const { return FEmptySideColor2; }
  void SetEmptySideColor2(TColor c) { FEmptySideColor2 = c; }
  TColor FilledSideColor1() const { return FFilledSideColor1; }
  void SetFilledSideColor1(TColor c) { FFilledSideColor1 = c; }
  TColor FilledSideColor2() const { return FFilledSideColor2; }
  void SetFilledSideColor2(TColor c) { FFilledSideColor2 = c; }
  TColor EmptyBottomcolor() const { return FEmptyBottomcolor; }
  void SetEmptyBottomcolor(TColor c) { FEmptyBottomcolor = c; }
  TColor FilledBottomColor() const { return FFilledBottomColor; }
  void SetFilledBottomColor(TColor c) { FFilledBottomColor = c; }

  int32_t Min() const { return FMin; }
  void SetMin(int32_t value);
  int32_t Max() const { return FMax; }
  void SetMax(int32_t value);
  int32_t Progress() const { return FProgress; }
  void SetProgress(int32_t value);
  TFont* Font() { return &FFont; }
  void SetFont(const TFont& font);
  bool ShowPercentage() const { return FShowPercentage; }
  void SetShowPercentage(bool value);
  TRBColorScheme ColorScheme() const { return FColorScheme; }
  void SetColorScheme(TRBColorScheme value);

  // The text the gauge prints for the current values, e.g. "37%".
  std::string PercentText() const;

  void Paint() override;
  void Redraw();
  // Stores value and, for a colour set, its eight colours and font colour.
  void ApplyColorScheme(TRBColorScheme value);
  static void FillGradient(TCanvas& surface, TColor color1, TColor color2, const TRect& rect);

 private:
  TColor FFilledTopColor = 0;
  TColor FEmptyTopColor = 0;
  TColor FEmptySideColor1 = 0;
  TColor FEmptySideColor2 = 0;
  TColor FFilledSideColor1 = 0;
  TColor FFilledSideColor2 = 0;
  TColor FEmptyBottomcolor = 0;
  TColor FFilledBottomColor = 0;
  int32_t FMin = 0;
  int32_t FMax = 100;
  int32_t FProgress = 0;
  TFont FFont;
  bool FShowPercentage = true;
  TRBColorScheme FColorScheme = rcPurpleBlue;
};
