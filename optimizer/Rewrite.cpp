#include "optimizer/Rewrite.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "optimizer/Cursors.h"
#include "optimizer/Elements.h"
#include "optimizer/Omission.h"
#include "optimizer/OpenElements.h"
#include "optimizer/References.h"
#include "platform/Ascii.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr bool IsTagSpace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}
// The bytes the white-space options act on; a tab or form feed is left
// where it is and counts as text.
constexpr bool IsRunByte(unsigned char c) {
  return c == ' ' || c == '\n' || c == '\r';
}
constexpr bool IsLetter(unsigned char c) {
  return static_cast<unsigned char>((c | 0x20) - 'a') < 26;
}

bool StartsWithLower(const char* t, size_t p, size_t n, std::string_view lower) {
  return n - p >= lower.size() &&
         StartsWithIgnoringAsciiCase(std::string_view(t + p, lower.size()), lower);
}

// --- Tokens -----------------------------------------------------------------

enum class Markup { kText, kStartTag, kEndTag, kComment, kBogus, kCdata, kNothing };

// What begins at the '<' at p.
Markup ClassifyMarkup(const char* t, size_t p, size_t n) {
  if (p + 1 >= n) return Markup::kText;
  const unsigned char c = static_cast<unsigned char>(t[p + 1]);
  if (IsLetter(c)) return Markup::kStartTag;
  if (c == '/') {
    if (p + 2 >= n) return Markup::kText;
    const unsigned char d = static_cast<unsigned char>(t[p + 2]);
    if (IsLetter(d)) return Markup::kEndTag;
    return d == '>' ? Markup::kNothing : Markup::kBogus;
  }
  if (c == '!') {
    if (StartsWithLower(t, p, n, "<!--")) return Markup::kComment;
    if (n - p >= 9 && std::memcmp(t + p, "<![CDATA[", 9) == 0) return Markup::kCdata;
    return Markup::kBogus;
  }
  if (c == '?') return Markup::kBogus;
  return Markup::kText;
}

// Where the comment at p ("<!--") ends: after "-->" or "--!>", right
// after "<!-->" or "<!--->", or at the end of the text.
size_t CommentEnd(const char* t, size_t p, size_t n, bool* closed = nullptr) {
  size_t q = p + 4;
  if (closed != nullptr) *closed = true;
  if (q < n && t[q] == '>') return q + 1;
  if (q + 1 < n && t[q] == '-' && t[q + 1] == '>') return q + 2;
  while (q + 2 < n) {
    const void* dash = std::memchr(t + q, '-', n - q - 2);
    if (dash == nullptr) break;
    q = static_cast<size_t>(static_cast<const char*>(dash) - t);
    if (t[q + 1] == '-') {
      if (t[q + 2] == '>') return q + 3;
      if (t[q + 2] == '!' && q + 3 < n && t[q + 3] == '>') return q + 4;
    }
    ++q;
  }
  if (closed != nullptr) *closed = false;
  return n;
}

size_t BogusEnd(const char* t, size_t p, size_t n) {
  const void* gt = std::memchr(t + p + 1, '>', n - p - 1);
  return gt == nullptr ? n : static_cast<size_t>(static_cast<const char*>(gt) - t) + 1;
}

size_t CdataEnd(const char* t, size_t p, size_t n) {
  for (size_t q = p + 9; q + 2 < n; ++q)
    if (t[q] == ']' && t[q + 1] == ']' && t[q + 2] == '>') return q + 3;
  return n;
}

// Whether an end tag of `name` (lower case) that a tokenizer takes as the
// element's end begins at q.
bool EndTagAt(const char* t, size_t q, size_t n, std::string_view name) {
  const size_t after = q + 2 + name.size();
  if (after >= n || t[q] != '<' || t[q + 1] != '/') return false;
  if (!StartsWithIgnoringAsciiCase(std::string_view(t + q + 2, name.size()), name)) return false;
  const unsigned char c = static_cast<unsigned char>(t[after]);
  return IsTagSpace(c) || c == '/' || c == '>';
}

// The end tag of a raw-text or RCDATA element whose content starts at p,
// or the end of the text.
size_t RawTextEnd(const char* t, size_t p, size_t n, std::string_view name) {
  while (p < n) {
    const void* lt = std::memchr(t + p, '<', n - p);
    if (lt == nullptr) return n;
    p = static_cast<size_t>(static_cast<const char*>(lt) - t);
    if (EndTagAt(t, p, n, name)) return p;
    ++p;
  }
  return n;
}

// The same for a script, whose "<!--" and nested "<script" can hide its
// end tag.
size_t ScriptEnd(const char* t, size_t p, size_t n) {
  enum { kData, kEscaped, kDash, kDashDash, kDouble, kDoubleDash, kDoubleDashDash } s = kData;
  auto letters = [&](size_t from) {
    size_t e = from;
    while (e < n && IsLetter(static_cast<unsigned char>(t[e]))) ++e;
    return e;
  };
  auto isScriptName = [&](size_t from, size_t to) {
    return to - from == 6 && to < n &&
           StartsWithIgnoringAsciiCase(std::string_view(t + from, 6), "script") &&
           (IsTagSpace(static_cast<unsigned char>(t[to])) || t[to] == '/' || t[to] == '>');
  };
  while (p < n) {
    const char c = t[p];
    switch (s) {
      case kData: {
        const void* lt = std::memchr(t + p, '<', n - p);
        if (lt == nullptr) return n;
        p = static_cast<size_t>(static_cast<const char*>(lt) - t);
        if (EndTagAt(t, p, n, "script")) return p;
        if (StartsWithLower(t, p, n, "<!--")) {
          s = kDashDash;
          p += 4;
        } else {
          ++p;
        }
        continue;
      }
      case kEscaped:
      case kDash:
      case kDashDash:
        if (c == '-') {
          s = s == kEscaped ? kDash : kDashDash;
        } else if (c == '<') {
          if (EndTagAt(t, p, n, "script")) return p;
          const size_t e = letters(p + 1);
          if (isScriptName(p + 1, e)) {
            s = kDouble;
            p = e;
            continue;
          }
          s = kEscaped;
        } else if (c == '>' && s == kDashDash) {
          s = kData;
        } else {
          s = kEscaped;
        }
        ++p;
        continue;
      case kDouble:
      case kDoubleDash:
      case kDoubleDashDash:
        if (c == '-') {
          s = s == kDouble ? kDoubleDash : kDoubleDashDash;
        } else if (c == '<') {
          s = kDouble;
          if (p + 1 < n && t[p + 1] == '/') {
            const size_t e = letters(p + 2);
            if (isScriptName(p + 2, e)) {
              s = kEscaped;
              p = e;
              continue;
            }
          }
        } else if (c == '>' && s == kDoubleDashDash) {
          s = kData;
        } else {
          s = kDouble;
        }
        ++p;
        continue;
    }
  }
  return n;
}

// What a byte is to a tag's reader.
enum ByteClass : uint8_t {
  kPlain = 0,  // part of a name or a value
  kWhite = 1,  // ends a name or an unquoted value
  kSlash = 2,
  kEquals = 3,
  kGreater = 4,
  kQuote = 5,  // " or '
};

constexpr std::array<uint8_t, 256> kByteClass = [] {
  std::array<uint8_t, 256> c{};
  for (unsigned char w : {' ', '\t', '\n', '\r', '\f'}) c[w] = kWhite;
  c['/'] = kSlash;
  c['='] = kEquals;
  c['>'] = kGreater;
  c['"'] = kQuote;
  c['\''] = kQuote;
  return c;
}();

// Bytes a value keeps its quotes for: white space and " ' = < > `, and
// every other control byte too.
constexpr std::array<bool, 256> kNeedsQuotes = [] {
  std::array<bool, 256> c{};
  for (int b = 0; b <= 0x20; ++b) c[b] = true;
  for (unsigned char b : {'"', '\'', '=', '<', '>', '`'}) c[b] = true;
  return c;
}();

inline uint8_t ClassOf(char c) {
  return kByteClass[static_cast<unsigned char>(c)];
}

// The first byte at or after q that ends a name in a tag: white space, '/'
// or '>', and '=' for an attribute's name. Names are short and of every
// length: one look at sixteen bytes finds the end without a loop that
// guesses it byte by byte.
template <bool kAtEquals>
inline size_t NameStop(const char* t, size_t q, size_t n, bool wide) {
#if defined(__SSE2__)
  while (wide && q + 16 <= n) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + q));
    __m128i stop = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('>'))),
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('/')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))));
    stop = _mm_or_si128(
        stop, _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t')),
                                        _mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))),
                           _mm_cmpeq_epi8(v, _mm_set1_epi8('\f'))));
    if constexpr (kAtEquals) stop = _mm_or_si128(stop, _mm_cmpeq_epi8(v, _mm_set1_epi8('=')));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(stop));
    if (mask != 0) return q + static_cast<unsigned>(__builtin_ctz(mask));
    q += 16;
  }
#endif
  while (q < n) {
    const uint8_t c = ClassOf(t[q]);
    if (c == kWhite || c == kSlash || c == kGreater || (kAtEquals && c == kEquals)) break;
    ++q;
  }
  return q;
}

// The quote that ends a value from `from`, or n; sets *needs when a byte
// before it needs the quotes.
inline size_t ValueEnd(const char* t, size_t from, size_t n, char quote, bool* needs, bool wide) {
  size_t z = from;
#if defined(__SSE2__)
  const __m128i q = _mm_set1_epi8(quote);
  while (wide && z + 16 <= n) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + z));
    // White space, control bytes and " ' = < > ` (the unsigned compare
    // takes every byte up to the space).
    const __m128i low = _mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(0x20)), _mm_set1_epi8(0x20));
    const __m128i bad =
        _mm_or_si128(_mm_or_si128(low, _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')),
                                                    _mm_cmpeq_epi8(v, _mm_set1_epi8('\'')))),
                     _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('=')),
                                               _mm_cmpeq_epi8(v, _mm_set1_epi8('<'))),
                                  _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('>')),
                                               _mm_cmpeq_epi8(v, _mm_set1_epi8('`')))));
    const unsigned end = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, q)));
    const unsigned badMask = static_cast<unsigned>(_mm_movemask_epi8(bad));
    if (end != 0) {
      const unsigned at = static_cast<unsigned>(__builtin_ctz(end));
      *needs = *needs || (badMask & ((1u << at) - 1)) != 0;
      return z + at;
    }
    *needs = *needs || badMask != 0;
    z += 16;
  }
#endif
  while (z < n && t[z] != quote) *needs |= kNeedsQuotes[static_cast<unsigned char>(t[z++])];
  return z;
}

// What the options make of the white space [from, to) between the parts of
// a tag: it always keeps one byte, so attributes stay apart. "Remove all
// returns" takes its line breaks where a space stays; "Remove excessive
// returns" makes doubled CR or LF one; the space option makes runs of
// spaces one and drops those right before the tag's '>' (one stays after a
// '/', which would otherwise mark the tag self-closing).
struct TagSpaceRules {
  bool allReturns = false;
  bool returns = false;
  bool spaces = false;
  bool Any() const { return allReturns || returns || spaces; }
};

// What else goes inside a start tag: the double quotes of plain values,
// single quotes too, and the '/' (or '/'s) right before the '>', which a
// browser ignores on an HTML element.
struct TagRules {
  bool quotes = false;
  bool singleQuotes = false;
  bool slash = false;
  TagSpaceRules spaces;
  bool wide = true;  // sixteen bytes at a look (SSE2)
};

// The end of the '/'s from q when a '>' follows them, else q.
inline size_t SlashesBeforeClose(const char* t, size_t q, size_t n) {
  size_t e = q;
  while (e < n && t[e] == '/') ++e;
  return e < n && t[e] == '>' ? e : q;
}

// Whether the '>' of the tag comes at q, or '/'s that go before it.
inline bool TagCloseAt(const char* t, size_t q, size_t n, bool slash) {
  return q < n && (t[q] == '>' || (slash && SlashesBeforeClose(t, q, n) != q));
}

template <class OnDrop>
void TagSpaceEdits(const char* t, size_t from, size_t to, size_t n, const TagSpaceRules& rules,
                   bool slash, OnDrop& drop) {
  if (to == from + 1 && t[from] == ' ') {
    // Most runs are one space between attributes: it goes only before the
    // '>' and not after a '/'.
    if (rules.spaces && TagCloseAt(t, to, n, slash) && !(from > 0 && t[from - 1] == '/'))
      drop(from, 1);
    return;
  }
  bool hasSpace = false;
  for (size_t k = from; k < to && !hasSpace; ++k) hasSpace = t[k] == ' ';
  const bool breaksGo = rules.allReturns && hasSpace;
  const bool collapseBreaks = rules.allReturns || rules.returns;
  // Whether the byte at k stays, given the last byte that stayed.
  auto stays = [&](size_t k, char previous) {
    const char c = t[k];
    if (c == '\r' || c == '\n') return !breaksGo && !(collapseBreaks && c == previous);
    if (c == ' ') return !(rules.spaces && previous == ' ');
    return true;
  };
  // Where the spaces that end the run begin, once the rest is decided.
  size_t cut = from;
  char previous = 0;
  for (size_t k = from; k < to; ++k) {
    if (!stays(k, previous)) continue;
    previous = t[k];
    if (t[k] != ' ') cut = k + 1;
  }
  const bool trailingGo = rules.spaces && TagCloseAt(t, to, n, slash);
  const bool afterSlash = (cut == from) ? (from > 0 && t[from - 1] == '/') : t[cut - 1] == '/';
  size_t dropFrom = 0, dropCount = 0;
  auto add = [&](size_t k) {
    if (dropCount != 0 && dropFrom + dropCount == k) {
      ++dropCount;
      return;
    }
    if (dropCount != 0) drop(dropFrom, dropCount);
    dropFrom = k;
    dropCount = 1;
  };
  previous = 0;
  bool keptTrailing = false;
  for (size_t k = from; k < to; ++k) {
    bool keep = stays(k, previous);
    if (keep && k >= cut && trailingGo) {
      keep = afterSlash && !keptTrailing;
      keptTrailing = keptTrailing || keep;
    }
    if (keep) {
      previous = t[k];
    } else {
      add(k);
    }
  }
  if (dropCount != 0) drop(dropFrom, dropCount);
}

// Reads a tag from just after its name (at q) to its '>', as a tokenizer
// does, and reports the bytes the options drop inside it, in order. The
// position after the '>', or 0 when the text ends inside the tag.
template <class OnDrop>
size_t ScanTag(const char* t, size_t q, size_t n, const TagRules& rules, OnDrop&& drop,
               bool* selfClosing = nullptr) {
  const TagSpaceRules& spaces = rules.spaces;
  // Where the tag stands: before an attribute (or after one, or after a
  // '/'), inside a name, or waiting for a value after '='.
  enum { kBefore, kName, kBeforeValue } s = kBefore;
  while (q < n) {
    const uint8_t c = ClassOf(t[q]);
    if (c == kGreater) return q + 1;
    if (c == kWhite) {
      size_t e = q + 1;
      while (e < n && ClassOf(t[e]) == kWhite) ++e;
      // After '=' a '/' starts a value: it is no closing '/'.
      if (spaces.Any()) TagSpaceEdits(t, q, e, n, spaces, rules.slash && s != kBeforeValue, drop);
      q = e;
      continue;  // a name waits for '=' across white space; a value too
    }
    if (s == kBeforeValue) {
      if (c == kQuote) {
        const char quote = t[q];
        // The closing quote, noting on the way whether the value needs its
        // quotes.
        bool needs = q + 1 < n && t[q + 1] == quote;  // empty
        const size_t z = ValueEnd(t, q + 1, n, quote, &needs, rules.wide);
        if (z >= n) return 0;
        if (rules.quotes && (quote == '"' || rules.singleQuotes) && !needs && t[q - 1] == '=' &&
            z + 1 < n && (ClassOf(t[z + 1]) == kWhite || TagCloseAt(t, z + 1, n, rules.slash))) {
          drop(q, 1);
          drop(z, 1);
        }
        q = z + 1;
      } else {
        // An unquoted value, to white space or '>'.
        ++q;
        while (q < n && ClassOf(t[q]) != kWhite && t[q] != '>') ++q;
      }
      s = kBefore;
      continue;
    }
    if (c == kSlash) {
      if (selfClosing != nullptr && q + 1 < n && t[q + 1] == '>') *selfClosing = true;
      if (rules.slash) {
        const size_t e = SlashesBeforeClose(t, q, n);
        if (e != q) {
          drop(q, e - q);
          q = e;
          s = kBefore;
          continue;
        }
      }
      s = kBefore;
      ++q;
      continue;
    }
    if (c == kEquals && s == kName) {
      s = kBeforeValue;
      ++q;
      continue;
    }
    // A name (a '=' or a quote can start one), to white space, '/', '=' or
    // '>'.
    s = kName;
    q = NameStop<true>(t, q + 1, n, rules.wide);
  }
  return 0;
}

size_t TagEnd(const char* t, size_t q, size_t n, bool wide) {
  TagRules rules;
  rules.wide = wide;
  return ScanTag(t, q, n, rules, [](size_t, size_t) {});
}

size_t NameEnd(const char* t, size_t q, size_t n, bool wide) {
  return NameStop<false>(t, q, n, wide);
}

// Whether an end tag of these flags can end a paragraph inside its element:
// those of the parser's special elements, but for the ones whose end tags
// close nothing there (a script's, a line break's, and html's, head's and
// body's, which a parser ignores in a paragraph or reads as the end of the
// body, where a "</p>" after them still goes to the paragraph).
constexpr bool EndsParagraphAround(uint32_t flags) {
  return (flags & kSpecial) && !(flags & (kRawText | kRcdata | kVoid | kScript | kDocument));
}

// --- Text stops ----------------------------------------------------------

// The first byte at or after p where text needs a look: '<', CR, LF, or a
// space followed by white space or '<' (a single space between two words
// never changes), or a space that ends the text.
size_t TextStopScalar(const char* t, size_t p, size_t n) {
  for (; p < n; ++p) {
    const unsigned char c = static_cast<unsigned char>(t[p]);
    if (c == '<' || c == '\r' || c == '\n') return p;
    if (c == ' ') {
      if (p + 1 == n) return p;
      const unsigned char d = static_cast<unsigned char>(t[p + 1]);
      if (d == ' ' || d == '<' || d == '\r' || d == '\n') return p;
    }
  }
  return n;
}

#if defined(__SSE2__)
size_t TextStopSse2(const char* t, size_t p, size_t n) {
  const __m128i lt = _mm_set1_epi8('<'), cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'),
                sp = _mm_set1_epi8(' ');
  while (p + 17 <= n) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + p + 1));
    const __m128i hard = _mm_or_si128(_mm_cmpeq_epi8(a, lt),
                                      _mm_or_si128(_mm_cmpeq_epi8(a, cr), _mm_cmpeq_epi8(a, lf)));
    const __m128i nextWhite =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, sp), _mm_cmpeq_epi8(b, lt)),
                     _mm_or_si128(_mm_cmpeq_epi8(b, cr), _mm_cmpeq_epi8(b, lf)));
    const __m128i stop = _mm_or_si128(hard, _mm_and_si128(_mm_cmpeq_epi8(a, sp), nextWhite));
    const int mask = _mm_movemask_epi8(stop);
    if (mask != 0) return p + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    p += 16;
  }
  return TextStopScalar(t, p, n);
}
#endif

size_t TextStop(const char* t, size_t p, size_t n, ScanWidth width) {
#if defined(__SSE2__)
  if (width != ScanWidth::kScalar) return TextStopSse2(t, p, n);
#endif
  (void)width;
  return TextStopScalar(t, p, n);
}

size_t NextLessThan(const char* t, size_t p, size_t n) {
  const void* lt = std::memchr(t + p, '<', n - p);
  return lt == nullptr ? n : static_cast<size_t>(static_cast<const char*>(lt) - t);
}

// The '<' of the next start or end tag at or after q, looking past text,
// comments, declarations and CDATA; n when there is none.
size_t NextTag(const char* t, size_t q, size_t n) {
  while ((q = NextLessThan(t, q, n)) < n) {
    switch (ClassifyMarkup(t, q, n)) {
      case Markup::kText:
        ++q;
        continue;
      case Markup::kComment:
        q = CommentEnd(t, q, n);
        continue;
      case Markup::kBogus:
        q = BogusEnd(t, q, n);
        continue;
      case Markup::kCdata:
        q = CdataEnd(t, q, n);
        continue;
      case Markup::kNothing:
        q += 3;
        continue;
      case Markup::kStartTag:
      case Markup::kEndTag:
        return q;
    }
  }
  return n;
}

// Where the text of the element whose start tag (of `info`) ends at `from`
// ends: at its own end tag for scripts and raw text, at the document's end
// for plaintext; `from` for an element whose content is mark-up.
size_t ContentEnd(const char* t, size_t from, size_t n, const ElementInfo& info) {
  if (info.flags & kScript) return ScriptEnd(t, from, n);
  if (info.flags & (kRawText | kRcdata)) return RawTextEnd(t, from, n, ElementName(info));
  if (info.flags & kPlaintext) return n;
  return from;
}

// --- The pass ------------------------------------------------------------

// What the last thing that shows was: white space next to it is judged by it.
enum class Side : uint8_t { kEdge, kInline, kText };

class Rewriter {
 public:
  Rewriter(char* text, size_t length, const TCompressOptions& o, ScanWidth width)
      : t_(text), n_(length), o_(o), width_(width), cur_(text, length) {
    runs_ = o.AllReturns || o.Returns || o.Spaces || o.CollapseText;
    webbots_ = o.Webbots && (o.AllReturns || o.Returns);
    comments_ = o.Comments;
    collapse_ = o.CollapseText;
    if (o.References) charset_ = DeclaredCharset(text, length, Wide());
    if (References()) ampersand_ = NextAmpersandFrom(0);
  }

  size_t Run() {
    size_t p = 0;
    while (p < n_) {
      if (collapse_ && preDepth_ == 0 && IsRunByte(static_cast<unsigned char>(t_[p]))) {
        // Even a single space goes where it does not show.
        p = Whitespace(p);
        continue;
      }
      size_t s =
          preDepth_ > 0 || !runs_ ? NextLessThan(t_, p, n_) : TextStop(t_, p, n_, width_);
      if (References()) s = std::min(s, NextAmpersand(p));
      if (s > p) {
        last_ = Side::kText;
        if (elements_.Hazard() && HasText(p, s)) elements_.Text();
      }
      p = s;
      if (p >= n_) break;
      if (t_[p] == '&') {
        p = Reference(p);
        continue;
      }
      if (t_[p] != '<') {
        p = Whitespace(p);
        continue;
      }
      if (p + 2 < n_) {
        // Start and end tags come in turn, which no branch guesses: one
        // test takes both.
        const unsigned char c1 = static_cast<unsigned char>(t_[p + 1]);
        const unsigned char c2 = static_cast<unsigned char>(t_[p + 2]);
        if (IsLetter(c1) | ((c1 == '/') & IsLetter(c2))) {
          p = Tag(p);
          continue;
        }
      }
      switch (ClassifyMarkup(t_, p, n_)) {
        case Markup::kText:
          last_ = Side::kText;
          elements_.Text();
          // A '<' before another opens nothing: a run of them is text at
          // once, not one walk round each.
          ++p;
          while (p + 1 < n_ && t_[p] == '<' && t_[p + 1] == '<') ++p;
          break;
        case Markup::kComment:
          if (preDepth_ == 0 && IsRemovableComment(p, true)) {
            p = Whitespace(p);
          } else {
            p = CommentEnd(t_, p, n_);
          }
          break;
        case Markup::kBogus:
          p = BogusEnd(t_, p, n_);
          break;
        case Markup::kCdata:
          last_ = Side::kText;
          p = CdataEnd(t_, p, n_);
          break;
        case Markup::kNothing:
          p += 3;
          break;
        case Markup::kStartTag:
        case Markup::kEndTag:
          p = Tag(p);
          break;
      }
    }
    // The document's end implies the tags waiting at it.
    cur_.KeepUntil(n_);
    while (waiting_ > 0 && waitingTags_[waiting_ - 1].outTo == cur_.out())
      cur_.Truncate(waitingTags_[--waiting_].outFrom);
    return cur_.Finish();
  }

 private:
  // Whether [from, to) holds a byte that is not white space.
  bool HasText(size_t from, size_t to) const {
    for (size_t k = from; k < to; ++k)
      if (!IsTagSpace(static_cast<unsigned char>(t_[k]))) return true;
    return false;
  }

  // A webbot comment (or, with the comment option, any comment but a
  // conditional comment or a server-side include) goes where a browser ends
  // it, unless the text would then join into something new: a '<' right
  // before it would start a tag with the bytes after it, and a '&' with
  // the letters, digits or '#' after it (up to the comment) a character
  // reference. `afterText`: the comment starts a run, and text may come
  // right before it; one after white space joins nothing.
  bool IsRemovableComment(size_t p, bool afterText) {
    if (!webbots_ && !comments_) return false;
    if (!StartsWithLower(t_, p, n_, "<!--")) return false;
    const bool webbot = StartsWithLower(t_, p, n_, "<!--webbot");
    if (!(webbot && webbots_) && !comments_) return false;
    if (afterText && JoinsMarkup(p)) return false;
    // Among a table's own parts a comment parts the white space before it
    // from text after it, which a parser moves out of the table alone.
    if (elements_.InTableText()) return false;
    bool closed = false;
    const size_t end = CommentEnd(t_, p, n_, &closed);
    if (!closed) return false;
    if (webbot && webbots_) return true;
    return !KeptComment(p + 4, end);
  }

  // Whether the output up to p ends with a '<', or with a '&' and letters,
  // digits and '#' after it.
  bool JoinsMarkup(size_t p) {
    cur_.KeepUntil(p);
    const std::string_view out = cur_.OutputFrom(0);
    if (out.empty()) return false;
    if (out.back() == '<') return true;
    size_t k = out.size();
    while (k > 0 && (IsLetter(static_cast<unsigned char>(out[k - 1])) ||
                     (out[k - 1] >= '0' && out[k - 1] <= '9') || out[k - 1] == '#'))
      --k;
    return k > 0 && out[k - 1] == '&';
  }

  // Comments some readers act on: conditional comments ("[if ...]",
  // "[endif]") and server-side includes ("#include ...").
  bool KeptComment(size_t from, size_t to) const {
    if (from < to && (t_[from] == '#' || t_[from] == '[')) return true;
    const std::string_view body(t_ + from, to - from);
    return body.find("[if") != std::string_view::npos ||
           body.find("[endif") != std::string_view::npos;
  }

  // --- Character references

  bool References() const { return charset_ != Charset::kOther; }

  // The first '&' at or after p; found once per '&', not once per stop.
  size_t NextAmpersand(size_t p) {
    if (ampersand_ < p) ampersand_ = NextAmpersandFrom(p);
    return ampersand_;
  }
  size_t NextAmpersandFrom(size_t p) const {
    const void* a = std::memchr(t_ + p, '&', n_ - p);
    return a == nullptr ? n_ : static_cast<size_t>(static_cast<const char*>(a) - t_);
  }

  // The reference at p, as its character where that reads the same. In
  // text, " ' > make no mark-up with any byte before them: a '<' before
  // them is text ("<>" too), and after "</" there is no text.
  size_t Reference(size_t p) {
    last_ = Side::kText;
    if (elements_.Hazard()) elements_.Text();
    const DecodedReference r = DecodeReference(t_, p, n_, charset_);
    if (r.length == 0) return p + 1;
    cur_.KeepUntil(p);
    cur_.Drop(r.length);
    cur_.Emit(std::string_view(r.bytes, r.count), 0);
    return p + r.length;
  }

  // --- Tags

  // Whether tags are read sixteen bytes at a look.
  bool Wide() const { return width_ != ScanWidth::kScalar; }

  struct Drop {
    size_t at;
    size_t count;
  };

  size_t Tag(size_t p) {
    const bool end = t_[p + 1] == '/';
    const size_t nameFrom = p + (end ? 2 : 1);
    size_t nameTo;
    const ElementInfo* found;
    if (lookedUpAt_ == p) {  // the white space before it looked it up
      nameTo = lookedUpNameTo_;
      found = lookedUp_;
    } else {
      nameTo = NameEnd(t_, nameFrom, n_, Wide());
      found = &Element(nameFrom, nameTo);
    }
    const ElementInfo& info = *found;
    const bool script = !end && (info.flags & kScript);
    TagRules rules;
    rules.quotes = o_.InvCommas && !script;
    rules.singleQuotes = o_.VoidSlash;
    rules.wide = Wide();
    // Inside svg and math a start tag's '/' counts (and on their own
    // tags).
    rules.slash = o_.VoidSlash && !end && foreignDepth_ == 0 && !(info.flags & kForeign);
    if (preDepth_ == 0 && !(!end && (info.flags & (kPreformatted | kRcdata | kScript)))) {
      rules.spaces.allReturns = o_.AllReturns;
      rules.spaces.returns = o_.Returns;
      rules.spaces.spaces = o_.Spaces;
    }

    size_t drops = 0;
    bool overflow = false;
    bool selfClosing = false;
    const size_t tagEnd = ScanTag(
        t_, nameTo, n_, rules,
        [&](size_t at, size_t count) {
          if (drops == kMaxDrops) {
            overflow = true;
            return;
          }
          drops_[drops++] = {at, count};
        },
        &selfClosing);
    if (tagEnd == 0) {
      // The text ends inside this tag: a browser drops it; leave it.
      return n_;
    }

    // The name is read before any edit: bytes behind the read cursor may
    // be written over.
    const size_t nameLength = nameTo - nameFrom;
    const bool renamed = Renamed(info);
    const uint32_t key = ResultKey(info, nameFrom, nameTo);
    const uint32_t flags =
        renamed ? LookUpElement(info.rename.data(), info.rename.size()).flags : info.flags;
    const char initial = t_[nameFrom];

    cur_.KeepUntil(p);
    size_t tagOut = cur_.out();
    // The tags waiting right before this one go if this tag implies them,
    // the last first.
    if (waiting_ > 0 && waitingTags_[waiting_ - 1].outTo != tagOut) waiting_ = 0;
    while (waiting_ > 0 && ImpliedBy(waitingTags_[waiting_ - 1].tag, end, key, flags)) {
      cur_.Truncate(waitingTags_[--waiting_].outFrom);
      tagOut = cur_.out();
    }
    if (renamed) {
      cur_.KeepUntil(nameFrom);
      cur_.Emit(info.rename, nameLength);
    } else if (lowerInitial_ && initial != AsciiLower(initial)) {
      cur_.KeepUntil(nameFrom);
      const char lower = AsciiLower(initial);
      cur_.Emit(std::string_view(&lower, 1), 1);
    }
    lowerInitial_ = false;
    if (!overflow) {
      for (size_t k = 0; k < drops; ++k) {
        cur_.KeepUntil(drops_[k].at);
        cur_.Drop(drops_[k].count);
      }
    } else {
      ScanTag(t_, nameTo, n_, rules, [&](size_t at, size_t count) {
        cur_.KeepUntil(at);
        cur_.Drop(count);
      });
    }
    cur_.KeepUntil(tagEnd);

    const bool centred = (info.flags & kParagraph) && o_.Center && Centre(end, tagOut, tagEnd);
    // Counted so as never to think an svg or math element closed that a
    // parser keeps open: each end tag closes at most one.
    if ((info.flags & kForeign) && !end && !selfClosing) ++foreignDepth_;
    if ((info.flags & kForeign) && end && foreignDepth_ > 0) --foreignDepth_;
    if (!end && (flags & kTable)) ++tableStarts_;
    if (!end && (flags & kParagraph)) paragraphTables_ = tableStarts_;
    // A tag the next tag may imply waits for it.
    OmissibleTag omissible;
    if (o_.EndTags && !centred && waiting_ < kMaxWaitingTags && (flags & kMayWait) &&
        MayBeImplied(cur_.OutputFrom(tagOut), tagOut > 0 ? cur_.OutputFrom(tagOut - 1)[0] : '\0',
                     end, key, flags, elements_,
                     paragraphTables_ != tableStarts_, &omissible)) {
      waitingTags_[waiting_++] = {tagOut, cur_.out(), omissible};
    } else {
      waiting_ = 0;
    }

    // Judged before the tag acts: a table's end tag is still in its table.
    const bool edgeTag = IsEdge(end, key, flags);
    if (end) {
      elements_.End(key, flags);
    } else {
      elements_.Start(key, flags);
    }
    if (!(flags & kInvisible)) last_ = edgeTag ? Side::kEdge : Side::kInline;
    if (end) {
      if ((flags & kPreformatted) && preDepth_ > 0) --preDepth_;
      return tagEnd;
    }
    if (flags & (kScript | kRawText | kRcdata | kPlaintext)) {
      if (!(flags & kInvisible)) last_ = Side::kText;
      return ContentEnd(t_, tagEnd, n_, info);
    }
    if (flags & kPreformatted) ++preDepth_;
    return tagEnd;
  }

  // Whether the tag became a centre tag.
  bool Centre(bool end, size_t tagOut, size_t tagEnd) {
    if (end) {
      if (!centreOpen_) return false;
      centreOpen_ = false;
      cur_.Truncate(tagOut);
      cur_.Emit("</center>", 0);
      return true;
    }
    const std::string_view written = cur_.OutputFrom(tagOut);
    // Most are written in lower case: one compare of the bytes first.
    if (written != "<p align=center>" && written != "<p align=\"center\">" &&
        !EqualIgnoringAsciiCase(written, "<p align=center>") &&
        !EqualIgnoringAsciiCase(written, "<p align=\"center\">"))
      return false;
    if (!ClosedByNextEndTag(tagEnd)) return false;
    cur_.Truncate(tagOut);
    cur_.Emit("<center>", 0);
    centreOpen_ = true;
    return true;
  }

  // Whether the paragraph opened before `q` is ended by the next "</p>" a
  // browser sees, written so (after the space option) that it turns into
  // "</center>": no start tag that closes a paragraph, or a table's part,
  // and no end tag of an element that could hold it, comes first.
  bool ClosedByNextEndTag(size_t q) {
    bool first = true;
    while (q < n_) {
      q = NextTag(t_, q, n_);
      if (q >= n_) return false;
      const bool end = t_[q + 1] == '/';
      const size_t nameFrom = q + (end ? 2 : 1);
      const size_t nameTo = NameEnd(t_, nameFrom, n_, Wide());
      const ElementInfo& info = Element(nameFrom, nameTo);
      if (first) {  // the walk's next tag: it need not be looked up again
        lookedUpAt_ = q;
        lookedUpNameTo_ = nameTo;
        lookedUp_ = &info;
        first = false;
      }
      if (end && (info.flags & kParagraph)) {
        // "</p>" once the white space rules of tags have run.
        size_t m = nameTo;
        bool space = false, lineBreak = false, other = false;
        for (; m < n_ && IsTagSpace(static_cast<unsigned char>(t_[m])); ++m) {
          space = space || t_[m] == ' ';
          lineBreak = lineBreak || t_[m] == '\r' || t_[m] == '\n';
          other = other || t_[m] == '\t' || t_[m] == '\f';
        }
        if (m >= n_ || t_[m] != '>') return false;
        if (m == nameTo) return true;
        return preDepth_ == 0 && o_.Spaces && !other && (!lineBreak || (o_.AllReturns && space));
      }
      if (end ? EndsParagraphAround(info.flags) : (info.flags & (kClosesParagraph | kTablePart)))
        return false;
      const size_t tagEnd = TagEnd(t_, nameTo, n_, Wide());
      if (tagEnd == 0) return false;
      q = tagEnd;
      if (!end) {
        if (info.flags & kPlaintext) return false;
        q = ContentEnd(t_, q, n_, info);
      }
    }
    return false;
  }

  // Whether white space next to this tag never shows: it starts or ends a
  // block a browser builds (a table's part only in a table, an end tag only
  // where it ends something).
  // Text a parser moves out of a table goes right before it: a table's
  // start is no edge for the white space in front of it.
  bool IsEdge(bool end, uint32_t key, uint32_t flags, bool after = false) const {
    if (!(flags & kEdge)) return false;
    if (end) return elements_.EndActs(key, flags);
    if (after && (flags & kTable)) return false;
    const bool part = (flags & kTablePart) && !(flags & kClosesParagraph);
    return !part || elements_.InTable();
  }

  // LookUpElement for the name at [from, to), through a small cache of the
  // names met so far as written (pages use a few dozen names, over and
  // over), keyed by their bytes where eight can be read at once.
  const ElementInfo& Element(size_t from, size_t to) const {
    const size_t length = to - from;
    if (length == 0 || length > 8 || from + 8 > n_) return LookUpElement(t_ + from, length);
    uint64_t word;
    std::memcpy(&word, t_ + from, 8);
    if (length < 8) word &= (uint64_t{1} << (8 * length)) - 1;
    const size_t slot = static_cast<size_t>((word * 0x9E3779B97F4A7C15ull) >> 58);
    NameCache& entry = names_[slot];
    if (entry.info != nullptr && entry.word == word && entry.length == length) return *entry.info;
    const ElementInfo& info = LookUpElement(t_ + from, length);
    entry = {word, length, &info};
    return info;
  }

  // Whether the options give this element its shorter name.
  bool Renamed(const ElementInfo& info) const {
    return ((info.flags & kRenamedSimple) && o_.SimpleTags) ||
           ((info.flags & kRenamedBlockquote) && o_.BlockquoteToUl);
  }

  // The key the model knows an element by: its name in the result.
  uint32_t ResultKey(const ElementInfo& info, size_t nameFrom, size_t nameTo) const {
    if (Renamed(info)) return LookUpElement(info.rename.data(), info.rename.size()).id;
    return ElementKey(info, t_ + nameFrom, nameTo - nameFrom);
  }

  // --- White space

  // A run of white space (spaces, CR, LF, and the comments that go) from p;
  // returns where it ends.
  size_t Whitespace(size_t p) {
    size_t q = p;
    size_t spaces = 0;
    bool removed = false;
    char lastBreak = 0;
    while (q < n_) {
      const char c = t_[q];
      if (c == ' ') {
        ++spaces;
        ++q;
      } else if (c == '\n' || c == '\r') {
        lastBreak = c;
        ++q;
      } else if (c == '<' && IsRemovableComment(q, q == p)) {
        removed = true;
        q = CommentEnd(t_, q, n_);
      } else {
        break;
      }
    }
    const size_t e = q;

    bool family = false;
    const bool rightEdge = EdgeAfter(e, &family);
    const bool leftEdge = last_ == Side::kEdge;
    // A table's own text leaves the table with the white space beside it.
    const bool edge = elements_.InTableText() ? leftEdge && rightEdge : leftEdge || rightEdge;
    cur_.KeepUntil(p);
    // A run that starts the result stays where a byte order mark follows
    // it: a browser would take the mark as one once it is first.
    const bool beforeMark =
        cur_.out() == 0 && n_ - e >= 3 && std::memcmp(t_ + e, "\xEF\xBB\xBF", 3) == 0;
    const bool deletable = edge && !elements_.Hazard() && !beforeMark;

    const bool afterGreater = cur_.LastOut() == '>';
    if (o_.CollapseText) {
      // Nothing where it does not show, else one byte: a space, or the line
      // break of a run without one. The space option's lower-case letter
      // is written as it would be without this option.
      if (o_.Spaces && deletable && afterGreater && family && spaces >= 1 &&
          (o_.AllReturns || lastBreak == 0))
        lowerInitial_ = true;
      const char one = deletable ? 0 : spaces > 0 ? ' ' : lastBreak;
      if (!removed && e - p == 1 && one == t_[p]) {
        cur_.KeepUntil(e);
        return e;
      }
      cur_.Drop(e - p);
      if (one != 0) cur_.Emit(std::string_view(&one, 1), 0);
      return e;
    }
    if (o_.AllReturns) {
      size_t keep = o_.Spaces && spaces > 1 ? 1 : spaces;
      char single = 0;
      if (keep == 0 && !deletable && lastBreak != 0) single = lastBreak;
      if (keep == 1 && o_.Spaces && deletable && afterGreater && family) {
        keep = 0;
        lowerInitial_ = true;
      }
      const bool same = !removed && lastBreak == 0 && keep == spaces && single == 0;
      if (same) {
        cur_.KeepUntil(e);
        return e;
      }
      if (single != 0 && !removed && e - p == 1) {
        cur_.KeepUntil(e);  // the lone line break it already is
        return e;
      }
      cur_.Drop(e - p);
      if (single != 0) {
        cur_.Emit(std::string_view(&single, 1), 0);
      } else if (keep > 0) {
        // At most the spaces the run held, written where it stood.
        static constexpr char kSpaces[64] = {
            ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
            ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
            ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
            ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
        while (keep > 0) {
          const size_t k = keep < sizeof kSpaces ? keep : sizeof kSpaces;
          cur_.Emit(std::string_view(kSpaces, k), 0);
          keep -= k;
        }
      }
      return e;
    }

    // Byte by byte: doubled CR or LF made one ("Remove excessive returns"),
    // runs of spaces made one (the space option), comments that go dropped.
    char previous = 0;
    size_t kept = 0;
    size_t skipTo = 0;
    auto keepByte = [&](size_t k) {
      if (k < skipTo) return false;
      const char c = t_[k];
      if (c == '<') {
        skipTo = CommentEnd(t_, k, n_);
        return false;
      }
      const bool drop =
          (c == previous) && ((c == ' ' && o_.Spaces) || ((c == '\r' || c == '\n') && o_.Returns));
      if (drop) return false;
      previous = c;
      ++kept;
      return true;
    };
    // Find out first whether anything changes, to move nothing if not.
    {
      char prev = 0;
      bool any = removed;
      for (size_t k = p; k < e && !any; ++k) {
        const char c = t_[k];
        any = (c == prev) && ((c == ' ' && o_.Spaces) || ((c == '\r' || c == '\n') && o_.Returns));
        prev = c;
      }
      const bool lone = e - p == 1 && t_[p] == ' ';
      if (!any && !(lone && o_.Spaces && deletable && afterGreater && family)) {
        cur_.KeepUntil(e);
        return e;
      }
    }
    cur_.Select(e - p, keepByte);
    if (kept == 1 && previous == ' ' && o_.Spaces && deletable && afterGreater && family) {
      cur_.Truncate(cur_.out() - 1);
      lowerInitial_ = true;
    }
    return e;
  }

  // Whether what follows a run of white space ending at e is the edge of an
  // element that shows no white space there, looking past what renders
  // nothing; `family` says whether a tag of t, l or p of those (or of the
  // invisible ones) follows at once, for the space option.
  bool EdgeAfter(size_t e, bool* family) {
    if (e >= n_) return true;
    if (t_[e] != '<') return false;
    const Markup m = ClassifyMarkup(t_, e, n_);
    if (m == Markup::kStartTag || m == Markup::kEndTag) {
      const size_t nameFrom = e + (m == Markup::kEndTag ? 2 : 1);
      const size_t nameTo = NameEnd(t_, nameFrom, n_, Wide());
      const ElementInfo& info = Element(nameFrom, nameTo);
      lookedUpAt_ = e;
      lookedUpNameTo_ = nameTo;
      lookedUp_ = &info;
      const char initial = AsciiLower(t_[nameFrom]);
      *family = (info.flags & (kEdge | kInvisible)) &&
                (initial == 't' || initial == 'l' || initial == 'p');
      if (!(info.flags & kInvisible))
        return IsEdge(m == Markup::kEndTag, ResultKey(info, nameFrom, nameTo), info.flags, true);
    } else if (m != Markup::kComment && m != Markup::kBogus && m != Markup::kNothing) {
      return false;
    }
    return EdgeBeyondInvisible(e);
  }

  bool EdgeBeyondInvisible(size_t from) {
    if (lookFrom_ <= from && from <= lookTo_) return lookEdge_;
    size_t q = from;
    bool edge = false;
    while (true) {
      if (q >= n_) {
        edge = true;
        break;
      }
      const char c = t_[q];
      if (IsRunByte(static_cast<unsigned char>(c))) {
        ++q;
        continue;
      }
      if (c != '<') break;
      const Markup m = ClassifyMarkup(t_, q, n_);
      if (m == Markup::kComment) {
        q = CommentEnd(t_, q, n_);
        continue;
      }
      if (m == Markup::kBogus) {
        q = BogusEnd(t_, q, n_);
        continue;
      }
      if (m == Markup::kNothing) {
        q += 3;
        continue;
      }
      if (m != Markup::kStartTag && m != Markup::kEndTag) break;
      const bool end = m == Markup::kEndTag;
      const size_t nameFrom = q + (end ? 2 : 1);
      const size_t nameTo = NameEnd(t_, nameFrom, n_, Wide());
      const ElementInfo& info = Element(nameFrom, nameTo);
      if (!(info.flags & kInvisible)) {
        edge = IsEdge(end, ResultKey(info, nameFrom, nameTo), info.flags, true);
        break;
      }
      const size_t tagEnd = TagEnd(t_, nameTo, n_, Wide());
      if (tagEnd == 0) {
        edge = true;  // the rest is one tag a browser drops
        q = n_;
        break;
      }
      q = end ? tagEnd : ContentEnd(t_, tagEnd, n_, info);
    }
    lookFrom_ = from;
    lookTo_ = q;
    lookEdge_ = edge;
    return edge;
  }

  static constexpr size_t kMaxDrops = 64;

  char* t_;
  size_t n_;
  const TCompressOptions& o_;
  ScanWidth width_;
  Cursors cur_;
  bool runs_ = false;
  bool webbots_ = false;
  bool comments_ = false;
  bool collapse_ = false;
  // The charset references are written in; kOther where none are.
  Charset charset_ = Charset::kOther;
  size_t foreignDepth_ = 0;
  size_t ampersand_ = 0;
  // The tags that wait for the next tag to tell whether they go, in a row
  // in the output.
  struct Waiting {
    size_t outFrom, outTo;
    OmissibleTag tag;
  };
  Waiting waitingTags_[kMaxWaitingTags];
  size_t waiting_ = 0;
  size_t tableStarts_ = 0;
  size_t paragraphTables_ = 0;
  Side last_ = Side::kEdge;  // the start of the document shows no white space
  size_t preDepth_ = 0;
  bool centreOpen_ = false;
  bool lowerInitial_ = false;
  size_t lookFrom_ = 1, lookTo_ = 0;
  bool lookEdge_ = false;
  OpenElements elements_;
  // The tag the last run of white space looked at, for the tag itself.
  size_t lookedUpAt_ = SIZE_MAX;
  size_t lookedUpNameTo_ = 0;
  const ElementInfo* lookedUp_ = nullptr;
  struct NameCache {
    uint64_t word;
    size_t length;
    const ElementInfo* info;
  };
  mutable NameCache names_[64] = {};
  Drop drops_[kMaxDrops];
};

}  // namespace

Charset DeclaredCharset(const char* t, size_t n, bool wide) {
  const Charset marked = CharsetOfMark(t, n);
  if (marked != Charset::kUnknown) return marked;
  size_t p = 0;
  while ((p = NextTag(t, p, n)) < n) {
    const bool end = t[p + 1] == '/';
    const size_t nameFrom = p + (end ? 2 : 1);
    const size_t nameTo = NameEnd(t, nameFrom, n, wide);
    const size_t tagEnd = TagEnd(t, nameTo, n, wide);
    if (tagEnd == 0) return Charset::kUnknown;
    const ElementInfo& info = LookUpElement(t + nameFrom, nameTo - nameFrom);
    if (!end && ElementName(info) == "meta") {
      const Charset declared = CharsetOfMeta(t + nameTo, tagEnd - nameTo);
      if (declared != Charset::kUnknown) return declared;
    }
    p = end ? tagEnd : ContentEnd(t, tagEnd, n, info);
  }
  return Charset::kUnknown;
}

size_t RewriteDocument(char* text, size_t length, const TCompressOptions& options,
                       ScanWidth width) {
  if (length == 0) return 0;
  const TCompressOptions& o = options;
  if (!(o.InvCommas || o.AllReturns || o.Returns || o.Spaces || o.SimpleTags || o.Center ||
        o.BlockquoteToUl || o.CollapseText || o.Comments || o.VoidSlash || o.References ||
        o.EndTags))
    return length;  // nothing to rewrite: not even a walk
  Rewriter rewriter(text, length, options, width);
  return rewriter.Run();
}
