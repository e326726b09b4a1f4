#include "controls/orvexpack.h"

#include <memory>

#include "platform/qt/GdiScope.h"

TOrvexButton::TOrvexButton(TComponent* owner) : TGraphicControl(owner) {
  SetControlStyle(ControlStyle() | csOpaque);
  SetBounds(Left(), Top(), 50, 50);
  upImage_ = new TBitmap;
  downImage_ = new TBitmap;
  mouseOverImage_ = new TBitmap;
  disabledImage_ = new TBitmap;
  stretch_ = false;
  transparentColor_ = 0xFFFFFF;
  transparent_ = false;
}

TOrvexButton::~TOrvexButton() {
  delete upImage_;
  delete downImage_;
  delete mouseOverImage_;
  delete disabledImage_;
}

void TOrvexButton::SetStretch(bool value) {
  if (value == stretch_) return;
  stretch_ = value;
  Paint();
}

void TOrvexButton::SetUpImage(const TBitmap& value) {
  upImage_->Assign(value);
  FillMissingImages();
  Paint();
}

void TOrvexButton::SetDownImage(const TBitmap& value) {
  downImage_->Assign(value);
  Paint();
}

void TOrvexButton::SetMouseOverImage(const TBitmap& value) {
  mouseOverImage_->Assign(value);
  Paint();
}

void TOrvexButton::SetDisabledImage(const TBitmap& value) {
  disabledImage_->Assign(value);
  Paint();
}

void TOrvexButton::SetTransparentColor(TColor value) {
  if (value == transparentColor_) return;
  transparentColor_ = value;
  Paint();
}

void TOrvexButton::SetTransparent(bool value) {
  if (value == transparent_) return;
  transparent_ = value;
  if (value)
    SetControlStyle(ControlStyle() & ~csOpaque);
  else
    SetControlStyle(ControlStyle() | csOpaque);
  Paint();
}

void TOrvexButton::SetLook(TOrvexLook value) {
  if (value == look_) return;
  look_ = value;
  Paint();
}

void TOrvexButton::FillMissingImages() {
  if (upImage_->Empty()) return;
  for (TBitmap* image : {downImage_, mouseOverImage_, disabledImage_})
    if (image->Empty()) image->Assign(*upImage_);
}

void TOrvexButton::Paint() {
  // Drawing needs the parent's surface (and its colour); a button not yet
  // placed has nothing to draw on.
  if (!Parent()) return;
  if (downImage_->Empty() || mouseOverImage_->Empty()) FillMissingImages();
  const int W = Width(), H = Height();
  // Freed on every path, a failing step included.
  // At the density of the parent's surface, so a dense picture keeps its
  // detail.
  auto work = std::make_unique<TBitmap>(W, H, Canvas()->PixelRatio());
  const TRect R = Rect(0, 0, W, H);

  TBitmap* picture = disabledImage_;
  if (Enabled()) {
    switch (look_) {
      case lkUp:
        picture = upImage_;
        break;
      case lkDown:
        picture = downImage_;
        break;
      case lkMouseOver:
        picture = mouseOverImage_;
        break;
    }
  }

  // A picture denser than the surface (the 2x set on a 1.5x screen) is
  // scaled down smoothly first, its key colour kept out of the blend so the
  // mask made from it stays exact.
  std::unique_ptr<TBitmap> scaled;
  const double ratio = Canvas()->PixelRatio();
  if (!picture->Empty() && picture->PixelRatio() > ratio) {
    TColor key = clNone;
    if (transparent_ && transparentColor_ != clNone)
      key = transparentColor_ == clDefault ? picture->Canvas()->Pixels(0, picture->Height() - 1)
                                           : transparentColor_;
    scaled = std::make_unique<TBitmap>(*picture);
    scaled->ScaleToRatio(ratio, key);
    picture = scaled.get();
  }

  TColor fill = Parent()->Brush()->Color();
  if (transparent_) {
    fill = transparentColor_;
    // With no key colour nothing is left out: the button looks as if
    // opaque. With the default-colour key, the picture's bottom-left pixel
    // is the key both when the picture is drawn and when the result is, so
    // the fill takes that colour to stay see-through.
    if (transparentColor_ == clNone) {
      fill = Parent()->Brush()->Color();
    } else if (transparentColor_ == clDefault) {
      fill = picture->Empty() ? clWhite : picture->Canvas()->Pixels(0, picture->Height() - 1);
    }
  }
  TCanvas& wc = *work->Canvas();
  wc.Brush()->SetColor(fill);
  wc.FillRect(R);

  // An empty picture leaves the fill alone.
  if (!picture->Empty()) {
    if (!transparent_ && !stretch_) {
      BitBlt(wc.Handle(), 0, 0, W, H, picture->Canvas()->Handle(), 0, 0, SRCCOPY);
    } else if (!transparent_ && stretch_) {
      wc.StretchDraw(R, *picture);
    } else if (transparent_ && !stretch_) {
      DrawMaskedBitmapAt(&wc, 0, 0, picture, transparentColor_);
    } else {
      DrawMaskedBitmapRect(&wc, 0, 0, W, H, Rect(0, 0, picture->Width(), picture->Height()),
                           picture, transparentColor_);
    }
  }

  // The keyboard's focus: a dotted line inside the face, as push buttons
  // mark it, in black so that the key colour never swallows it.
  if (Focused() && W > 8 && H > 8) {
    for (int x = 3; x < W - 3; x += 2) {
      wc.SetPixels(x, 3, clBlack);
      wc.SetPixels(x, H - 4, clBlack);
    }
    for (int y = 3; y < H - 3; y += 2) {
      wc.SetPixels(3, y, clBlack);
      wc.SetPixels(W - 4, y, clBlack);
    }
  }

  if (!transparent_)
    BitBlt(Canvas()->Handle(), 0, 0, W, H, wc.Handle(), 0, 0, SRCCOPY);
  else
    DrawMaskedBitmapAt(Canvas(), 0, 0, work.get(), transparentColor_);
}

void TOrvexButton::NotifySiblings(uint32_t msg, int32_t lparam) {
  if (!Parent()) return;
  TMessage m{msg, reinterpret_cast<intptr_t>(this), lparam, 0};
  TWinControl* parent = Parent();
  for (int i = 0; i < parent->ControlCount(); ++i) {
    parent->Controls(i)->WndProc(m);
    if (m.Result != 0) break;
  }
}

void TOrvexButton::CMMouseEnter(TMessage& message) {
  TGraphicControl::CMMouseEnter(message);
  mouseInside_ = true;
  SetLook(mousePressed_ ? lkDown : lkMouseOver);
  NotifySiblings(OBN_MOUSEENTER, 0);
  if (onMouseEnter_) onMouseEnter_(this);
}

void TOrvexButton::CMMouseLeave(TMessage& message) {
  TGraphicControl::CMMouseLeave(message);
  mouseInside_ = false;
  SetLook(mousePressed_ ? lkDown : lkUp);
  NotifySiblings(OBN_MOUSELEAVE, 0);
  if (onMouseLeave_) onMouseLeave_(this);
}

void TOrvexButton::WMLButtonDown(TMessage& message) {
  TGraphicControl::WMLButtonDown(message);
  if (!Enabled()) return;
  mousePressed_ = true;
  SetLook(lkDown);
  NotifySiblings(OBN_BUTTONDOWN, 0);
}

void TOrvexButton::WMLButtonUp(TMessage& message) {
  TGraphicControl::WMLButtonUp(message);
  if (!Enabled()) return;
  mousePressed_ = false;
  SetLook(mouseInside_ ? lkMouseOver : lkUp);
  NotifySiblings(OBN_BUTTONUP, 0);
}

void TOrvexButton::CMEnabledChanged(TMessage& message) {
  TGraphicControl::CMEnabledChanged(message);
  NotifySiblings(OBN_ENABLEDCHANGED, Enabled() ? 1 : 0);
}

void DrawMaskedBitmapAt(TCanvas* canvas, int x, int y, TBitmap* bitmap, TColor key) {
  DrawMaskedBitmap(canvas, bitmap, key, x, y, bitmap->Width(), bitmap->Height(), 0, 0,
                   bitmap->Width(), bitmap->Height());
}

void DrawMaskedBitmapRect(TCanvas* canvas, int x, int y, int w, int h, const TRect& source,
                          TBitmap* bitmap, TColor key) {
  DrawMaskedBitmap(canvas, bitmap, key, x, y, w, h, source.Left, source.Top,
                   source.Right - source.Left, source.Bottom - source.Top);
}

void DrawMaskedBitmap(TCanvas* canvas, TBitmap* bitmap, TColor key, int dstX, int dstY, int dstW,
                      int dstH, int srcX, int srcY, int srcW, int srcH) {
  if (!canvas || !bitmap || bitmap->Empty()) return;
  if (dstW <= 0) dstW = bitmap->Width();
  if (dstH <= 0) dstH = bitmap->Height();
  if (srcW <= 0 || srcH <= 0) {
    srcX = 0;
    srcY = 0;
    srcW = bitmap->Width();
    srcH = bitmap->Height();
  }
  HDC dst = canvas->Handle();
  if (!bitmap->Monochrome()) SetStretchBltMode(dst, COLORONCOLOR);
  // Reading the bitmap must not mark it changed; the handler comes back on
  // every path.
  TCanvas* own = bitmap->Canvas();
  struct Restore {
    TCanvas* canvas;
    std::function<void()> handler;
    ~Restore() { canvas->SetOnChanging(std::move(handler)); }
  } restore{own, own->OnChanging()};
  own->SetOnChanging(nullptr);

  if (key == clNone) {
    StretchBlt(dst, dstX, dstY, dstW, dstH, own->Handle(), srcX, srcY, srcW, srcH,
               canvas->CopyMode());
    return;
  }
  if (key == clDefault) key = own->Pixels(0, bitmap->Height() - 1);
  const COLORREF rgbKey = bitmap->Monochrome() ? 0xFFFFFF : ColorToRGB(key);
  MaskedStretchBlt(dst, dstX, dstY, dstW, dstH, own->Handle(), srcX, srcY, srcW, srcH,
                   bitmap->Palette(), rgbKey);
}

void MaskedStretchBlt(HDC dst, int dstX, int dstY, int dstW, int dstH, HDC src, int srcX, int srcY,
                      int srcW, int srcH, HPALETTE palette, COLORREF key) {
  // The copy and the masks are made on the picture's own pixels (its
  // density), so the only resampling is the final stretch onto the
  // destination. The scopes let go of every context, bitmap, selection and
  // palette at the end, selections first.
  ScopedDC copyDC(CreateCompatibleDC(src));
  ScopedDC maskDC(CreateCompatibleDC(src));
  ScopedDC invMaskDC(CreateCompatibleDC(src));
  ScopedDC compDC(CreateCompatibleDC(dst));
  // Monochrome, like the new contexts, and as fine as the picture.
  ScopedGdiObject<HBITMAP> invMaskBmp(CreateCompatibleBitmap(invMaskDC.Get(), srcW, srcH));
  ScopedGdiObject<HBITMAP> maskBmp(CreateCompatibleBitmap(maskDC.Get(), srcW, srcH));
  ScopedGdiObject<HBITMAP> compBmp(CreateCompatibleBitmap(dst, dstW, dstH));
  ScopedGdiObject<HBITMAP> copyBmp(CreateCompatibleBitmap(src, srcW, srcH));
  ScopedSelectObject invMaskSelected(invMaskDC.Get(), invMaskBmp.Get());
  ScopedSelectObject maskSelected(maskDC.Get(), maskBmp.Get());
  ScopedSelectObject compSelected(compDC.Get(), compBmp.Get());
  ScopedSelectObject copySelected(copyDC.Get(), copyBmp.Get());
  ScopedSelectPalette dstPalette(dst, palette, true);
  ScopedSelectPalette copyPalette(copyDC.Get(), palette, false);
  ScopedSelectPalette maskPalette(maskDC.Get(), palette, false);
  ScopedSelectPalette compPalette(compDC.Get(), palette, true);

  SetMapMode(src, GetMapMode(dst));
  SetMapMode(copyDC.Get(), GetMapMode(dst));

  BitBlt(copyDC.Get(), 0, 0, srcW, srcH, src, srcX, srcY, SRCCOPY);
  // Colour to monochrome: the key colour becomes white in the mask.
  const COLORREF oldBk = SetBkColor(copyDC.Get(), ToPaletteRGB(key));
  BitBlt(maskDC.Get(), 0, 0, srcW, srcH, copyDC.Get(), 0, 0, SRCCOPY);
  SetBkColor(copyDC.Get(), oldBk);
  BitBlt(invMaskDC.Get(), 0, 0, srcW, srcH, maskDC.Get(), 0, 0, NOTSRCCOPY);
  // Black out the destination where the picture is opaque, black out the
  // picture where it is transparent, and or the two together.
  BitBlt(compDC.Get(), 0, 0, dstW, dstH, dst, dstX, dstY, SRCCOPY);
  StretchBlt(compDC.Get(), 0, 0, dstW, dstH, maskDC.Get(), 0, 0, srcW, srcH, SRCAND);
  BitBlt(copyDC.Get(), 0, 0, srcW, srcH, invMaskDC.Get(), 0, 0, SRCAND);
  StretchBlt(compDC.Get(), 0, 0, dstW, dstH, copyDC.Get(), 0, 0, srcW, srcH, SRCPAINT);
  BitBlt(dst, dstX, dstY, dstW, dstH, compDC.Get(), 0, 0, SRCCOPY);
}

COLORREF ToPaletteRGB(TColor color) {
  return ColorToRGB(color) | 0x02000000;
}
