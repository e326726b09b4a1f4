// The device-context level under TCanvas: handles to memory contexts,
// bitmaps, brushes and palettes, and block transfers with raster operations,
// emulated on QImage.
//
// What the rest of the program may rely on:
// - Colour bitmaps are 32-bit RGB; monochrome bitmaps (CreateBitmap with
//   1 plane, 1 bit) hold only black (0) and white (1).
// - A new memory context holds a 1 x 1 monochrome bitmap, background white,
//   text black, stretch mode BLACKONWHITE, map mode MM_TEXT. A compatible
//   bitmap is colour unless the context it is made for holds a monochrome one.
// - BitBlt/StretchBlt/PatBlt support SRCCOPY, NOTSRCCOPY, SRCAND, SRCPAINT,
//   SRCINVERT, SRCERASE, MERGEPAINT, PATCOPY, PATINVERT, DSTINVERT, BLACKNESS,
//   WHITENESS, applied bitwise to the 24-bit RGB values.
// - Colour to monochrome: a source pixel equal to the source context's
//   background colour becomes 1 (white), any other 0 (black).
//   Monochrome to colour: 0 takes the destination's text colour, 1 its
//   background colour. Colours compare on their low 24 bits, so the
//   palette-relative flag (0x02000000) is ignored.
// - Stretching samples the nearest source pixel in every stretch mode; the
//   mode is stored and reported but does not blend. Only MM_TEXT exists:
//   other map modes are stored and ignored. There are no palettes on true
//   colour: SelectPalette/RealizePalette accept 0 and do nothing.
// - Window contexts (from a TCanvas on a control) draw onto the host's
//   retained surface, clipped to the control.
// - High-density screens: coordinates are logical pixels everywhere, and
//   every bitmap and surface holds device pixels at its pixel ratio (1 for
//   CreateBitmap; a compatible bitmap takes its context's ratio; a new
//   memory context takes the ratio of the context it is made compatible
//   with until a bitmap is selected, then that bitmap's). A logical box
//   covers the device pixels from the rounded start to the rounded end of
//   each side. Block transfers work per destination device pixel, sampling
//   the nearest source device pixel, so raster operations, masks and
//   colour conversions are exact at any ratio; between equal ratios nothing
//   is resampled.
#pragma once

#include <cstdint>

#include "platform/Types.h"

struct GdiObject;
struct GdiBitmap;
struct GdiBrush;
struct GdiPalette;
struct GdiDC;

using HGDIOBJ = GdiObject*;
using HBITMAP = GdiBitmap*;
using HBRUSH = GdiBrush*;
using HPALETTE = GdiPalette*;
using HDC = GdiDC*;
using COLORREF = TColor;

constexpr uint32_t SRCCOPY = 0x00CC0020;
constexpr uint32_t SRCPAINT = 0x00EE0086;
constexpr uint32_t SRCAND = 0x008800C6;
constexpr uint32_t SRCINVERT = 0x00660046;
constexpr uint32_t SRCERASE = 0x00440328;
constexpr uint32_t NOTSRCCOPY = 0x00330008;
constexpr uint32_t NOTSRCERASE = 0x001100A6;
constexpr uint32_t MERGEPAINT = 0x00BB0226;
constexpr uint32_t PATCOPY = 0x00F00021;
constexpr uint32_t PATINVERT = 0x005A0049;
constexpr uint32_t DSTINVERT = 0x00550009;
constexpr uint32_t BLACKNESS = 0x00000042;
constexpr uint32_t WHITENESS = 0x00FF0062;

constexpr int BLACKONWHITE = 1;
constexpr int WHITEONBLACK = 2;
constexpr int COLORONCOLOR = 3;
constexpr int HALFTONE = 4;

constexpr int MM_TEXT = 1;

constexpr COLORREF CLR_INVALID = static_cast<COLORREF>(0xFFFFFFFF);

HDC CreateCompatibleDC(HDC dc);  // dc may be null (a screen-compatible context)
bool DeleteDC(HDC dc);
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// Device pixels per logical pixel of what the context draws on.
double GetDevicePixelRatio(HDC dc);
// Only 1 plane x 1 bit (monochrome) or 32 bits are made; bits may be null
// (the bitmap starts black).
HBITMAP CreateBitmap(int width, int height, unsigned planes, unsigned bitsPerPixel,
                     const void* bits);
HBRUSH CreateSolidBrush(COLORREF color);
// Selecting a bitmap or a brush returns the previous one of that kind (null
// for anything else); selecting null changes nothing and returns null.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
HGDIOBJ SelectObject(HDC dc, HBITMAP bitmap);
HGDIOBJ SelectObject(HDC dc, HBRUSH brush);
// Deletes bitmaps, brushes and palettes; refuses (false) what is selected.
bool DeleteObject(HGDIOBJ object);
bool DeleteObject(HBITMAP bitmap);
bool DeleteObject(HBRUSH brush);
bool DeleteObject(HPALETTE palette);
HGDIOBJ GetCurrentObjectBitmap(HDC dc);

COLORREF SetBkColor(HDC dc, COLORREF color);  // returns the previous one
COLORREF GetBkColor(HDC dc);
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);
int SetStretchBltMode(HDC dc, int mode);  // returns the previous one
int GetStretchBltMode(HDC dc);
int SetMapMode(HDC dc, int mode);
int GetMapMode(HDC dc);
HPALETTE SelectPalette(HDC dc, HPALETTE palette, bool forceBackground);
unsigned RealizePalette(HDC dc);

bool PatBlt(HDC dc, int x, int y, int width, int height, uint32_t rop);
bool BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY,
            uint32_t rop);
bool StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY,
                int srcWidth, int srcHeight, uint32_t rop);
COLORREF GetPixel(HDC dc, int x, int y);  // CLR_INVALID outside
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);

// How many contexts and objects are alive: tests check that drawing
// routines release what they create.
int GdiLiveHandleCount();
