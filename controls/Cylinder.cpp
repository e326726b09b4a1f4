#include "controls/Cylinder.h"

#include <algorithm>
#include <cmath>

#include "platform/qt/Gdi.h"
#include "platform/qt/GdiScope.h"

namespace {

struct ColorSet {
  TColor filledTop, emptyTop, emptySide1, emptySide2, filledSide1, filledSide2, emptyBottom,
      filledBottom, font;
};

constexpr ColorSet kColorSets[] = {
    // rcPurpleBlue
    {0x00A060A0, 0x00FF8080, 0x00E06868, 0x00FF8080, 0x00823C96, 0x008848C0, 0x00DF8080, 0x007A408C,
     clSilver},
    // rcAcid
    {0x0060A0A0, 0x0080FF80, 0x0068C068, 0x0080DF80, 0x003C8296, 0x004888C0, 0x0080DF80, 0x00407A8C,
     clAqua},
    // rcLightGreen
    {0x00A0A060, 0x00FF8080, 0x00C06868, 0x00DF8080, 0x0082963C, 0x0088C048, 0x00DF8080, 0x007A8C40,
     clWhite},
    // rcLightBlue
    {0x00E08080, 0x0088C048, 0x0082963C, 0x0088C048, 0x00E06868, 0x00FF8080, 0x0088C048, 0x00E05858,
     clPurple},
    // rcTestTube
    {0x006B67FE, 0x00FFE8BF, 0x00FFD184, 0x00FFF1D9, 0x003737FF, 0x008080FF, 0x00FFEEB5, 0x001A02E8,
     clBlue},
};

void SolidEllipse(TCanvas& c, TColor color, int x1, int y1, int x2, int y2) {
  c.Pen()->SetStyle(psSolid);
  c.Pen()->SetWidth(1);
  c.Pen()->SetColor(color);
  c.Brush()->SetColor(color);
  c.Ellipse(x1, y1, x2, y2);
}

}  // namespace

TCylinder::TCylinder(TComponent* owner) : TGraphicControl(owner) {
  showPercentage_ = true;
  min_ = 0;
  max_ = 100;
  progress_ = 0;
  SetBounds(Left(), Top(), 60, 180);
  SetColor(clSilver);
  font_.SetStyle(0);
  ApplyColorScheme(rcPurpleBlue);
}

TCylinder::~TCylinder() = default;

void TCylinder::SetMin(int32_t value) {
  min_ = value;
  Redraw();
}

void TCylinder::SetMax(int32_t value) {
  max_ = value;
  Redraw();
}

bool TCylinder::AccessibleRange(double* value, double* minimum, double* maximum) const {
  *value = progress_;
  *minimum = min_;
  *maximum = max_;
  return true;
}

void TCylinder::SetProgress(int32_t value) {
  progress_ = value;
  Redraw();
}

void TCylinder::SetFont(const TFont& font) {
  font_.Assign(font);
  Redraw();
}

void TCylinder::SetShowPercentage(bool value) {
  showPercentage_ = value;
  Redraw();
}

void TCylinder::SetColorScheme(TRBColorScheme value) {
  ApplyColorScheme(value);
  Redraw();
}

void TCylinder::ApplyColorScheme(TRBColorScheme value) {
  colorScheme_ = value;
  if (value > rcTestTube) return;
  const ColorSet& s = kColorSets[value];
  filledTopColor_ = s.filledTop;
  emptyTopColor_ = s.emptyTop;
  emptySideColor1_ = s.emptySide1;
  emptySideColor2_ = s.emptySide2;
  filledSideColor1_ = s.filledSide1;
  filledSideColor2_ = s.filledSide2;
  emptyBottomcolor_ = s.emptyBottom;
  filledBottomColor_ = s.filledBottom;
  font_.SetColor(s.font);
}

std::string TCylinder::PercentText() const {
  const int64_t range = static_cast<int64_t>(max_) - min_;
  // Max == Min would divide by zero: the gauge then shows nothing filled
  // and 0%. Progress x 100 is taken in 64 bits so large values cannot wrap.
  if (range == 0) return "0%";
  const long double p =
      std::nearbyint(static_cast<long double>(static_cast<int64_t>(progress_) * 100) / range);
  return std::to_string(static_cast<long long>(p)) + "%";
}

void TCylinder::Paint() {
  Redraw();
}

void TCylinder::Redraw() {
  // A setter may run before the gauge is placed on a window: the value is
  // kept and shows at the first paint.
  if (!Parent()) return;
  const int W = Width(), H = Height();
  if (W <= 0 || H <= 0) return;
  const int E = W / 3;
  const int half = E / 2;
  const int64_t range = static_cast<int64_t>(max_) - min_;
  // Extended precision, rounded to nearest with halves to even.
  long double f = 0;
  if (range != 0) f = std::nearbyint(static_cast<long double>(progress_) / range * (H - E));
  // Beyond a few heights the column is off the control either way; the
  // limit only keeps the coordinates inside int.
  const long double limit = 4.0L * (H + E);
  const int F = static_cast<int>(std::clamp(f, -limit, limit));

  // Drawn at the density of the surface it goes to: on a 2x screen the
  // ellipses and the percentage get the screen's own pixels.
  TBitmap image(W, H, Canvas()->PixelRatio());
  TCanvas& c = *image.Canvas();
  c.Brush()->SetColor(Color());
  c.FillRect(Rect(0, 0, W, H));
  FillGradient(c, emptySideColor1_, emptySideColor2_, Rect(0, half, W, H - half));
  SolidEllipse(c, emptyTopColor_, 0, 0, W, E);
  SolidEllipse(c, emptyBottomcolor_, 0, H - E, W, H);
  if (progress_ > min_ && range != 0) {
    // A negative column (Min < Progress < 0) has no body to draw.
    if (F >= 0)
      FillGradient(c, filledSideColor1_, filledSideColor2_, Rect(2, H - half - F, W - 2, H - half));
    SolidEllipse(c, filledBottomColor_, 2, H - E, W - 2, H - 2);
    SolidEllipse(c, filledTopColor_, 2, H - E - F + 2, W - 2, H - F);
  }
  c.Pen()->SetStyle(psSolid);
  c.Pen()->SetWidth(1);
  c.Pen()->SetColor(emptyTopColor_);
  c.Brush()->SetStyle(bsClear);
  c.Ellipse(0, 0, W, E);
  if (showPercentage_) {
    const std::string text = PercentText();
    // Only colour and style come from Font; face and size stay the default.
    TFont textFont;
    textFont.SetColor(font_.Color());
    textFont.SetStyle(font_.Style());
    c.Font()->Assign(textFont);
    // A text wider than the tube ("100%" on a narrow gauge) is set smaller
    // until it fits between the sides; where it fits, the default stays.
    while (c.TextWidth(text) > W - 2 && c.Font()->Height() > 6)
      c.Font()->SetHeight(c.Font()->Height() - 1);
    c.TextOut((W - c.TextWidth(text)) / 2, (H - c.TextHeight(text)) / 2, text);
  }
  Canvas()->Draw(0, 0, image);
}

void TCylinder::FillGradient(TCanvas& surface, TColor color1, TColor color2, const TRect& rect) {
  const TColor c1 = ColorToRGB(color1), c2 = ColorToRGB(color2);
  const int r1 = GetRValue(c1), g1 = GetGValue(c1), b1 = GetBValue(c1);
  const int r2 = GetRValue(c2), g2 = GetGValue(c2), b2 = GetBValue(c2);
  const int width = rect.Right - rect.Left;
  HDC dc = surface.Handle();
  for (int i = 0; i < 20; ++i) {
    const int x0 = rect.Left + MulDiv(i, width, 20);
    const int x1 = rect.Left + MulDiv(i + 1, width, 20);
    ScopedGdiObject<HBRUSH> brush(CreateSolidBrush(RGB(
        r1 + MulDiv(i, r2 - r1, 19), g1 + MulDiv(i, g2 - g1, 19), b1 + MulDiv(i, b2 - b1, 19))));
    ScopedSelectObject selected(dc, brush.Get());
    PatBlt(dc, x0, rect.Top, x1 - x0, rect.Bottom - rect.Top, PATCOPY);
  }
}
