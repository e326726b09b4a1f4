// TOrvexButton: a push button drawn entirely from four pictures (up,
// pressed, mouse-over, disabled), optionally with one key colour left out
// and the picture scaled to the button; and the colour-key drawing routines
// it uses, which draw any bitmap onto any canvas.
//
// What the rest of the program may rely on: a new button is 50 x 50, opaque,
// not stretched, key colour white, up look. Look changes and picture writes
// repaint at once; after each handled mouse or enabled change the button
// sends OBN_* (WM_USER + 111..115) to its parent's controls in order,
// stopping at the first that answers non-zero. A button without a parent
// neither paints nor notifies. An empty picture draws nothing over the
// background fill.
#pragma once

#include <cstdint>

#include "platform/qt/Controls.h"
#include "platform/qt/Gdi.h"
#include "platform/qt/Graphics.h"

constexpr uint32_t OBN_ENABLEDCHANGED = WM_USER + 111;
constexpr uint32_t OBN_MOUSEENTER = WM_USER + 112;
constexpr uint32_t OBN_MOUSELEAVE = WM_USER + 113;
constexpr uint32_t OBN_BUTTONDOWN = WM_USER + 114;
constexpr uint32_t OBN_BUTTONUP = WM_USER + 115;

enum TOrvexLook : uint8_t { lkUp = 0, lkDown = 1, lkMouseOver = 2 };

class TOrvexButton : public TGraphicControl {
 public:
  explicit TOrvexButton(TComponent* owner);
  ~TOrvexButton() override;

  bool Stretch() const { return stretch_; }
  void SetStretch(bool value);
  TBitmap* UpImage() { return upImage_; }
  void SetUpImage(const TBitmap& value);
  TBitmap* DownImage() { return downImage_; }
  void SetDownImage(const TBitmap& value);
  TBitmap* MouseOverImage() { return mouseOverImage_; }
  void SetMouseOverImage(const TBitmap& value);
  TBitmap* DisabledImage() { return disabledImage_; }
  void SetDisabledImage(const TBitmap& value);
  TColor TransparentColor() const { return transparentColor_; }
  void SetTransparentColor(TColor value);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool value);
  const TNotifyEvent& OnMouseEnter() const { return onMouseEnter_; }
  void SetOnMouseEnter(TNotifyEvent e) { onMouseEnter_ = std::move(e); }
  const TNotifyEvent& OnMouseLeave() const { return onMouseLeave_; }
  void SetOnMouseLeave(TNotifyEvent e) { onMouseLeave_ = std::move(e); }

  TOrvexLook Look() const { return look_; }
  bool MousePressed() const { return mousePressed_; }
  bool MouseInside() const { return mouseInside_; }

  void Paint() override;
  void SetLook(TOrvexLook value);
  void FillMissingImages();
  void NotifySiblings(uint32_t msg, int32_t lparam);

 protected:
  void WMLButtonDown(TMessage& message) override;
  void WMLButtonUp(TMessage& message) override;
  void CMMouseEnter(TMessage& message) override;
  void CMMouseLeave(TMessage& message) override;
  void CMEnabledChanged(TMessage& message) override;

 private:
  bool mousePressed_ = false;
  bool mouseInside_ = false;
  TBitmap* upImage_;
  TBitmap* downImage_;
  TBitmap* mouseOverImage_;
  TBitmap* disabledImage_;
  bool stretch_ = false;
  bool transparent_ = false;
  TColor transparentColor_ = clWhite;
  TNotifyEvent onMouseEnter_;
  TNotifyEvent onMouseLeave_;
  TOrvexLook look_ = lkUp;
};

void DrawMaskedBitmapAt(TCanvas* canvas, int x, int y, TBitmap* bitmap, TColor key);
void DrawMaskedBitmapRect(TCanvas* canvas, int x, int y, int w, int h, const TRect& source,
                          TBitmap* bitmap, TColor key);
void DrawMaskedBitmap(TCanvas* canvas, TBitmap* bitmap, TColor key, int dstX, int dstY, int dstW,
                      int dstH, int srcX, int srcY, int srcW, int srcH);
void MaskedStretchBlt(HDC dst, int dstX, int dstY, int dstW, int dstH, HDC src, int srcX, int srcY,
                      int srcW, int srcH, HPALETTE palette, COLORREF key);
COLORREF ToPaletteRGB(TColor color);
