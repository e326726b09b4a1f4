#include "optimizer/Passes.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define MARKLEAN_AVX2 1
#endif

namespace {

// ASCII letters fold to lower case; every other byte stays itself.
constexpr std::array<unsigned char, 256> kFold = [] {
  std::array<unsigned char, 256> fold{};
  for (int c = 0; c < 256; ++c)
    fold[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return fold;
}();

// `pattern` (lower case) at text[p], ASCII case ignored, wholly before
// `length`. REQUIRES: p <= length.
inline bool MatchAt(const char* text, size_t length, size_t p, std::string_view pattern) {
  if (length - p < pattern.size()) return false;
  for (size_t k = 0; k < pattern.size(); ++k)
    if (kFold[static_cast<unsigned char>(text[p + k])] != static_cast<unsigned char>(pattern[k]))
      return false;
  return true;
}

// First p >= from where a closer `pattern` ("</" and more) matches;
// `length` when there is none.
size_t FindTagPattern(const char* text, size_t length, size_t from, std::string_view pattern);

// Whether a webbot comment starts anywhere. A '!' is far rarer than a '<'
// in mark-up, so this jumps from one '!' to the next.
bool ContainsWebbot(const char* text, size_t length) {
  size_t from = 1;
  while (from < length) {
    const void* hit = std::memchr(text + from, '!', length - from);
    if (hit == nullptr) return false;
    const size_t p = static_cast<const char*>(hit) - text;
    if (text[p - 1] == '<' && MatchAt(text, length, p - 1, "<!--webbot")) return true;
    from = p + 1;
  }
  return false;
}

// First byte at or after `from` that is `byte`; `length` when there is none.
inline size_t FindByte(const char* text, size_t from, size_t length, char byte) {
  if (from >= length) return length;
  const void* hit = std::memchr(text + from, byte, length - from);
  return hit == nullptr ? length : static_cast<const char*>(hit) - text;
}

// First byte at or after `from` that is '>'; `length` when there is none.
size_t FindTagEnd(const char* text, size_t length, size_t from) {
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
#if defined(__SSE2__)
    if (count_ < kMaxVector) vectors_[count_] = _mm_set1_epi8(c);
#endif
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
#if defined(__SSE2__)
    return static_cast<char>(_mm_cvtsi128_si32(vectors_[k]));
#else
    (void)k;
    return 0;
#endif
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
BytePairSet PairOf(std::string_view pattern, size_t k) {
  BytePairSet pair;
  pair.first.AddEitherCase(pattern[k]);
  pair.second.AddEitherCase(pattern[k + 1]);
  return pair;
}

// First p >= from where `pattern` (lower case) matches, found by `pair`,
// the PairOf(pattern, k) of a pair of bytes chosen to be rare in mark-up;
// `length` when there is none.
size_t FindByPair(const char* text, size_t from, size_t length, std::string_view pattern, size_t k,
                  const BytePairSet& pair) {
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
size_t FindTagPattern(const char* text, size_t length, size_t from, std::string_view pattern) {
  assert(pattern.size() >= 3 && pattern[0] == '<' && pattern[1] == '/');
  static const BytePairSet kSlashP = PairOf("/p", 0), kSlashS = PairOf("/s", 0),
                           kSlashT = PairOf("/t", 0);
  const BytePairSet& pair = pattern[2] == 'p' ? kSlashP : pattern[2] == 's' ? kSlashS : kSlashT;
  assert(pair.second.Contains(pattern[2]));
  return FindByPair(text, from, length, pattern, 1, pair);
}

// memmove(to, from, count) for to < from. Most moves are of the few bytes
// between two edits, where a call to memmove costs more than the copy: up
// to 32 bytes are loaded whole (the two ends, possibly overlapping) before
// anything is stored, so overlap does no harm.
inline void MoveLeft(char* to, const char* from, size_t count) {
  if (count >= 8 && count <= 16) {
    uint64_t a, b;
    std::memcpy(&a, from, 8);
    std::memcpy(&b, from + count - 8, 8);
    std::memcpy(to, &a, 8);
    std::memcpy(to + count - 8, &b, 8);
#if defined(__SSE2__)
  } else if (count > 16 && count <= 32) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + count - 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + count - 16), b);
#endif
  } else if (count >= 4 && count < 8) {
    uint32_t a, b;
    std::memcpy(&a, from, 4);
    std::memcpy(&b, from + count - 4, 4);
    std::memcpy(to, &a, 4);
    std::memcpy(to + count - 4, &b, 4);
  } else if (count < 4) {
    for (size_t k = 0; k < count; ++k) to[k] = from[k];
  } else {
    std::memmove(to, from, count);
  }
}

// The two cursors of an in-place pass. The text the pass is working on is
// always the finished output followed by the input not yet looked at, and
// the output never grows past the read cursor. Kept bytes are not moved one
// stop at a time: they wait in place, from keptFrom_ up to the read cursor,
// and move as one block to the write cursor when the next edit comes (or
// never, until the first edit, when both cursors coincide).
class Cursors {
 public:
  Cursors(char* text, size_t length) : text_(text), length_(length) {}

  size_t r() const { return r_; }
  // The output length so far.
  size_t out() const { return w_ + (r_ - keptFrom_); }
  bool AtEnd() const { return r_ >= length_; }

  // Passes `count` input bytes to the output unchanged.
  void Keep(size_t count) {
    assert(r_ + count <= length_);
    r_ += count;
  }
  void KeepUntil(size_t position) { Keep(position - r_); }
  // Drops `count` input bytes.
  void Drop(size_t count) {
    Flush();
    r_ += count;
    keptFrom_ = r_;
  }
  // Passes the rest of the input through and returns the output length.
  size_t Finish() {
    r_ = length_;
    Flush();
    return w_;
  }
  // The last output byte, or -1 when there is none yet.
  int LastOut() const {
    if (r_ > keptFrom_) return static_cast<unsigned char>(text_[r_ - 1]);
    return w_ == 0 ? -1 : static_cast<unsigned char>(text_[w_ - 1]);
  }

  // Replaces the next `count` input bytes by `replacement` (shorter) so that
  // the replacement becomes the start of the unread input: it is examined
  // again, together with what follows, exactly as if the text had been
  // shifted left over the removed bytes. The bytes written lie inside the
  // consumed match, after all output, so no output is touched.
  void Rewrite(size_t count, std::string_view replacement) {
    assert(replacement.size() < count);
    Drop(count - replacement.size());
    std::memcpy(text_ + r_, replacement.data(), replacement.size());
  }

  // Writes bytes to the output in place of `consumed` input bytes; the
  // caller guarantees that the output stays behind the input.
  void Emit(std::string_view bytes, size_t consumed) {
    Flush();
    assert(w_ + bytes.size() <= r_ + consumed);
    std::memcpy(text_ + w_, bytes.data(), bytes.size());
    w_ += bytes.size();
    r_ += consumed;
    keptFrom_ = r_;
  }

 private:
  void Flush() {
    const size_t kept = r_ - keptFrom_;
    if (w_ != keptFrom_ && kept != 0) MoveLeft(text_ + w_, text_ + keptFrom_, kept);
    w_ += kept;
    keptFrom_ = r_;
  }

  char* text_;
  size_t length_;
  size_t r_ = 0;
  size_t w_ = 0;
  size_t keptFrom_ = 0;
};

// The first byte at or after `from` that is not `byte`; `length` when the
// rest is all `byte`. Long runs (indentation, padding) are passed sixteen
// bytes at a time.
size_t SkipRun(const char* text, size_t from, size_t length, char byte) {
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
std::string_view RegionCloser(const char* text, size_t length, size_t i, bool preformatted,
                              bool scripts) {
  if (preformatted && MatchAt(text, length, i, "<textarea")) return "</textarea>";
  if (preformatted && MatchAt(text, length, i, "<pre")) return "</pre>";
  if (scripts && MatchAt(text, length, i, "<script")) return "</script>";
  return {};
}

#if defined(__SSE2__)
// Lanes where v0 is '<' and the two bytes after it (v1, v2) begin "<pre",
// "<textarea" (preformatted) or "<script" (scripts), letters in either case.
inline __m128i OpenerLanes(__m128i v0, __m128i v1, __m128i v2, bool preformatted, bool scripts) {
  const __m128i caseBit = _mm_set1_epi8(0x20);
  const __m128i f1 = _mm_or_si128(v1, caseBit), f2 = _mm_or_si128(v2, caseBit);
  __m128i hit = _mm_setzero_si128();
  if (preformatted) {
    hit = _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(f1, _mm_set1_epi8('p')),
                                     _mm_cmpeq_epi8(f2, _mm_set1_epi8('r'))),
                       _mm_and_si128(_mm_cmpeq_epi8(f1, _mm_set1_epi8('t')),
                                     _mm_cmpeq_epi8(f2, _mm_set1_epi8('e'))));
  }
  if (scripts) {
    hit = _mm_or_si128(hit, _mm_and_si128(_mm_cmpeq_epi8(f1, _mm_set1_epi8('s')),
                                          _mm_cmpeq_epi8(f2, _mm_set1_epi8('c'))));
  }
  return _mm_and_si128(hit, _mm_cmpeq_epi8(v0, _mm_set1_epi8('<')));
}
#endif

#if defined(MARKLEAN_AVX2)
// The scans over whole documents also come in 32-byte AVX2 forms, used
// when the processor has it. Each such form looks at whole blocks only and
// returns true with *at set to a stop, or false with *at where the blocks
// ran out; the 16-byte form then finishes.
bool HaveAvx2() {
  // MARKLEAN_NO_AVX2 (any value) keeps to the 16-byte forms, so that tests
  // can run them on a processor that has AVX2.
  static const bool have = [] {
    __builtin_cpu_init();  // in case we run before the library's own start-up
    return __builtin_cpu_supports("avx2") != 0 && std::getenv("MARKLEAN_NO_AVX2") == nullptr;
  }();
  return have;
}

__attribute__((target("avx2"))) inline __m256i Eq32(__m256i v, char c) {
  return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(c));
}
__attribute__((target("avx2"))) inline __m256i Load32(const char* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
__attribute__((target("avx2"))) inline __m256i Fold32(__m256i v) {
  return _mm256_or_si256(v, _mm256_set1_epi8(0x20));
}
__attribute__((target("avx2"))) inline int Mask32(__m256i v) {
  return _mm256_movemask_epi8(v);
}

// As OpenerLanes, 32 lanes.
__attribute__((target("avx2"))) inline __m256i OpenerLanes32(__m256i v0, __m256i v1, __m256i v2,
                                                             bool preformatted, bool scripts) {
  const __m256i f1 = Fold32(v1), f2 = Fold32(v2);
  __m256i hit = _mm256_setzero_si256();
  if (preformatted)
    hit = _mm256_or_si256(_mm256_and_si256(Eq32(f1, 'p'), Eq32(f2, 'r')),
                          _mm256_and_si256(Eq32(f1, 't'), Eq32(f2, 'e')));
  if (scripts) hit = _mm256_or_si256(hit, _mm256_and_si256(Eq32(f1, 's'), Eq32(f2, 'c')));
  return _mm256_and_si256(hit, Eq32(v0, '<'));
}

// CallStops::Next for a single byte `single` (either case when a letter;
// 0 for none), a pair first/second (0 for none), and the openers.
__attribute__((target("avx2"))) bool CallStopsAvx2(const char* text, size_t length, char single,
                                                   char single2, char first, char second,
                                                   bool preformatted, bool scripts, size_t* at) {
  size_t from = *at;
  const bool openers = preformatted || scripts;
  while (length - from >= 34) {
    const __m256i v0 = Load32(text + from);
    const __m256i v1 = Load32(text + from + 1);
    __m256i hit = _mm256_setzero_si256();
    if (single != 0) hit = Eq32(v0, single);
    if (single2 != 0) hit = _mm256_or_si256(hit, Eq32(v0, single2));
    if (first != 0) hit = _mm256_or_si256(hit, _mm256_and_si256(Eq32(v0, first), Eq32(v1, second)));
    if (openers && Mask32(Eq32(v0, '<')) != 0)
      hit = _mm256_or_si256(hit,
                            OpenerLanes32(v0, v1, Load32(text + from + 2), preformatted, scripts));
    const int mask = Mask32(hit);
    if (mask != 0) {
      *at = from + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
      return true;
    }
    from += 32;
  }
  *at = from;
  return false;
}

// NextSpaceStop's blocks.
__attribute__((target("avx2"))) bool SpaceStopsAvx2(const char* text, size_t length, size_t* at) {
  size_t from = *at;
  while (length - from >= 34) {
    const __m256i v0 = Load32(text + from);
    const __m256i isSpace = Eq32(v0, ' ');
    const __m256i isLt = Eq32(v0, '<');
    const int spaces = Mask32(isSpace), lts = Mask32(isLt);
    if ((spaces | lts) != 0) {
      const __m256i v1 = Load32(text + from + 1);
      __m256i hit = _mm256_setzero_si256();
      if (spaces != 0)
        hit = _mm256_and_si256(
            isSpace, _mm256_or_si256(_mm256_or_si256(Eq32(v1, ' '), Eq32(v1, '>')), Eq32(v1, '<')));
      if (lts != 0)
        hit = _mm256_or_si256(hit, OpenerLanes32(v0, v1, Load32(text + from + 2), true, true));
      const int mask = Mask32(hit);
      if (mask != 0) {
        *at = from + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        return true;
      }
    }
    from += 32;
  }
  *at = from;
  return false;
}

// NextTagStop's blocks.
__attribute__((target("avx2"))) bool TagStopsAvx2(const char* text, size_t length, bool simpleTags,
                                                  bool blockquote, size_t* at) {
  size_t from = *at;
  auto names = [&](__m256i a, __m256i b) __attribute__((target("avx2"))) {
    __m256i hit = _mm256_setzero_si256();
    if (simpleTags)
      hit = _mm256_or_si256(_mm256_and_si256(Eq32(a, 's'), Eq32(b, 't')),
                            _mm256_and_si256(Eq32(a, 'e'), Eq32(b, 'm')));
    if (blockquote) hit = _mm256_or_si256(hit, _mm256_and_si256(Eq32(a, 'b'), Eq32(b, 'l')));
    return hit;
  };
  while (length - from >= 35) {
    const __m256i v0 = Load32(text + from);
    const __m256i lt = Eq32(v0, '<');
    if (Mask32(lt) != 0) {
      const __m256i v1 = Load32(text + from + 1);
      const __m256i f1 = Fold32(v1);
      const __m256i f2 = Fold32(Load32(text + from + 2));
      const __m256i f3 = Fold32(Load32(text + from + 3));
      __m256i hit = _mm256_or_si256(_mm256_and_si256(Eq32(f1, 's'), Eq32(f2, 'c')), names(f1, f2));
      hit = _mm256_or_si256(hit, _mm256_and_si256(Eq32(v1, '/'), names(f2, f3)));
      const int mask = Mask32(_mm256_and_si256(lt, hit));
      if (mask != 0) {
        *at = from + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        return true;
      }
    }
    from += 32;
  }
  *at = from;
  return false;
}
#endif

// Where one sequence-replacement call must stop: at a byte of `single`, at
// a pair of `pair`, or at an opener of a region it guards. May stop more
// often than needed (the byte-by-byte tail does), never less.
struct CallStops {
  ByteSet single;
  BytePairSet pair;
  bool preformatted = false;
  bool scripts = false;

  // To be called once the members are set: picks the 32-byte form for the
  // common shapes: up to two bytes and one pair, each byte in one case only.
  void Prepare() {
#if defined(MARKLEAN_AVX2)
    const bool singles = single.Count() != 0, pairs = pair.first.Count() != 0;
    one_ = singles ? single.Member(0) : 0;
    two_ = single.Count() == 2 ? single.Member(1) : 0;
    first_ = pairs ? pair.first.Member(0) : 0;
    second_ = pairs ? pair.second.Member(0) : 0;
    avx2_ = HaveAvx2() && single.Count() <= 2 && (single.Count() < 2 || two_ != 0) &&
            pair.first.Count() <= 1 && pair.second.Count() <= 1 &&
            pairs == (pair.second.Count() != 0) && (!singles || one_ != 0) &&
            (!pairs || (first_ != 0 && second_ != 0));
#endif
  }

  size_t Next(const char* text, size_t from, size_t length) const {
    const bool singles = single.Count() != 0, pairs = pair.first.Count() != 0;
    const bool openers = preformatted || scripts;
    // After an edit the scan looks again where it stands, and runs of
    // matches (CR LF after CR LF) stop there at once.
    if (from + 1 < length && pairs && pair.first.Contains(text[from]) &&
        pair.second.Contains(text[from + 1]))
      return from;
#if defined(MARKLEAN_AVX2)
    if (avx2_ &&
        CallStopsAvx2(text, length, one_, two_, first_, second_, preformatted, scripts, &from))
      return from;
#endif
#if defined(__SSE2__)
    if ((!singles || single.Vectorized()) &&
        (!pairs || (pair.first.Vectorized() && pair.second.Vectorized()))) {
      while (length - from >= 18) {
        const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + from));
        const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + from + 1));
        __m128i hit = _mm_setzero_si128();
        if (singles) hit = single.Hits(v0);
        if (pairs)
          hit = _mm_or_si128(hit, _mm_and_si128(pair.first.Hits(v0), pair.second.Hits(v1)));
        if (openers && _mm_movemask_epi8(_mm_cmpeq_epi8(v0, _mm_set1_epi8('<'))) != 0) {
          const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + from + 2));
          hit = _mm_or_si128(hit, OpenerLanes(v0, v1, v2, preformatted, scripts));
        }
        const int mask = _mm_movemask_epi8(hit);
        if (mask != 0) return from + static_cast<size_t>(__builtin_ctz(mask));
        from += 16;
      }
    }
#endif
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
  bool avx2_ = false;
  char one_ = 0, two_ = 0, first_ = 0, second_ = 0;
};

bool IsOpenerSecondByte(char c) {
  const unsigned char f = kFold[static_cast<unsigned char>(c)];
  return f == 'p' || f == 's' || f == 't';
}

bool IsLineBreakOrSpace(int c) {
  return c == ' ' || c == '\r' || c == '\n';
}

}  // namespace

// ---------------------------------------------------------------------------

namespace {

// White space as a browser reads it inside a tag (a CR is read as a LF).
constexpr bool IsTagSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

constexpr std::array<bool, 256> kIsLetter = [] {
  std::array<bool, 256> letter{};
  for (int c = 0; c < 256; ++c) letter[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return letter;
}();

// Where a browser reading a tag stands after each byte. A quoted value is
// read whole where it starts, so it has no state of its own.
enum InTag : uint8_t {
  kTagName,
  kBeforeAttrName,  // white space before an attribute
  kAttrName,
  kAfterAttrName,  // white space after a name, before '=' or the next name
  kBeforeValue,    // after '=' (and any white space)
  kUnquotedValue,
  kAfterQuotedValue,
  kSelfClosing,  // after a '/'
  kInTagStates
};

// The bytes that move a browser from one state to another inside a tag;
// '>' ends the tag in every state, and a quote right after '=' (or after
// white space following it) starts a quoted value.
enum TagByte : uint8_t { kOtherByte, kSpaceByte, kSlashByte, kEqualsByte, kTagBytes };

constexpr std::array<uint8_t, 256> kTagByteOf = [] {
  std::array<uint8_t, 256> of{};
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    of[b] = IsTagSpace(c) ? kSpaceByte
            : c == '/'    ? kSlashByte
            : c == '='    ? kEqualsByte
                          : kOtherByte;
  }
  return of;
}();

// kNextInTag[state][byte]: the state after one byte that is not '>' (nor a
// quote in kBeforeValue). Quotes elsewhere count as other bytes.
constexpr InTag kNextInTag[kInTagStates][kTagBytes] = {
    // other            space             slash            equals
    {kTagName, kBeforeAttrName, kSelfClosing, kTagName},                // kTagName
    {kAttrName, kBeforeAttrName, kSelfClosing, kAttrName},              // kBeforeAttrName
    {kAttrName, kAfterAttrName, kSelfClosing, kBeforeValue},            // kAttrName
    {kAttrName, kAfterAttrName, kSelfClosing, kBeforeValue},            // kAfterAttrName
    {kUnquotedValue, kBeforeValue, kUnquotedValue, kUnquotedValue},     // kBeforeValue
    {kUnquotedValue, kBeforeAttrName, kUnquotedValue, kUnquotedValue},  // kUnquotedValue
    {kAttrName, kBeforeAttrName, kSelfClosing, kAttrName},              // kAfterQuotedValue
    {kAttrName, kBeforeAttrName, kSelfClosing, kAttrName},              // kSelfClosing
};

// The bytes a double-quoted value must not hold to lose its quotes: white
// space would split it, a quote, '=', '<' or '`' would be read into an
// unquoted value only with an error, and '>' would end the tag.
constexpr std::array<bool, 256> kNeedsQuotes = [] {
  std::array<bool, 256> needs{};
  for (char c : {' ', '\t', '\n', '\r', '\f', '"', '\'', '=', '<', '>', '`'})
    needs[static_cast<unsigned char>(c)] = true;
  return needs;
}();

// The first position at or after `from` whose byte can change the state
// inside a tag: '>', a quote, '/', '=', white space (or any other byte up
// to 0x20, which the caller passes over); `length` when there is none.
// Names and unquoted values run between such bytes.
inline size_t NextInTag(const char* text, size_t from, size_t length) {
#if defined(__SSE2__)
  const __m128i low = _mm_set1_epi8(0x20);
  while (length - from >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + from));
    __m128i hit = _mm_cmpeq_epi8(_mm_min_epu8(v, low), v);  // v <= 0x20
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8('>')));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8('"')));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8('\'')));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8('/')));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8('=')));
    const int mask = _mm_movemask_epi8(hit);
    if (mask != 0) return from + static_cast<size_t>(__builtin_ctz(mask));
    from += 16;
  }
#endif
  for (; from < length; ++from) {
    const unsigned char b = static_cast<unsigned char>(text[from]);
    if (b <= 0x20 || b == '>' || b == '"' || b == '\'' || b == '/' || b == '=') return from;
  }
  return length;
}

// The first position at or after `from` holding a byte of kNeedsQuotes (or
// any other byte up to 0x20, which the caller passes over); `length` when
// there is none.
inline size_t NextNeedingQuotes(const char* text, size_t from, size_t length) {
#if defined(__SSE2__)
  const __m128i low = _mm_set1_epi8(0x20);
  while (length - from >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + from));
    __m128i hit = _mm_cmpeq_epi8(_mm_min_epu8(v, low), v);
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8('"')));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8('\'')));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8('=')));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8('<')));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8('>')));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8('`')));
    const int mask = _mm_movemask_epi8(hit);
    if (mask != 0) return from + static_cast<size_t>(__builtin_ctz(mask));
    from += 16;
  }
#endif
  for (; from < length; ++from) {
    const unsigned char b = static_cast<unsigned char>(text[from]);
    if (b <= 0x20 || kNeedsQuotes[b]) return from;
  }
  return length;
}

// Reads the tag whose '<' is at the read cursor as a browser does and takes
// the quotes off each double-quoted value that reads the same without them:
// one written right after '=', not empty, holding no byte of kNeedsQuotes,
// and followed by white space or '>'. Every other quote stays. Returns true
// with the tag passed (up to its '>'), false when the text ends inside the
// tag or inside a quoted value, which ends the pass.
bool ReadTag(Cursors& c, const char* text, size_t length) {
  size_t k = c.r() + 1;
  if (text[k] == '/') ++k;  // an end tag: its name follows
  InTag s = kTagName;
  for (;;) {
    const size_t stop = NextInTag(text, k, length);
    if (stop > k) s = kNextInTag[s][kOtherByte];
    if (stop >= length) return false;
    k = stop;
    const char b = text[k];
    if (b == '>') {
      c.KeepUntil(k + 1);
      return true;
    }
    if ((b == '"' || b == '\'') && s == kBeforeValue) {
      size_t close;
      if (b == '"' && text[k - 1] == '=') {
        // Where the first byte the value must not hold is its closing quote,
        // the quotes may go.
        size_t e = k + 1;
        for (;;) {
          e = NextNeedingQuotes(text, e, length);
          if (e >= length || kNeedsQuotes[static_cast<unsigned char>(text[e])]) break;
          ++e;  // a control byte that is no white space
        }
        if (e + 1 < length && text[e] == '"' && e > k + 1 &&
            (IsTagSpace(text[e + 1]) || text[e + 1] == '>')) {
          c.KeepUntil(k);
          c.Drop(1);
          c.KeepUntil(e);
          c.Drop(1);
          k = e + 1;
          s = kAfterQuotedValue;
          continue;
        }
        close = e < length && text[e] == '"' ? e : FindByte(text, e, length, '"');
      } else {
        close = FindByte(text, k + 1, length, b);
      }
      if (close >= length) return false;
      k = close + 1;
      s = kAfterQuotedValue;
      continue;
    }
    s = kNextInTag[s][kTagByteOf[static_cast<unsigned char>(b)]];
    ++k;
  }
}

#if defined(__SSE2__)
// A mask with a bit for each of 64 or 128 bytes.
__extension__ typedef unsigned __int128 Bits128;

inline int LowestBit(uint64_t m) {
  return __builtin_ctzll(m);
}
inline int LowestBit(Bits128 m) {
  const uint64_t low = static_cast<uint64_t>(m);
  return low != 0 ? __builtin_ctzll(low) : 64 + __builtin_ctzll(static_cast<uint64_t>(m >> 64));
}
// The highest bit set, plus one. REQUIRES: m != 0.
inline int HighestBitEnd(uint64_t m) {
  return 64 - __builtin_clzll(m);
}
inline int HighestBitEnd(Bits128 m) {
  const uint64_t high = static_cast<uint64_t>(m >> 64);
  return high != 0 ? 128 - __builtin_clzll(high) : 64 - __builtin_clzll(static_cast<uint64_t>(m));
}

// Where the bytes that shape a tag are in the 16 to 128 bytes after its
// '<': bit j of each mask stands for the byte at + j.
template <class Mask>
struct TagBits {
  Mask quote = 0, gt = 0, apostrophe = 0;
  Mask needs = 0;   // white space, '=', '<' or '`'
  Mask equals = 0;  // '=' or '/'
};

// The bits of up to 64 bytes, 16 at a time: 64-bit masks with variable
// shifts, never 128-bit ones.
struct TagBits64 {
  uint64_t quote = 0, gt = 0, apostrophe = 0, needs = 0, equals = 0;
};

inline uint64_t BitsOf(__m128i m, int shift) {
  return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(m))) << shift;
}

// Adds the `needs` and `equals` bits of the 16 bytes `v`, which stand at
// bit `shift`.
inline void AddTagBits(TagBits64& t, __m128i v, int shift) {
  auto eq = [&](char ch) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(ch)); };
  // White space: ' ', or 9 to 13 but 11.
  const __m128i shifted = _mm_sub_epi8(v, _mm_set1_epi8(9));
  const __m128i nineToThirteen = _mm_cmpeq_epi8(_mm_min_epu8(shifted, _mm_set1_epi8(4)), shifted);
  const __m128i space = _mm_or_si128(eq(' '), _mm_andnot_si128(eq(11), nineToThirteen));
  const __m128i equals = eq('=');
  t.needs |=
      BitsOf(_mm_or_si128(_mm_or_si128(space, equals), _mm_or_si128(eq('<'), eq('`'))), shift);
  t.equals |= BitsOf(_mm_or_si128(equals, eq('/')), shift);
}

inline TagBits<uint64_t> Widen(const TagBits64& low) {
  return {low.quote, low.gt, low.apostrophe, low.needs, low.equals};
}
inline TagBits<Bits128> Widen(const TagBits64& low, const TagBits64& high) {
  auto join = [](uint64_t l, uint64_t h) { return static_cast<Bits128>(h) << 64 | l; };
  return {join(low.quote, high.quote), join(low.gt, high.gt), join(low.apostrophe, high.apostrophe),
          join(low.needs, high.needs), join(low.equals, high.equals)};
}

// A tag of the common shape, `<name attr="value" attr="value">`, read from
// its bits; false, with nothing done, for a tag of any other shape, which is
// then read byte by byte. The shape: no apostrophe before the first '>'
// (the caller has made sure of that); an even number of quotes before it;
// outside the quoted values no '/' and no '=' but one right before each
// opening quote, after a byte that ends no name; each value closed before
// white space or the '>'; and white space first after the tag's name. A
// browser then reads each pair of quotes as one value opened right after an
// attribute's '=' and followed by white space or '>', so its quotes go where
// it holds no byte that needs them. `start` is the position of the bit 0
// byte, just after the '<'.
template <class Mask>
inline bool CommonTag(Cursors& c, const char* text, size_t start, const TagBits<Mask>& t) {
  const Mask one = 1;
  const Mask gtBit = t.gt & -t.gt;
  const Mask inside = gtBit - 1;
  const Mask quotes = t.quote & inside;
  Mask inValues = 0, opens = 0, dropped = 0;
  for (Mask q = quotes; q != 0;) {
    const int open = LowestBit(q);
    q &= q - 1;
    if (q == 0 || open < 2) return false;  // an odd number of quotes, or no name
    const int close = LowestBit(q);
    q &= q - 1;
    const size_t o = start + static_cast<size_t>(open);
    const char after = text[start + static_cast<size_t>(close) + 1];
    // The byte before the '=' ends a name: no stop and no quote (an
    // apostrophe or a '>' cannot stand there).
    const unsigned char name = static_cast<unsigned char>(text[o - 2]);
    if (text[o - 1] != '=' || kTagByteOf[name] != kOtherByte || name == '"' ||
        !(IsTagSpace(after) || after == '>'))
      return false;
    const Mask value = (one << close) - (one << (open + 1));
    inValues |= value;
    opens |= one << open;
    if (value != 0 && (t.needs & value) == 0) dropped |= (one << open) | (one << close);
  }
  const Mask outside = inside & ~inValues;
  // The first byte after the name that can end it must be white space.
  const Mask ends = ((t.needs | t.equals | quotes) & outside) | gtBit;
  if ((t.equals & outside) != (opens >> 1) ||
      !IsTagSpace(text[start + static_cast<size_t>(LowestBit(ends))]))
    return false;
  for (; dropped != 0; dropped &= dropped - 1) {
    c.KeepUntil(start + static_cast<size_t>(LowestBit(dropped)));
    c.Drop(1);
  }
  return true;
}

enum class TagLook { kPassed, kNoEnd, kByteByByte };

// The rest of the look at a tag that starts at p, given the bits of the
// bytes up to its first '>': the last apostrophe before that '>'
// (lastApostrophe, rangeEnd being set), and, when the tag holds no
// apostrophe, either no quote or the common shape, the tag passed with its
// quotes taken off. `addRest` adds the `needs` and `equals` bits.
template <class Mask, class AddRest>
inline TagLook FinishTagLook(Cursors& c, const char* text, size_t p, TagBits<Mask> t,
                             size_t& rangeEnd, size_t& lastApostrophe, AddRest addRest) {
  const Mask inside = (t.gt & -t.gt) - 1;
  const Mask apostrophes = t.apostrophe & inside;
  rangeEnd = p + 1 + static_cast<size_t>(LowestBit(t.gt));
  lastApostrophe = apostrophes == 0 ? 0 : p + 1 + static_cast<size_t>(HighestBitEnd(apostrophes));
  if (apostrophes != 0) return TagLook::kByteByByte;
  if ((t.quote & inside) != 0) {
    addRest(t);
    if (!CommonTag(c, text, p + 1, t)) return TagLook::kByteByByte;
  }
  c.KeepUntil(rangeEnd + 1);
  return TagLook::kPassed;
}

// The look at a tag that starts at p over up to 128 bytes after its '<'
// (which the text must hold), 16 at a time until its first '>'.
inline TagLook LookAtTag(Cursors& c, const char* text, size_t p, size_t& rangeEnd,
                         size_t& lastApostrophe) {
  __m128i v[8];
  TagBits64 half[2];
  for (int k = 0; k < 8; ++k) {
    v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + p + 1 + 16 * k));
    TagBits64& h = half[k / 4];
    const int shift = 16 * (k % 4);
    h.quote |= BitsOf(_mm_cmpeq_epi8(v[k], _mm_set1_epi8('"')), shift);
    h.apostrophe |= BitsOf(_mm_cmpeq_epi8(v[k], _mm_set1_epi8('\'')), shift);
    h.gt |= BitsOf(_mm_cmpeq_epi8(v[k], _mm_set1_epi8('>')), shift);
    if (h.gt == 0) continue;
    if (k == 0) {
      // A short tag without quote or apostrophe, the most common: passed
      // whole (the remembered range is not needed past its '>').
      const uint64_t inside = (h.gt & -h.gt) - 1;
      if (((h.quote | h.apostrophe) & inside) == 0) {
        c.KeepUntil(p + 2 + static_cast<size_t>(__builtin_ctzll(h.gt)));
        return TagLook::kPassed;
      }
    }
    const int blocks = k + 1;
    if (blocks <= 4) {
      return FinishTagLook(c, text, p, Widen(half[0]), rangeEnd, lastApostrophe,
                           [&](TagBits<uint64_t>& t) {
                             for (int j = 0; j < blocks; ++j) AddTagBits(half[0], v[j], 16 * j);
                             t = Widen(half[0]);
                           });
    }
    return FinishTagLook(c, text, p, Widen(half[0], half[1]), rangeEnd, lastApostrophe,
                         [&](TagBits<Bits128>& t) {
                           for (int j = 0; j < blocks; ++j)
                             AddTagBits(half[j / 4], v[j], 16 * (j % 4));
                           t = Widen(half[0], half[1]);
                         });
  }
  return TagLook::kNoEnd;
}
#endif

}  // namespace

size_t RemoveQuotes(char* text, size_t length) {
  Cursors c(text, length);
  // Whether a tag holds an apostrophe is decided from its "<" to the first
  // ">" after it. Every "<" up to that ">" shares the same answer range, so
  // the last apostrophe in it is remembered: a run of "<" inside one long
  // tag then costs one look, not one per "<".
  size_t rangeEnd = 0;        // the '>' (or length) closing the remembered range
  size_t lastApostrophe = 0;  // position + 1 of its last apostrophe, 0 for none

  while (!c.AtEnd()) {
    c.KeepUntil(NextOf<'<'>(text, c.r(), length));
    if (c.AtEnd()) break;
    const size_t p = c.r();

    if (p + 1 < length && (text[p + 1] | 0x20) == 's' && MatchAt(text, length, p, "<script")) {
      size_t q = FindTagPattern(text, length, p + 1, "</script");
      if (q == length) return c.Finish();
      c.KeepUntil(q + 2);
      continue;
    }
    // A tag opens where a browser sees one: '<' and a letter, or "</" and a
    // letter. Anything else ("< b", "<1", "<?", "<!", "</ ") is read as
    // text, or as a comment that ends at the first '>'.
    const bool opens = p + 1 < length && (kIsLetter[static_cast<unsigned char>(text[p + 1])] ||
                                          (text[p + 1] == '/' && p + 2 < length &&
                                           kIsLetter[static_cast<unsigned char>(text[p + 2])]));
    if (!opens) {
      c.Keep(1);
      continue;
    }
    if (p >= rangeEnd) {
      TagLook look = TagLook::kNoEnd;
#if defined(__SSE2__)
      // Most tags end within 32 bytes, and most of those hold no quote: one
      // look at them gives the '>' and shows that nothing changes. Nearly
      // all the others end within 128 bytes and are of the common shape,
      // which their bits show whole.
      if (length - p > 128) {
        look = LookAtTag(c, text, p, rangeEnd, lastApostrophe);
        if (look == TagLook::kPassed) continue;
      }
#endif
      if (look == TagLook::kNoEnd) {
        const size_t s = NextOf<'>', '\''>(text, p + 1, length);
        if (s < length && text[s] == '\'') {
          rangeEnd = FindTagEnd(text, length, s + 1);
          const void* a = memrchr(text + s, '\'', rangeEnd - s);
          lastApostrophe = static_cast<const char*>(a) - text + 1;
        } else {
          rangeEnd = s;
          lastApostrophe = 0;
        }
      }
    }
    if (lastApostrophe > p + 1) {
      // An apostrophe after this "<", before the '>': the same holds for
      // every "<" up to that apostrophe, so those are passed over at once,
      // up to a script opener, which is looked at first.
      static const BytePairSet kSc = PairOf("<script", 1);
      c.KeepUntil(FindByPair(text, p + 1, lastApostrophe, "<script", 1, kSc));
      continue;
    }
    if (!ReadTag(c, text, length)) return c.Finish();
  }
  return c.Finish();
}

// ---------------------------------------------------------------------------

namespace {

bool DeletionAllowed(const Cursors& c, const char* text, size_t length, size_t findLength) {
  const int before = c.LastOut();
  if (before < 0 || before == '>' || before == ' ') return true;
  const size_t after = c.r() + findLength;
  if (after >= length) return true;
  const char next = text[after];
  return next == '<' || IsLineBreakOrSpace(next);
}

}  // namespace

size_t ReplaceSequence(char* text, size_t length, const ReplaceCall& call, bool webbots) {
  assert(!call.find.empty() && call.replacement.size() < call.find.size());
  const bool crCall = call.find[0] == '\r';
  // A call can act only where its find starts or a region's opener does,
  // except that the CR calls take the tag step at every '<'. Finds of two
  // bytes or more are looked for by their first two (a lone CR or space
  // is no stop for "\r\r" or "  "), openers by '<' and the two letters
  // after it.
  const bool byPairs = call.find.size() >= 2;
  CallStops stops;
  if (byPairs) {
    stops.pair.first.AddEitherCase(call.find[0]);
    stops.pair.second.AddEitherCase(call.find[1]);
  } else {
    stops.single.AddEitherCase(call.find[0]);
  }
  if (crCall) {
    stops.single.Add('<');
  } else {
    stops.preformatted = call.protectPreformatted;
    stops.scripts = call.protectScripts;
  }
  stops.Prepare();
  // A find of two equal bytes, not letters, replaced by one of them.
  const bool collapsesRuns =
      call.find.size() == 2 && call.find[0] == call.find[1] && call.replacement.size() == 1 &&
      call.replacement[0] == call.find[0] &&
      kFold[static_cast<unsigned char>(call.find[0])] == static_cast<unsigned char>(call.find[0]) &&
      !(call.find[0] >= 'a' && call.find[0] <= 'z');
  auto nextStop = [&](size_t from) { return stops.Next(text, from, length); };

  // A call edits only where its find starts or, in a CR call, where a
  // webbot comment does: when neither can, it is over before it starts
  // (the CR calls on a document with LF line ends, typically).
  const char first = call.find[0];
  const char firstUpper = first >= 'a' && first <= 'z' ? static_cast<char>(first - 32) : first;
  if (std::memchr(text, first, length) == nullptr &&
      std::memchr(text, firstUpper, length) == nullptr &&
      !(crCall && webbots && ContainsWebbot(text, length)))
    return length;

  Cursors c(text, length);
  while (!c.AtEnd()) {
    c.KeepUntil(nextStop(c.r()));
    if (c.AtEnd()) break;
    const size_t i = c.r();

    // Every opener of a protected region starts with "<p", "<s" or "<t".
    if (text[i] == '<' && i + 1 < length && IsOpenerSecondByte(text[i + 1])) {
      std::string_view closer;
      if (call.protectPreformatted && MatchAt(text, length, i, "<textarea")) {
        closer = "</textarea>";
      } else if (call.protectPreformatted && MatchAt(text, length, i, "<pre")) {
        closer = "</pre>";
      } else if (call.protectScripts && MatchAt(text, length, i, "<script")) {
        closer = "</script>";
      }
      if (!closer.empty()) {
        // SkipRegion: an unclosed region ends the call; otherwise the scan
        // goes on just after the closer's "</".
        size_t p = FindTagPattern(text, length, i + 1, closer);
        if (p == length) return c.Finish();
        c.KeepUntil(p + 2);
        continue;
      }
    }

    if (MatchAt(text, length, i, call.find) &&
        (!call.replacement.empty() || DeletionAllowed(c, text, length, call.find.size()))) {
      const size_t f = call.find.size();
      if (collapsesRuns) {
        // "\r\r" to "\r" (and the like), looked at again after each edit,
        // leaves one byte of the whole run.
        const size_t e = SkipRun(text, i, length, call.find[0]);
        c.Keep(1);
        c.Drop(e - i - 1);
        continue;
      }
      if (call.replacement.empty() && call.find[0] != '<') {
        // The next copy of the find, now standing here, is looked at next;
        // no region opener can start with it, and nothing is output in
        // between, so the byte before stays the same. Deletions of a run of
        // copies are taken together, up to the first not allowed.
        const int before = c.LastOut();
        const bool beforeAllows = before < 0 || before == '>' || before == ' ';
        size_t end = i + f;
        while (MatchAt(text, length, end, call.find)) {
          const size_t after = end + f;
          if (!beforeAllows && after < length && text[after] != '<' &&
              !IsLineBreakOrSpace(text[after]))
            break;
          end = after;
        }
        c.Drop(end - i);
        continue;
      }
      c.Rewrite(f, call.replacement);
      continue;
    }

    if (crCall && text[i] == '<') {
      if (webbots && MatchAt(text, length, i, "<!--webbot")) {
        size_t gt = FindTagEnd(text, length, i + 1);
        if (gt == length) return c.Finish();
        c.Drop(gt + 1 - i);  // and look at what now stands here
        continue;
      }
      size_t gt = NextOf<'>'>(text, i, length);
      if (gt == length) return c.Finish();
      c.KeepUntil(gt + 1);
      continue;
    }
    c.Keep(1);
  }
  return c.Finish();
}

// ---------------------------------------------------------------------------

namespace {

constexpr std::string_view kBareOpener = "<p align=center>";
constexpr std::string_view kQuotedOpener = "<p align=\"center\">";

// The openers are looked for by "n=c" and "n=\"" (of "align="), far rarer
// than '<'.
constexpr size_t kOpenerPair = 7;

// Whether a wanted opener starts at p.
inline bool CentreOpenerAt(const char* text, size_t length, size_t p, bool bare, bool quoted) {
  return (bare && MatchAt(text, length, p, kBareOpener)) ||
         (quoted && MatchAt(text, length, p, kQuotedOpener));
}

#if defined(MARKLEAN_AVX2)
__attribute__((target("avx2"))) bool CentreOpenersAvx2(const char* text, size_t length, bool bare,
                                                       bool quoted, size_t* at) {
  size_t q = *at;
  while (q < length && length - q >= 34) {
    const __m256i v0 = Fold32(Load32(text + q));
    const __m256i v1 = Load32(text + q + 1);
    const __m256i v2 = Load32(text + q + 2);
    __m256i third = _mm256_setzero_si256();
    if (bare) third = Eq32(Fold32(v2), 'c');
    if (quoted) third = _mm256_or_si256(third, Eq32(v2, '"'));
    unsigned mask = static_cast<unsigned>(
        Mask32(_mm256_and_si256(_mm256_and_si256(Eq32(v0, 'n'), Eq32(v1, '=')), third)));
    while (mask != 0) {
      const size_t hit = q + static_cast<size_t>(__builtin_ctz(mask));
      if (CentreOpenerAt(text, length, hit - kOpenerPair, bare, quoted)) {
        *at = hit - kOpenerPair;
        return true;
      }
      mask &= mask - 1;
    }
    q += 32;
  }
  *at = q;
  return false;
}
#endif

// The first p >= from where a wanted opener starts; `length` for none.
size_t FindCentreOpener(const char* text, size_t from, size_t length, bool bare, bool quoted) {
  size_t q = from + kOpenerPair;
#if defined(MARKLEAN_AVX2)
  if (HaveAvx2() && CentreOpenersAvx2(text, length, bare, quoted, &q)) return q;
#endif
#if defined(__SSE2__)
  const __m128i caseBit = _mm_set1_epi8(0x20);
  const __m128i n = _mm_set1_epi8('n'), eq = _mm_set1_epi8('='), c = _mm_set1_epi8('c'),
                quote = _mm_set1_epi8('"');
  while (q < length && length - q >= 18) {
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + q));
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + q + 1));
    const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + q + 2));
    __m128i third = _mm_setzero_si128();
    if (bare) third = _mm_cmpeq_epi8(_mm_or_si128(v2, caseBit), c);
    if (quoted) third = _mm_or_si128(third, _mm_cmpeq_epi8(v2, quote));
    int mask = _mm_movemask_epi8(_mm_and_si128(
        _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(v0, caseBit), n), _mm_cmpeq_epi8(v1, eq)),
        third));
    while (mask != 0) {
      const size_t hit = q + static_cast<size_t>(__builtin_ctz(mask));
      if (CentreOpenerAt(text, length, hit - kOpenerPair, bare, quoted)) return hit - kOpenerPair;
      mask &= mask - 1;
    }
    q += 16;
  }
#endif
  for (; q + 2 < length; ++q) {
    const unsigned char third = kFold[static_cast<unsigned char>(text[q + 2])];
    if (kFold[static_cast<unsigned char>(text[q])] == 'n' && text[q + 1] == '=' &&
        ((bare && third == 'c') || (quoted && third == '"')) &&
        CentreOpenerAt(text, length, q - kOpenerPair, bare, quoted))
      return q - kOpenerPair;
  }
  return length;
}

}  // namespace

size_t ConvertCentre(char* text, size_t length, std::string_view opener) {
  static constexpr std::string_view kOpenerOut = "<center>";
  static constexpr std::string_view kCloser = "</p>";
  static constexpr std::string_view kCloserOut = "</center>";
  static_assert(kCloserOut.size() - kCloser.size() <= 16 - kOpenerOut.size());
  assert(opener == kBareOpener || opener == kQuotedOpener);

  // Why "</center>" fits in place: let g = r - w be the gap between the
  // cursors. Keeping bytes leaves g alone. A converted opener raises g by
  // |opener| - 8 >= 8, and a closer is converted only while one is sought,
  // that is after an opener and before the next closer; it lowers g by 5.
  // So g >= 0 while an opener is sought and g >= 8 while a closer is, and
  // writing the 9 bytes in place of 4 never reaches unread input.
  //
  // The scan would go on one byte into each written replacement, but
  // neither "center>" nor "/center>" holds a '<', so nothing can match
  // there and the scan resumes after it. While an opener is sought nothing
  // else matters, and the same for a closer, so the scan jumps from one to
  // the next.
  const BytePairSet closerPair = PairOf(kCloser, 1);  // "/p"
  Cursors c(text, length);
  for (;;) {
    const size_t i =
        FindCentreOpener(text, c.r(), length, opener == kBareOpener, opener == kQuotedOpener);
    if (i == length) break;
    c.KeepUntil(i);
    c.Emit(kOpenerOut, opener.size());
    const size_t j = FindByPair(text, c.r(), length, kCloser, 1, closerPair);
    if (j == length) break;
    c.KeepUntil(j);
    assert(c.out() + kCloserOut.size() <= j + kCloser.size());
    c.Emit(kCloserOut, kCloser.size());
  }
  return c.Finish();
}

size_t ConvertCentres(char* text, size_t length) {
  // The first call only ever writes "<center>" and "</center>", which can
  // neither make nor break an opener of the second; so a call whose opener
  // does not occur now is over before it starts. Most documents hold
  // neither, which one scan shows.
  const size_t first = FindCentreOpener(text, 0, length, true, true);
  if (first == length) return length;
  const bool firstBare = MatchAt(text, length, first, kBareOpener);
  const bool bare = firstBare || FindCentreOpener(text, first, length, true, false) < length;
  const bool quoted = !firstBare || FindCentreOpener(text, first, length, false, true) < length;
  if (bare) length = ConvertCentre(text, length, kBareOpener);
  if (quoted) length = ConvertCentre(text, length, kQuotedOpener);
  return length;
}

// ---------------------------------------------------------------------------

namespace {

// Where the space pass has something to decide: a space followed by a space,
// '>' or '<', or a '<' that may open a protected region (followed by "pr",
// "te" or "sc" in either case; the byte-by-byte tail stops at p, s, t). A
// lone space between words is passed over.
size_t NextSpaceStop(const char* text, size_t from, size_t length) {
#if defined(MARKLEAN_AVX2)
  if (HaveAvx2() && SpaceStopsAvx2(text, length, &from)) return from;
#endif
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i gt = _mm_set1_epi8('>');
  const __m128i lt = _mm_set1_epi8('<');
  while (length - from >= 18) {
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + from));
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + from + 1));
    const __m128i isSpace = _mm_cmpeq_epi8(v0, space);
    const __m128i isLt = _mm_cmpeq_epi8(v0, lt);
    const int spaces = _mm_movemask_epi8(isSpace), lts = _mm_movemask_epi8(isLt);
    if ((spaces | lts) != 0) {
      __m128i hit = _mm_setzero_si128();
      if (spaces != 0) {
        const __m128i afterSpace =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v1, space), _mm_cmpeq_epi8(v1, gt)),
                         _mm_cmpeq_epi8(v1, lt));
        hit = _mm_and_si128(isSpace, afterSpace);
      }
      if (lts != 0) {
        const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + from + 2));
        hit = _mm_or_si128(hit, OpenerLanes(v0, v1, v2, true, true));
      }
      const int mask = _mm_movemask_epi8(hit);
      if (mask != 0) return from + static_cast<size_t>(__builtin_ctz(mask));
    }
    from += 16;
  }
#endif
  for (; from + 1 < length; ++from) {
    const char a = text[from], b = text[from + 1];
    if (a == ' ' && (b == ' ' || b == '>' || b == '<')) return from;
    if (a == '<' && IsOpenerSecondByte(b)) return from;
  }
  return length;
}

// After "> " (the '>' already output), where text[e..] is one of "<t",
// "</t", "<l", "</l", "<p", "</p" (letters in either case): the position of
// its letter, which the call writes in lower case. 0 when it is none.
size_t TagAfterSpaceLetter(const char* text, size_t length, size_t e) {
  size_t k = e + 1;
  if (k < length && text[k] == '/') ++k;
  if (k >= length) return 0;
  const unsigned char f = kFold[static_cast<unsigned char>(text[k])];
  return f == 't' || f == 'l' || f == 'p' ? k : 0;
}

}  // namespace

size_t CollapseSpaces(char* text, size_t length) {
  Cursors c(text, length);
  while (!c.AtEnd()) {
    c.KeepUntil(NextSpaceStop(text, c.r(), length));
    if (c.AtEnd()) break;
    const size_t i = c.r();
    if (text[i] == '<') {
      const std::string_view closer = RegionCloser(text, length, i, true, true);
      if (closer.empty()) {
        c.Keep(1);
        continue;
      }
      const size_t p = FindTagPattern(text, length, i + 1, closer);
      if (p == length) return c.Finish();
      c.KeepUntil(p + 2);
      continue;
    }
    // A run of spaces: the four collapsing calls leave one space of it; the
    // " >" call then takes that space before a '>', and the "> <t" family
    // takes it between a '>' and one of their tags.
    const size_t e = SkipRun(text, i, length, ' ');
    bool goes = e < length && text[e] == '>';
    if (e < length && text[e] == '<' && c.LastOut() == '>') {
      if (const size_t letter = TagAfterSpaceLetter(text, length, e)) {
        // "> <P" becomes "><p": the letter is part of what the call writes.
        text[letter] = static_cast<char>(kFold[static_cast<unsigned char>(text[letter])]);
        goes = true;
      }
    }
    if (goes) {
      c.Drop(e - i);
    } else {
      c.Keep(1);
      if (e - i > 1) c.Drop(e - i - 1);
    }
  }
  return c.Finish();
}

// ---------------------------------------------------------------------------

namespace {

// Where the tag pass has something to decide: '<' then "sc" (a script), or
// with `simpleTags` "st" or "em", with `blockquote` "bl", or '/' and one of
// those two (letters in either case). Other tags, most of them, are passed.
size_t NextTagStop(const char* text, size_t from, size_t length, bool simpleTags, bool blockquote) {
#if defined(MARKLEAN_AVX2)
  if (HaveAvx2() && TagStopsAvx2(text, length, simpleTags, blockquote, &from)) return from;
#endif
#if defined(__SSE2__)
  const __m128i caseBit = _mm_set1_epi8(0x20);
  auto eq = [](__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
  // Lanes where the folded bytes a, b start one of the wanted names.
  auto names = [&](__m128i a, __m128i b) {
    __m128i hit = _mm_setzero_si128();
    if (simpleTags)
      hit = _mm_or_si128(_mm_and_si128(eq(a, 's'), eq(b, 't')),
                         _mm_and_si128(eq(a, 'e'), eq(b, 'm')));
    if (blockquote) hit = _mm_or_si128(hit, _mm_and_si128(eq(a, 'b'), eq(b, 'l')));
    return hit;
  };
  while (length - from >= 19) {
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + from));
    const __m128i lt = eq(v0, '<');
    if (_mm_movemask_epi8(lt) != 0) {
      const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + from + 1));
      const __m128i f1 = _mm_or_si128(v1, caseBit);
      const __m128i f2 =
          _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + from + 2)), caseBit);
      const __m128i f3 =
          _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + from + 3)), caseBit);
      __m128i hit = _mm_or_si128(_mm_and_si128(eq(f1, 's'), eq(f2, 'c')), names(f1, f2));
      hit = _mm_or_si128(hit, _mm_and_si128(eq(v1, '/'), names(f2, f3)));
      const int mask = _mm_movemask_epi8(_mm_and_si128(lt, hit));
      if (mask != 0) return from + static_cast<size_t>(__builtin_ctz(mask));
    }
    from += 16;
  }
#endif
  (void)simpleTags;
  (void)blockquote;
  for (; from < length; ++from)
    if (text[from] == '<') return from;
  return length;
}

}  // namespace

size_t ReplaceTags(char* text, size_t length, bool simpleTags, bool blockquote) {
  struct Swap {
    std::string_view find, replacement;
  };
  static constexpr Swap kSimple[] = {
      {"<strong", "<b"}, {"</strong", "</b"}, {"<em", "<i"},
      {"</em", "</i"},   {"<strike", "<s"},   {"</strike", "</s"},
  };
  static constexpr Swap kBlockquote[] = {{"<blockquote", "<ul"}, {"</blockquote", "</ul"}};
  if (!simpleTags && !blockquote) return length;

  // The name must end where the find does: at '>' or white space.
  auto matches = [&](size_t i, std::string_view find) {
    if (!MatchAt(text, length, i, find) || i + find.size() >= length) return false;
    const char after = text[i + find.size()];
    return after == '>' || IsTagSpace(after);
  };
  Cursors c(text, length);
  while (!c.AtEnd()) {
    c.KeepUntil(NextTagStop(text, c.r(), length, simpleTags, blockquote));
    if (c.AtEnd()) break;
    const size_t i = c.r();
    if (MatchAt(text, length, i, "<script")) {
      const size_t p = FindTagPattern(text, length, i + 1, "</script>");
      if (p == length) return c.Finish();
      c.KeepUntil(p + 2);
      continue;
    }
    const Swap* hit = nullptr;
    if (simpleTags)
      for (const Swap& s : kSimple)
        if (matches(i, s.find)) {
          hit = &s;
          break;
        }
    if (blockquote && hit == nullptr)
      for (const Swap& s : kBlockquote)
        if (matches(i, s.find)) {
          hit = &s;
          break;
        }
    if (hit != nullptr) {
      c.Rewrite(hit->find.size(), hit->replacement);
      continue;
    }
    c.Keep(1);
  }
  return c.Finish();
}

// ---------------------------------------------------------------------------

namespace {

// The "\n\n" call (guarding <pre> and <textarea>) and then the "\n" call
// (guarding those and <script>) in one scan, for a text without CR (so with
// no CR call between them that could act).
//
// Why one scan gives the same: the first call only shortens runs of LF to
// one LF, where it is outside its regions. Where the second call is
// outside its regions, it deletes every LF of a run but the last, which it
// deletes or keeps by the byte before the run (its last output byte) and
// the byte after it; neither depends on the run's length, so there the
// first call's work does not matter. Inside the second call's regions the
// text is the first call's result, which the scan works out there alone
// (`FirstCallOver`). The first call's regions are tracked throughout:
// they start only at openers the second call also stops at, or inside the
// second call's regions, where the first call is worked out alone anyway.
size_t CollapseAndDeleteLineFeeds(char* text, size_t length) {
  constexpr size_t kNever = static_cast<size_t>(-1);
  CallStops firstStops;  // "\n\n" and the preformatted openers
  firstStops.pair.first.Add('\n');
  firstStops.pair.second.Add('\n');
  firstStops.preformatted = true;
  firstStops.Prepare();
  CallStops secondStops;  // "\n" and all openers
  secondStops.single.Add('\n');
  secondStops.preformatted = true;
  secondStops.scripts = true;
  secondStops.Prepare();

  Cursors c(text, length);
  size_t firstResume = 0;  // the first call is inside a region before this; kNever: it stopped

  // The first call alone, from the read cursor up to `to`, which is the end
  // of the text or of a region of the second call (just after its "</", so
  // no run of LF and no opener crosses it).
  auto FirstCallOver = [&](size_t to) {
    while (c.r() < to) {
      if (firstResume == kNever) {
        c.KeepUntil(to);
        return;
      }
      if (c.r() < firstResume) {
        c.KeepUntil(std::min(firstResume, to));
        continue;
      }
      const size_t i = firstStops.Next(text, c.r(), to);
      c.KeepUntil(i);
      if (i >= to) return;
      if (text[i] == '<') {
        const std::string_view closer = RegionCloser(text, length, i, true, false);
        if (closer.empty()) {
          c.Keep(1);
        } else {
          const size_t p = FindTagPattern(text, length, i + 1, closer);
          firstResume = p == length ? kNever : p + 2;
        }
        continue;
      }
      const size_t e = SkipRun(text, i, length, '\n');
      c.Keep(1);
      c.Drop(e - i - 1);
    }
  };

  while (!c.AtEnd()) {
    const size_t i = secondStops.Next(text, c.r(), length);
    c.KeepUntil(i);
    if (c.AtEnd()) break;
    if (text[i] == '<') {
      const std::string_view closer = RegionCloser(text, length, i, true, true);
      if (closer.empty()) {
        c.Keep(1);
        continue;
      }
      const size_t p = FindTagPattern(text, length, i + 1, closer);
      const size_t end = p == length ? length : p + 2;
      if (closer != "</script>" && firstResume != kNever && i >= firstResume) {
        // The first call stands at the same opener: the same region for both.
        firstResume = p == length ? kNever : end;
        c.KeepUntil(end);
      } else {
        FirstCallOver(end);
      }
      if (p == length) return c.Finish();
      continue;
    }
    // A run of LF outside the second call's regions.
    const size_t e = SkipRun(text, i, length, '\n');
    const int before = c.LastOut();
    const bool goes = before < 0 || before == '>' || before == ' ' || e >= length ||
                      text[e] == '<' || IsLineBreakOrSpace(text[e]);
    c.Drop(e - i - (goes ? 0 : 1));
    if (!goes) c.Keep(1);
  }
  return c.Finish();
}

}  // namespace

size_t ReplaceLineBreaks(char* text, size_t length, bool allReturns, bool webbots) {
  static constexpr std::string_view kCr = "\r", kLf = "\n";
  static constexpr ReplaceCall kCrCr = {"\r\r", kCr, true, false};
  static constexpr ReplaceCall kLfLf = {"\n\n", kLf, true, false};
  static constexpr ReplaceCall kCrLf = {"\r\n", "", true, true};
  static constexpr ReplaceCall kCrOnly = {kCr, "", true, true};
  static constexpr ReplaceCall kLfOnly = {kLf, "", true, true};
  // The CR calls act only on a CR or a webbot comment, and none of these
  // calls makes either, so one look decides for all three; documents with
  // LF line ends skip them.
  bool crCallsAct = false;
  for (size_t q = NextOf<'\r', '!'>(text, 0, length); q < length;
       q = NextOf<'\r', '!'>(text, q + 1, length)) {
    if (text[q] == '\r' ||
        (webbots && q > 0 && text[q - 1] == '<' && MatchAt(text, length, q - 1, "<!--webbot"))) {
      crCallsAct = true;
      break;
    }
  }
  if (!crCallsAct && allReturns) return CollapseAndDeleteLineFeeds(text, length);
  if (crCallsAct) length = ReplaceSequence(text, length, kCrCr, webbots);
  length = ReplaceSequence(text, length, kLfLf, webbots);
  if (!allReturns) return length;
  if (crCallsAct) {
    length = ReplaceSequence(text, length, kCrLf, webbots);
    length = ReplaceSequence(text, length, kCrOnly, webbots);
  }
  return ReplaceSequence(text, length, kLfOnly, webbots);
}
