// Message records and the message numbers controls exchange.
//
// What the rest of the program may rely on: a control's WndProc receives a
// TMessage, may set Result, and handlers pass a message on by calling the
// base class's handler. Mouse messages carry the key state (MK_*) in WParam
// and the point, in the receiving control's client coordinates, in LParam
// (PointToLParam / LParamToPoint). WM_NCHITTEST carries a screen point and
// answers HTCLIENT unless a window says otherwise. The numbers are our own
// choice except where a notification number is part of a control's contract
// (WM_USER + n).
#pragma once

#include <cstdint>

#include "platform/Types.h"

struct TMessage {
  uint32_t Msg = 0;
  intptr_t WParam = 0;
  intptr_t LParam = 0;
  intptr_t Result = 0;
};

constexpr uint32_t WM_NCHITTEST = 0x0084;
constexpr uint32_t WM_MOUSEMOVE = 0x0200;
constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t WM_LBUTTONUP = 0x0202;
constexpr uint32_t WM_LBUTTONDBLCLK = 0x0203;
constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr uint32_t WM_RBUTTONUP = 0x0205;
constexpr uint32_t WM_RBUTTONDBLCLK = 0x0206;
constexpr uint32_t WM_MBUTTONDOWN = 0x0207;
constexpr uint32_t WM_MBUTTONUP = 0x0208;
constexpr uint32_t WM_MBUTTONDBLCLK = 0x0209;
constexpr uint32_t WM_USER = 0x0400;

// Messages of the control layer itself.
constexpr uint32_t CM_BASE = 0xB000;
constexpr uint32_t CM_ENABLEDCHANGED = CM_BASE + 3;
constexpr uint32_t CM_VISIBLECHANGED = CM_BASE + 4;
constexpr uint32_t CM_MOUSEENTER = CM_BASE + 19;
constexpr uint32_t CM_MOUSELEAVE = CM_BASE + 20;

// Hit-test answers.
constexpr intptr_t HTNOWHERE = 0;
constexpr intptr_t HTCLIENT = 1;
constexpr intptr_t HTCAPTION = 2;

// Key state in the WParam of mouse messages.
constexpr intptr_t MK_LBUTTON = 0x0001;
constexpr intptr_t MK_RBUTTON = 0x0002;
constexpr intptr_t MK_SHIFT = 0x0004;
constexpr intptr_t MK_CONTROL = 0x0008;
constexpr intptr_t MK_MBUTTON = 0x0010;

// Points travel as two signed 16-bit halves, x low.
constexpr intptr_t PointToLParam(int x, int y) {
  return static_cast<intptr_t>(static_cast<uint32_t>(static_cast<uint16_t>(x)) |
                               (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16));
}
constexpr TPoint LParamToPoint(intptr_t lparam) {
  return TPoint{static_cast<int16_t>(lparam & 0xFFFF),
                static_cast<int16_t>((lparam >> 16) & 0xFFFF)};
}
