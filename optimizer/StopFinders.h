// The stop finders of the whole-document passes, each written once over a
// lane type (optimizer/Lanes.h): the byte-wide and SSE2 forms are made in
// the passes' own units, the AVX2 form in StopFindersAvx2.cpp alone.
//
// Each finder looks at whole blocks only: it returns true with *at set to
// the first stop, or false with *at where the blocks ran out, which the next
// narrower width (and at last a byte-by-byte tail) goes on from. A finder
// may stop where nothing happens (the pass looks and moves on), never pass
// a place where something does.
//
// The finders call nothing but their lane type's members and each other,
// so the AVX2 unit, whose lane type has internal linkage, makes copies of
// its own and none of its AVX2 code can stand in for a baseline function.
#pragma once

#include <cstddef>
#include <cstdint>

#include "optimizer/Lanes.h"
#include "optimizer/ScanWidth.h"

// What one sequence-replacement call stops at: any of `single`, a byte of
// `first` followed by a byte of `second`, and the openers of the regions
// it guards ('<' followed by "pr", "te" or "sc", either case).
struct CallStopBytes {
  static constexpr int kMaxSingles = 3;
  static constexpr int kMaxPairSet = 2;
  char single[kMaxSingles] = {};
  int singles = 0;
  char first[kMaxPairSet] = {};
  int firsts = 0;
  char second[kMaxPairSet] = {};
  int seconds = 0;
  bool preformatted = false;  // "<pr", "<te"
  bool scripts = false;       // "<sc"
};

// The openers "<pre" and "<textarea" start with "<pr", "<te"; "<script"
// with "<sc". The centre openers are found by "n=c" and "n=\"", at this
// distance after their '<'.
inline constexpr size_t kCentreOpenerPair = 7;

// Lanes where v0 is '<' and the two bytes after it (v1, v2) begin "<pre",
// "<textarea" (preformatted) or "<script" (scripts), letters in either case.
template <class L>
inline L OpenerLanes(L v0, L v1, L v2, bool preformatted, bool scripts) {
  const L f1 = v1.Folded(), f2 = v2.Folded();
  L hit = L::None();
  if (preformatted) hit = (f1.Eq('p') & f2.Eq('r')) | (f1.Eq('t') & f2.Eq('e'));
  if (scripts) hit = hit | (f1.Eq('s') & f2.Eq('c'));
  return hit & v0.Eq('<');
}

template <class L>
inline bool CallStopBlocks(const char* text, size_t length, const CallStopBytes& b, size_t* at) {
  // Members past a set's count repeat its first: comparing with the same
  // byte twice does no harm and keeps the loop free of counts.
  auto member = [](const char* set, int count, int k) { return set[k < count ? k : 0]; };
  const bool singles = b.singles != 0, several = b.singles > 1;
  const bool pairs = b.firsts != 0, pairsEitherCase = b.firsts > 1 || b.seconds > 1;
  const L s0 = L::Splat(b.single[0]), f0 = L::Splat(b.first[0]), c0 = L::Splat(b.second[0]);
  L s1 = s0, s2 = s0, f1 = f0, c1 = c0;
  if (several) {
    s1 = L::Splat(member(b.single, b.singles, 1));
    s2 = L::Splat(member(b.single, b.singles, 2));
  }
  if (pairsEitherCase) {
    f1 = L::Splat(member(b.first, b.firsts, 1));
    c1 = L::Splat(member(b.second, b.seconds, 1));
  }
  const bool openers = b.preformatted || b.scripts;
  size_t from = *at;
  while (length - from >= L::kWidth + 2) {
    const L v0 = L::Load(text + from);
    const L v1 = L::Load(text + from + 1);
    L hit = L::None();
    if (singles) hit = v0.Eq(s0);
    if (several) hit = hit | v0.Eq(s1) | v0.Eq(s2);
    if (pairs) {
      if (pairsEitherCase)
        hit = hit | ((v0.Eq(f0) | v0.Eq(f1)) & (v1.Eq(c0) | v1.Eq(c1)));
      else
        hit = hit | (v0.Eq(f0) & v1.Eq(c0));
    }
    if (openers && v0.Eq('<').Mask() != 0)
      hit = hit | OpenerLanes(v0, v1, L::Load(text + from + 2), b.preformatted, b.scripts);
    const uint32_t mask = hit.Mask();
    if (mask != 0) {
      *at = from + static_cast<size_t>(__builtin_ctz(mask));
      return true;
    }
    from += L::kWidth;
  }
  *at = from;
  return false;
}

// The space pass's stops: a space followed by a space, '>' or '<', or an
// opener of the regions it guards (all three).
template <class L>
inline bool SpaceStopBlocks(const char* text, size_t length, size_t* at) {
  size_t from = *at;
  while (length - from >= L::kWidth + 2) {
    const L v0 = L::Load(text + from);
    const L isSpace = v0.Eq(' ');
    const L isLt = v0.Eq('<');
    const uint32_t spaces = isSpace.Mask(), lts = isLt.Mask();
    if ((spaces | lts) != 0) {
      const L v1 = L::Load(text + from + 1);
      L hit = L::None();
      if (spaces != 0) hit = isSpace & (v1.Eq(' ') | v1.Eq('>') | v1.Eq('<'));
      if (lts != 0) hit = hit | OpenerLanes(v0, v1, L::Load(text + from + 2), true, true);
      const uint32_t mask = hit.Mask();
      if (mask != 0) {
        *at = from + static_cast<size_t>(__builtin_ctz(mask));
        return true;
      }
    }
    from += L::kWidth;
  }
  *at = from;
  return false;
}

// Lanes where the folded bytes a, b start one of the renamed names.
template <class L>
inline L RenamedNameLanes(L a, L b, bool simpleTags, bool blockquote) {
  L hit = L::None();
  if (simpleTags) hit = (a.Eq('s') & b.Eq('t')) | (a.Eq('e') & b.Eq('m'));
  if (blockquote) hit = hit | (a.Eq('b') & b.Eq('l'));
  return hit;
}

// The tag pass's stops: '<' then "sc", or a renamed name's first two
// letters, or '/' and those (letters in either case).
template <class L>
inline bool TagStopBlocks(const char* text, size_t length, bool simpleTags, bool blockquote,
                          size_t* at) {
  size_t from = *at;
  while (length - from >= L::kWidth + 3) {
    const L lt = L::Load(text + from).Eq('<');
    if (lt.Mask() != 0) {
      const L v1 = L::Load(text + from + 1);
      const L f1 = v1.Folded();
      const L f2 = L::Load(text + from + 2).Folded();
      const L f3 = L::Load(text + from + 3).Folded();
      L hit = (f1.Eq('s') & f2.Eq('c')) | RenamedNameLanes(f1, f2, simpleTags, blockquote);
      hit = hit | (v1.Eq('/') & RenamedNameLanes(f2, f3, simpleTags, blockquote));
      const uint32_t mask = (lt & hit).Mask();
      if (mask != 0) {
        *at = from + static_cast<size_t>(__builtin_ctz(mask));
        return true;
      }
    }
    from += L::kWidth;
  }
  *at = from;
  return false;
}

// Where a centre opener may stand: "n=c" (bare, 'n' and 'c' in either
// case) or "n=\"" (quoted). *at is the position of the 'n', the caller
// checks the opener kCentreOpenerPair bytes before it.
template <class L>
inline bool CentreCandidateBlocks(const char* text, size_t length, bool bare, bool quoted,
                                  size_t* at) {
  size_t q = *at;
  while (q < length && length - q >= L::kWidth + 2) {
    const L v2 = L::Load(text + q + 2);
    L third = L::None();
    if (bare) third = v2.Folded().Eq('c');
    if (quoted) third = third | v2.Eq('"');
    const uint32_t mask =
        (L::Load(text + q).Folded().Eq('n') & L::Load(text + q + 1).Eq('=') & third).Mask();
    if (mask != 0) {
      *at = q + static_cast<size_t>(__builtin_ctz(mask));
      return true;
    }
    q += L::kWidth;
  }
  *at = q;
  return false;
}

// The AVX2 forms (StopFindersAvx2.cpp). REQUIRES: ScanWidthAvailable(kAvx2).
bool CallStopBlocksAvx2(const char* text, size_t length, const CallStopBytes& b, size_t* at);
bool SpaceStopBlocksAvx2(const char* text, size_t length, size_t* at);
bool TagStopBlocksAvx2(const char* text, size_t length, bool simpleTags, bool blockquote,
                       size_t* at);
bool CentreCandidateBlocksAvx2(const char* text, size_t length, bool bare, bool quoted, size_t* at);

// Runs a finder's blocks at `width` and then at every narrower one:
// `avx2()` is the AVX2 form, `blocks(L{})` the form over lane type L.
template <class Avx2, class Blocks>
__attribute__((always_inline)) inline bool FindAtWidth(ScanWidth width, Avx2 avx2, Blocks blocks) {
#if defined(MARKLEAN_AVX2_UNIT)
  if (width == ScanWidth::kAvx2 && avx2()) return true;
#else
  (void)avx2;
#endif
#if defined(__SSE2__)
  if (width != ScanWidth::kScalar && blocks(Lanes16{})) return true;
#endif
  return blocks(Lanes1{});
}
