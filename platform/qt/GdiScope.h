// Device contexts, GDI objects and selections held by a scope: each one
// lets go of what it holds when the scope ends, on every path (an early
// return or a failure included), so no drawing routine frees handles by
// hand.
//
//   ScopedDC dc(CreateCompatibleDC(other));                            // DeleteDC
//   ScopedGdiObject<HBITMAP> bitmap(CreateCompatibleBitmap(other, w, h));  // DeleteObject
//   ScopedSelectObject selected(dc.Get(), bitmap.Get());  // the previous one goes back
//
// Declare them in that order: context, object, selection. They end in the
// reverse order, so a selection is undone before its object is deleted (a
// selected object refuses to be) and the object before its context.
#pragma once

#include "platform/qt/Gdi.h"

// Owns a device context made by CreateCompatibleDC or CreateWindowDC.
class ScopedDC {
 public:
  explicit ScopedDC(HDC dc) : dc_(dc) {}
  ~ScopedDC() {
    if (dc_) DeleteDC(dc_);
  }
  ScopedDC(const ScopedDC&) = delete;
  ScopedDC& operator=(const ScopedDC&) = delete;

  HDC Get() const { return dc_; }

 private:
  HDC dc_;
};

// Owns a bitmap, brush or palette.
template <class Handle>
class ScopedGdiObject {
 public:
  explicit ScopedGdiObject(Handle object) : object_(object) {}
  ~ScopedGdiObject() {
    if (object_) DeleteObject(object_);
  }
  ScopedGdiObject(const ScopedGdiObject&) = delete;
  ScopedGdiObject& operator=(const ScopedGdiObject&) = delete;

  Handle Get() const { return object_; }

 private:
  Handle object_;
};

// Selects an object (a bitmap or a brush) into a context and puts back the
// one it replaced.
class ScopedSelectObject {
 public:
  template <class Handle>
  ScopedSelectObject(HDC dc, Handle object) : dc_(dc), previous_(SelectObject(dc, object)) {}
  ~ScopedSelectObject() {
    if (previous_) SelectObject(dc_, previous_);
  }
  ScopedSelectObject(const ScopedSelectObject&) = delete;
  ScopedSelectObject& operator=(const ScopedSelectObject&) = delete;

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

// Selects and realizes a palette (none: does nothing) and selects the
// previous one back, in the same foreground or background mode.
class ScopedSelectPalette {
 public:
  ScopedSelectPalette(HDC dc, HPALETTE palette, bool forceBackground)
      : dc_(dc), palette_(palette), forceBackground_(forceBackground) {
    if (!palette_) return;
    previous_ = SelectPalette(dc_, palette_, forceBackground_);
    RealizePalette(dc_);
  }
  ~ScopedSelectPalette() {
    if (palette_) SelectPalette(dc_, previous_, forceBackground_);
  }
  ScopedSelectPalette(const ScopedSelectPalette&) = delete;
  ScopedSelectPalette& operator=(const ScopedSelectPalette&) = delete;

 private:
  HDC dc_;
  HPALETTE palette_;
  bool forceBackground_;
  HPALETTE previous_ = nullptr;
};
