// The byte-scanning kit the passes share: case-blind matching at a
// position, jumps to the next byte of a small set (or pair of bytes), runs,
// the protected regions' openers and closers, and the stops of one
// sequence-replacement call. The whole-document stop finders themselves,
// written once for every width, are in optimizer/StopFinders.h.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "optimizer/AsciiCase.h"
#include "optimizer/ScanWidth.h"
#include "optimizer/StopFinders.h"

// `pattern` (lower case) at text[p], ASCII case ignored, wholly before
// `length`. REQUIRES: p <= length.
inline bool MatchAt(const char* text, size_t length, size_t p, std::string_view pattern) {
  if (length - p < pattern.size()) return false;
  for (size_t k = 0; k < pattern.size(); ++k)
    if (kAsciiFold[static_cast<unsigned char>(text[p + k])] != static_cast<unsigned char>(pattern[k]))
      return false;
  return true;
}

// Whether a webbot comment ("<!--webbot", either case) starts anywhere.
bool ContainsWebbot(const char* text, size_t length);

// First byte at or after `from` that is `byte`; `length` when there is none.
inline size_t FindByte(const char* text, size_t from, size_t length, char byte) {
  if (from >= length) return length;
  const void* hit = std::memchr(text + from, byte, length - from);
  return hit == nullptr ? length : static_cast<const char*>(hit) - text;
}

// First byte at or after `from` that is '>'; `length` when there is none.
inline size_t FindTagEnd(const char* text, size_t length, size_t from) {
  if (from >= length) return length;
  const void* gt = std::memchr(text + from, '>', length - from);
  return gt == nullptr ? length : static_cast<const char*>(gt) - text;
}

// The set of bytes at which a scan has something to decide; everything
// between two of them is copied through as one block. Sets are small (a
// find's first byte and '<', or the few bytes that matter inside a tag), so
// SSE2 compares sixteen bytes against each member at once.
class ByteSet {
 public:
  void Add(char c) {
    if (member_[static_cast<unsigned char>(c)]) return;
    member_[static_cast<unsigned char>(c)] = true;
    if (count_ < kMaxVector) {
      members_[count_] = c;
#if defined(__SSE2__)
      vectors_[count_] = _mm_set1_epi8(c);
#endif
    }
    ++count_;
  }
  void AddEitherCase(char c) {
    Add(c);
    if (c >= 'a' && c <= 'z') Add(static_cast<char>(c - 32));
  }
  int Count() const {
    return count_;
  }
  // The k-th member added. REQUIRES: k < Count() <= 8.
  char Member(int k) const { return members_[k]; }
  bool Contains(char c) const {
    return member_[static_cast<unsigned char>(c)];
  }

  // The first position at or after `from` holding a member; `length` when
  // there is none.
  size_t Next(const char* text, size_t from, size_t length) const {
    // Stops often come close together: look at the first byte before
    // setting up a wide compare.
    if (from < length && Contains(text[from])) return from;
#if defined(__SSE2__)
    if (Vectorized()) {
      while (length - from >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + from));
        const int mask = _mm_movemask_epi8(Hits(v));
        if (mask != 0) return from + static_cast<size_t>(__builtin_ctz(mask));
        from += 16;
      }
    }
#endif
    while (from < length && !Contains(text[from])) ++from;
    return from;
  }

#if defined(__SSE2__)
  bool Vectorized() const {
    return count_ > 0 && count_ <= kMaxVector;
  }
  // 0xFF in each lane whose byte is a member. REQUIRES: Vectorized().
  __m128i Hits(__m128i v) const {
    __m128i hit = _mm_cmpeq_epi8(v, vectors_[0]);
    for (int k = 1; k < count_; ++k) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, vectors_[k]));
    return hit;
  }
#endif

 private:
  static constexpr int kMaxVector = 8;
  std::array<bool, 256> member_{};
  char members_[kMaxVector] = {};
#if defined(__SSE2__)
  __m128i vectors_[kMaxVector] = {};
#endif
  int count_ = 0;
};

// The first position at or after `from` holding one of `Bytes`; `length`
// when there is none. For the few fixed sets of quote removal, whose scans
// are short (the inside of one tag): inline, with the set in registers.
template <char... Bytes>
inline size_t NextOf(const char* text, size_t from, size_t length) {
  if (from < length && ((text[from] == Bytes) || ...)) return from;
#if defined(__SSE2__)
  while (length - from >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + from));
    __m128i hit = _mm_setzero_si128();
    ((hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(Bytes)))), ...);
    const int mask = _mm_movemask_epi8(hit);
    if (mask != 0) return from + static_cast<size_t>(__builtin_ctz(mask));
    from += 16;
  }
#endif
  while (from < length && !((text[from] == Bytes) || ...)) ++from;
  return from;
}

// Where a scan must stop when nothing can happen at a byte unless the byte
// after it fits too: a byte of `first` followed by a byte of `second`. A
// scan for two spaces then passes over the single spaces between words, and
// one that guards regions passes over every '<' not followed by p, s or t.
// Stopping where nothing happens is harmless; the sets only have to hold
// every pair that can start something.
class BytePairSet {
 public:
  ByteSet first;
  ByteSet second;

  // The first position p >= from with text[p] in `first` and text[p + 1] in
  // `second`; `length` when there is none (the last byte never qualifies).
  size_t Next(const char* text, size_t from, size_t length) const {
    if (length - from >= 2 && first.Contains(text[from]) && second.Contains(text[from + 1]))
      return from;
#if defined(__SSE2__)
    if (first.Vectorized() && second.Vectorized()) {
      while (length - from >= 17) {
        const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + from));
        const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + from + 1));
        const int mask = _mm_movemask_epi8(_mm_and_si128(first.Hits(v0), second.Hits(v1)));
        if (mask != 0) return from + static_cast<size_t>(__builtin_ctz(mask));
        from += 16;
      }
    }
#endif
    for (; from + 1 < length; ++from)
      if (first.Contains(text[from]) && second.Contains(text[from + 1])) return from;
    return length;
  }
};

// A BytePairSet for pattern[k], pattern[k + 1] (letters in either case).
BytePairSet PairOf(std::string_view pattern, size_t k);

// First p >= from where `pattern` (lower case) matches, found by `pair`,
// the PairOf(pattern, k) of a pair of bytes chosen to be rare in mark-up;
// `length` when there is none.
size_t FindByPair(const char* text, size_t from, size_t length, std::string_view pattern, size_t k,
                  const BytePairSet& pair);

// First p >= from where a closer `pattern` ("</" and a letter, then more)
// matches; `length` when there is none. Regions such as <pre> are full of
// other tags, so the look is for "/" and the closer's letter, not for '<'.
size_t FindTagPattern(const char* text, size_t length, size_t from, std::string_view pattern);

// The first byte at or after `from` that is not `byte`; `length` when the
// rest is all `byte`. Long runs (indentation, padding) are passed sixteen
// bytes at a time.
inline size_t SkipRun(const char* text, size_t from, size_t length, char byte) {
#if defined(__SSE2__)
  const __m128i b = _mm_set1_epi8(byte);
  while (length - from >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + from));
    const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(v, b)) ^ 0xFFFF;
    if (mask != 0) return from + static_cast<size_t>(__builtin_ctz(mask));
    from += 16;
  }
#endif
  while (from < length && text[from] == byte) ++from;
  return from;
}

// The closer of the protected region whose opener starts at text[i] ('<'),
// or "" when none starts there. Openers are tried in the pipeline's order.
inline std::string_view RegionCloser(const char* text, size_t length, size_t i, bool preformatted,
                              bool scripts) {
  if (preformatted && MatchAt(text, length, i, "<textarea")) return "</textarea>";
  if (preformatted && MatchAt(text, length, i, "<pre")) return "</pre>";
  if (scripts && MatchAt(text, length, i, "<script")) return "</script>";
  return {};
}

inline bool IsOpenerSecondByte(char c) {
  const unsigned char f = kAsciiFold[static_cast<unsigned char>(c)];
  return f == 'p' || f == 's' || f == 't';
}

inline bool IsLineBreakOrSpace(int c) {
  return c == ' ' || c == '\r' || c == '\n';
}

// White space as a browser reads it inside a tag (a CR is read as a LF).
constexpr bool IsTagSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Where one sequence-replacement call must stop: at a byte of `single`, at
// a pair of `pair`, or at an opener of a region it guards. May stop more
// often than needed (the byte-by-byte tail does), never less.
struct CallStops {
  ByteSet single;
  BytePairSet pair;
  bool preformatted = false;
  bool scripts = false;

  // To be called once the members are set, before Next().
  void Prepare(ScanWidth width) {
    width_ = width;
    assert(single.Count() <= CallStopBytes::kMax && pair.first.Count() <= CallStopBytes::kMax &&
           pair.second.Count() <= CallStopBytes::kMax);
    bytes_.singles = single.Count();
    for (int k = 0; k < bytes_.singles; ++k) bytes_.single[k] = single.Member(k);
    bytes_.firsts = pair.first.Count();
    for (int k = 0; k < bytes_.firsts; ++k) bytes_.first[k] = pair.first.Member(k);
    bytes_.seconds = pair.second.Count();
    for (int k = 0; k < bytes_.seconds; ++k) bytes_.second[k] = pair.second.Member(k);
    bytes_.preformatted = preformatted;
    bytes_.scripts = scripts;
  }

  size_t Next(const char* text, size_t from, size_t length) const {
    const bool singles = single.Count() != 0, pairs = pair.first.Count() != 0;
    const bool openers = preformatted || scripts;
    // After an edit the scan looks again where it stands, and runs of
    // matches (CR LF after CR LF) stop there at once.
    if (from + 1 < length && pairs && pair.first.Contains(text[from]) &&
        pair.second.Contains(text[from + 1]))
      return from;
    if (FindAtWidth(
            width_, [&] { return CallStopBlocksAvx2(text, length, bytes_, &from); },
            [&](auto lanes) {
              return CallStopBlocks<decltype(lanes)>(text, length, bytes_, &from);
            }))
      return from;
    for (; from < length; ++from) {
      const char b = text[from];
      if (singles && single.Contains(b)) return from;
      if (from + 1 == length) break;
      if (pairs && pair.first.Contains(b) && pair.second.Contains(text[from + 1])) return from;
      if (openers && b == '<') return from;
    }
    return length;
  }

 private:
  CallStopBytes bytes_;
  ScanWidth width_ = ScanWidth::kScalar;
};
