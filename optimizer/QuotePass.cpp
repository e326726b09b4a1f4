// Quote removal: tags read as a browser reads them, common tags from the
// bit masks of their first 128 bytes, all others by a table-driven
// tokenizer.
#include "optimizer/Passes.h"

#include <cstdint>

#include "optimizer/Cursors.h"
#include "optimizer/ScanKit.h"

namespace {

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
// inside a tag: '>', '/', '=', white space (or any other byte up to 0x20,
// which the caller passes over), and with `quotes` a quote too; `length`
// when there is none. Names and unquoted values run between such bytes.
// A quote starts a value only where one is awaited; everywhere else it is
// part of a name or value, and stopping at it would make a tag full of
// quotes cost a call per byte.
template <bool quotes>
inline size_t NextInTag(const char* text, size_t from, size_t length) {
  if constexpr (quotes) return NextControlOrOf<'>', '/', '=', '"', '\''>(text, from, length);
  return NextControlOrOf<'>', '/', '='>(text, from, length);
}

// The first position at or after `from` holding a byte of kNeedsQuotes (or
// any other byte up to 0x20, which the caller passes over); `length` when
// there is none.
inline size_t NextNeedingQuotes(const char* text, size_t from, size_t length) {
  return NextControlOrOf<'"', '\'', '=', '<', '>', '`'>(text, from, length);
}

// Reads the tag whose '<' is at the read cursor as a browser does and takes
// the quotes off each double-quoted value that reads the same without them:
// one written right after '=', not empty, holding no byte of kNeedsQuotes,
// and followed by white space or '>'. Every other quote stays. Returns true
// with the tag passed (up to its '>'), false when the text ends inside the
// tag or inside a quoted value, which ends the pass.
// Inline: it is the byte-by-byte road of the pass's one loop.
__attribute__((always_inline)) inline bool ReadTag(Cursors& c, const char* text, size_t length) {
  size_t k = c.r() + 1;
  if (text[k] == '/') ++k;  // an end tag: its name follows
  InTag s = kTagName;
  for (;;) {
    const size_t stop =
        s == kBeforeValue ? NextInTag<true>(text, k, length) : NextInTag<false>(text, k, length);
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

// The pass with tags looked at through their bit masks first (`kMasks`), or
// read byte by byte only, as the scalar width does. A template, so that the
// choice costs nothing per tag (out of line: each form is one whole loop).
template <bool kMasks>
__attribute__((noinline)) size_t RemoveQuotesWith(char* text, size_t length) {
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
      // The scalar width reads every tag byte by byte.
      if (kMasks && length - p > 128) {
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

}  // namespace

size_t RemoveQuotes(char* text, size_t length, ScanWidth width) {
  return width == ScanWidth::kScalar ? RemoveQuotesWith<false>(text, length)
                                     : RemoveQuotesWith<true>(text, length);
}
