// The byte-scanning kit the passes share: case-blind matching at a
// position, jumps to the next byte of a small set (or pair of bytes), runs,
// the protected regions' openers and closers. The whole-document stop
// finders, written once for every width, are in optimizer/StopFinders.h.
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

#include "platform/Ascii.h"

// `pattern` (lower case) at text[p], ASCII case ignored, wholly before
// `length`. REQUIRES: p <= length.
inline bool MatchAt(const char* text, size_t length, size_t p, std::string_view pattern) {
  if (length - p < pattern.size()) return false;
  for (size_t k = 0; k < pattern.size(); ++k)
    if (kAsciiFold[static_cast<unsigned char>(text[p + k])] !=
        static_cast<unsigned char>(pattern[k]))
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
  char Member(int k) const {
    return members_[k];
  }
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

// The first position at or after `from` holding one of `Bytes` or any byte
// up to 0x20 (white space and the control bytes beside it); `length` when
// there is none. The scans inside a tag, where white space separates.
template <char... Bytes>
inline size_t NextControlOrOf(const char* text, size_t from, size_t length) {
#if defined(__SSE2__)
  const __m128i low = _mm_set1_epi8(0x20);
  while (length - from >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + from));
    __m128i hit = _mm_cmpeq_epi8(_mm_min_epu8(v, low), v);  // v <= 0x20
    ((hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(Bytes)))), ...);
    const int mask = _mm_movemask_epi8(hit);
    if (mask != 0) return from + static_cast<size_t>(__builtin_ctz(mask));
    from += 16;
  }
#endif
  for (; from < length; ++from) {
    const char b = text[from];
    if (static_cast<unsigned char>(b) <= 0x20 || ((b == Bytes) || ...)) return from;
  }
  return length;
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
inline BytePairSet PairOf(std::string_view pattern, size_t k) {
  BytePairSet pair;
  pair.first.AddEitherCase(pattern[k]);
  pair.second.AddEitherCase(pattern[k + 1]);
  return pair;
}

// First p >= from where `pattern` (lower case) matches, found by `pair`,
// the PairOf(pattern, k) of a pair of bytes chosen to be rare in mark-up;
// `length` when there is none.
inline size_t FindByPair(const char* text, size_t from, size_t length, std::string_view pattern,
                         size_t k, const BytePairSet& pair) {
  for (size_t s = from + k; s < length;) {
    const size_t hit = pair.Next(text, s, length);
    if (hit >= length) break;
    if (MatchAt(text, length, hit - k, pattern)) return hit - k;
    s = hit + 1;
  }
  return length;
}

// First p >= from where a closer `pattern` ("</" and a letter, then more)
// matches; `length` when there is none. Regions such as <pre> are full of
// other tags, so the look is for "/" and the closer's letter, not for '<'.
inline size_t FindTagPattern(const char* text, size_t length, size_t from,
                             std::string_view pattern) {
  assert(pattern.size() >= 3 && pattern[0] == '<' && pattern[1] == '/');
  static const BytePairSet kSlashP = PairOf("/p", 0), kSlashS = PairOf("/s", 0),
                           kSlashT = PairOf("/t", 0);
  const BytePairSet& pair = pattern[2] == 'p' ? kSlashP : pattern[2] == 's' ? kSlashS : kSlashT;
  assert(pair.second.Contains(pattern[2]));
  return FindByPair(text, from, length, pattern, 1, pair);
}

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
