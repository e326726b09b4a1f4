// The lane types the stop finders are written over (optimizer/StopFinders.h):
// a block of bytes looked at together, with the few operations the finders
// need. Lanes1 is one byte, what every processor has and what the wider
// scans finish with; Lanes16 is SSE2. The 32-lane type lives only in
// StopFindersAvx2.cpp, the one unit compiled for AVX2.
//
// Data blocks hold bytes; compare results hold 0xFF in each lane that
// matched and 0 elsewhere, and Mask() gives one bit per lane, lowest lane
// first.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

struct Lanes1 {
  static constexpr size_t kWidth = 1;
  uint8_t v;

  static Lanes1 Load(const char* p) { return {static_cast<uint8_t>(*p)}; }
  static Lanes1 Splat(char c) { return {static_cast<uint8_t>(c)}; }
  static Lanes1 None() { return {0}; }
  Lanes1 Eq(Lanes1 b) const { return {static_cast<uint8_t>(v == b.v ? 0xFF : 0)}; }
  Lanes1 Eq(char c) const { return Eq(Splat(c)); }
  // ASCII letters to lower case (other bytes change too; compare the result
  // with lower-case letters only).
  Lanes1 Folded() const { return {static_cast<uint8_t>(v | 0x20)}; }
  Lanes1 operator|(Lanes1 b) const { return {static_cast<uint8_t>(v | b.v)}; }
  Lanes1 operator&(Lanes1 b) const { return {static_cast<uint8_t>(v & b.v)}; }
  uint32_t Mask() const { return v >> 7; }
};

#if defined(__SSE2__)
struct Lanes16 {
  static constexpr size_t kWidth = 16;
  __m128i v;

  static Lanes16 Load(const char* p) {
    return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))};
  }
  static Lanes16 Splat(char c) { return {_mm_set1_epi8(c)}; }
  static Lanes16 None() { return {_mm_setzero_si128()}; }
  Lanes16 Eq(Lanes16 b) const { return {_mm_cmpeq_epi8(v, b.v)}; }
  Lanes16 Eq(char c) const { return Eq(Splat(c)); }
  Lanes16 Folded() const { return {_mm_or_si128(v, _mm_set1_epi8(0x20))}; }
  Lanes16 operator|(Lanes16 b) const { return {_mm_or_si128(v, b.v)}; }
  Lanes16 operator&(Lanes16 b) const { return {_mm_and_si128(v, b.v)}; }
  uint32_t Mask() const { return static_cast<uint32_t>(_mm_movemask_epi8(v)); }
};
#endif
