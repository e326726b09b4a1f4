/*
 * Finds character references that a browser reads as one character, and works out the shorter
 * bytes that can replace each one in the document's charset. CharsetOfMark and CharsetOfMeta map a
 * byte order mark, or a meta tag's bytes, to a Charset. DecodeReference parses one reference at a
 * '&', either numeric or named; named ones are found by binary search in kNamed. It then passes
 * the code point to Written, which decides whether the character may stand in text and encodes it
 * through Utf8 or Windows1252. A result is returned only when it is strictly shorter than the
 * reference; otherwise the default DecodedReference, with length 0, comes back.
 */
#include "optimizer/References.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/Ascii.h"

namespace {

// One table entry: the name as written between '&' and ';', and the code point it stands for.
struct Named {
  std::string_view name;
  uint32_t code;
};

// The named references whose characters are common in pages, by name (as
// a browser spells them: case counts). A name not here is left as written.
constexpr Named kNamed[] = {
    {"AElig", 0xC6},    {"Aacute", 0xC1},  {"Acirc", 0xC2},   {"Agrave", 0xC0},
    {"Alpha", 0x391},   {"Aring", 0xC5},   {"Atilde", 0xC3},  {"Auml", 0xC4},
    {"Beta", 0x392},    {"Ccedil", 0xC7},  {"Chi", 0x3A7},    {"Dagger", 0x2021},
    {"Delta", 0x394},   {"ETH", 0xD0},     {"Eacute", 0xC9},  {"Ecirc", 0xCA},
    {"Egrave", 0xC8},   {"Epsilon", 0x395}, {"Eta", 0x397},   {"Euml", 0xCB},
    {"Gamma", 0x393},   {"Iacute", 0xCD},  {"Icirc", 0xCE},   {"Igrave", 0xCC},
    {"Iota", 0x399},    {"Iuml", 0xCF},    {"Kappa", 0x39A},  {"Lambda", 0x39B},
    {"Mu", 0x39C},      {"Ntilde", 0xD1},  {"Nu", 0x39D},     {"OElig", 0x152},
    {"Oacute", 0xD3},   {"Ocirc", 0xD4},   {"Ograve", 0xD2},  {"Omega", 0x3A9},
    {"Omicron", 0x39F}, {"Oslash", 0xD8},  {"Otilde", 0xD5},  {"Ouml", 0xD6},
    {"Phi", 0x3A6},     {"Pi", 0x3A0},     {"Prime", 0x2033}, {"Psi", 0x3A8},
    {"Rho", 0x3A1},     {"Scaron", 0x160}, {"Sigma", 0x3A3},  {"THORN", 0xDE},
    {"Tau", 0x3A4},     {"Theta", 0x398},  {"Uacute", 0xDA},  {"Ucirc", 0xDB},
    {"Ugrave", 0xD9},   {"Upsilon", 0x3A5}, {"Uuml", 0xDC},   {"Xi", 0x39E},
    {"Yacute", 0xDD},   {"Yuml", 0x178},   {"Zeta", 0x396},   {"aacute", 0xE1},
    {"acirc", 0xE2},    {"acute", 0xB4},   {"aelig", 0xE6},   {"agrave", 0xE0},
    {"alpha", 0x3B1},   {"amp", '&'},      {"apos", '\''},    {"aring", 0xE5},   {"atilde", 0xE3},
    {"auml", 0xE4},     {"bdquo", 0x201E}, {"beta", 0x3B2},   {"brvbar", 0xA6},
    {"bull", 0x2022},   {"ccedil", 0xE7},  {"cedil", 0xB8},   {"cent", 0xA2},
    {"chi", 0x3C7},     {"clubs", 0x2663}, {"copy", 0xA9},    {"curren", 0xA4},
    {"dagger", 0x2020}, {"darr", 0x2193},  {"deg", 0xB0},     {"delta", 0x3B4},
    {"diams", 0x2666},  {"divide", 0xF7},  {"eacute", 0xE9},  {"ecirc", 0xEA},
    {"egrave", 0xE8},   {"emsp", 0x2003},  {"ensp", 0x2002},  {"epsilon", 0x3B5},
    {"eta", 0x3B7},     {"eth", 0xF0},     {"euml", 0xEB},    {"euro", 0x20AC},
    {"frac12", 0xBD},   {"frac14", 0xBC},  {"frac34", 0xBE},  {"gamma", 0x3B3},
    {"ge", 0x2265},     {"gt", '>'},       {"harr", 0x2194},  {"hearts", 0x2665},
    {"hellip", 0x2026}, {"iacute", 0xED},  {"icirc", 0xEE},   {"iexcl", 0xA1},
    {"igrave", 0xEC},   {"infin", 0x221E}, {"iota", 0x3B9},   {"iquest", 0xBF},
    {"iuml", 0xEF},     {"kappa", 0x3BA},  {"lambda", 0x3BB}, {"laquo", 0xAB},
    {"larr", 0x2190},   {"ldquo", 0x201C}, {"le", 0x2264},    {"lsaquo", 0x2039},
    {"lsquo", 0x2018},  {"lt", '<'},       {"macr", 0xAF},    {"mdash", 0x2014}, {"micro", 0xB5},
    {"middot", 0xB7},   {"minus", 0x2212}, {"mu", 0x3BC},     {"nbsp", 0xA0},
    {"ndash", 0x2013},  {"ne", 0x2260},    {"not", 0xAC},     {"ntilde", 0xF1},
    {"nu", 0x3BD},      {"oacute", 0xF3},  {"ocirc", 0xF4},   {"oelig", 0x153},
    {"ograve", 0xF2},   {"omega", 0x3C9},  {"omicron", 0x3BF}, {"ordf", 0xAA},
    {"ordm", 0xBA},     {"oslash", 0xF8},  {"otilde", 0xF5},  {"ouml", 0xF6},
    {"para", 0xB6},     {"permil", 0x2030}, {"phi", 0x3C6},   {"pi", 0x3C0},
    {"plusmn", 0xB1},   {"pound", 0xA3},   {"prime", 0x2032}, {"psi", 0x3C8},
    {"quot", '"'},      {"raquo", 0xBB},   {"rarr", 0x2192},  {"rdquo", 0x201D},
    {"reg", 0xAE},      {"rho", 0x3C1},    {"rsaquo", 0x203A}, {"rsquo", 0x2019},
    {"sbquo", 0x201A},  {"scaron", 0x161}, {"sect", 0xA7},    {"shy", 0xAD},
    {"sigma", 0x3C3},   {"sigmaf", 0x3C2}, {"spades", 0x2660}, {"sup1", 0xB9},
    {"sup2", 0xB2},     {"sup3", 0xB3},    {"szlig", 0xDF},   {"tau", 0x3C4},
    {"theta", 0x3B8},   {"thinsp", 0x2009}, {"thorn", 0xFE},  {"times", 0xD7},
    {"trade", 0x2122},  {"uacute", 0xFA},  {"uarr", 0x2191},  {"ucirc", 0xFB},
    {"ugrave", 0xF9},   {"uml", 0xA8},     {"upsilon", 0x3C5}, {"uuml", 0xFC},
    {"xi", 0x3BE},      {"yacute", 0xFD},  {"yen", 0xA5},     {"yuml", 0xFF},
    {"zeta", 0x3B6},
};

// DecodeReference looks names up with std::lower_bound, which gives wrong misses unless the table
// stays sorted by byte order (uppercase before lowercase); adding an entry out of order fails the
// build here.
static_assert(std::is_sorted(std::begin(kNamed), std::end(kNamed),
                             [](const Named& a, const Named& b) { return a.name < b.name; }));

// Caps the name scan: at most kLongestName + 1 letters and digits are read, so a long run of them
// costs little and then simply fails the lookup.
constexpr size_t kLongestName = 8;

bool IsAlnum(unsigned char c) {
  // Subtracting 'a' from a byte with bit 0x20 set wraps to a large unsigned char for anything
  // below 'a', so one comparison covers both letter ranges. For example, 'Q' | 0x20 is 'q', which
  // gives 16.
  return (c >= '0' && c <= '9') || static_cast<unsigned char>((c | 0x20) - 'a') < 26;
}

// Writes code as 1 to 4 UTF-8 bytes into out, which must hold 4, and returns the count. For
// example, 0xE9 gives C3 A9 and 0x20AC gives E2 82 AC.
size_t Utf8(uint32_t code, char* out) {
  if (code < 0x80) {
    out[0] = static_cast<char>(code);
    return 1;
  }
  if (code < 0x800) {
    out[0] = static_cast<char>(0xC0 | (code >> 6));
    out[1] = static_cast<char>(0x80 | (code & 0x3F));
    return 2;
  }
  if (code < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (code >> 12));
    out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (code & 0x3F));
    return 3;
  }
  // Only code points up to 0x10FFFF reach this point, because Written rejects larger ones first.
  out[0] = static_cast<char>(0xF0 | (code >> 18));
  out[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (code & 0x3F));
  return 4;
}

// The characters windows-1252 writes at 0x80 to 0x9F (0 where it writes a
// control instead).
constexpr uint16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The byte windows-1252 writes the character as, or 0.
unsigned char Windows1252(uint32_t code) {
  // From 0xA0 to 0xFF the byte equals the code point, so no lookup is needed.
  if (code >= 0xA0 && code <= 0xFF) return static_cast<unsigned char>(code);
  // A linear search of the 32 slots; slots holding 0 are skipped so that no code ever matches an
  // empty slot.
  for (unsigned k = 0; k < 32; ++k)
    if (kWindows1252High[k] != 0 && kWindows1252High[k] == code)
      return static_cast<unsigned char>(0x80 + k);
  return 0;
}

// The character written in the charset, as `bytes`; 0 when it may not
// stand for its reference in text. ASCII: punctuation that neither starts
// mark-up after a '<' (/ ! ?) nor joins into a reference (& # ;), and '&'
// and '<' only before white space, where they start nothing. Letters and
// digits could join into a reference or a tag; below U+00A0 numeric
// references are remapped or are white space and controls.
size_t Written(uint32_t code, Charset charset, bool spaceAfter, char* bytes) {
  if (code < 0x80) {
    bool ok;
    // '&' or '<' followed by white space opens neither a reference nor a tag, so these two are
    // allowed only then.
    if (code == '&' || code == '<') {
      ok = spaceAfter;
    } else {
      // This excludes controls, space, DEL, letters and digits, and the bytes that can join into a
      // reference or into mark-up after a '<'.
      ok = code > 0x20 && code < 0x7F && !IsAlnum(static_cast<unsigned char>(code)) &&
           code != '#' && code != ';' && code != '/' && code != '!' && code != '?';
    }
    if (!ok) return 0;
    bytes[0] = static_cast<char>(code);
    return 1;
  }
  // Numeric references from 0x80 to 0x9F are remapped by browsers, so their code point is not the
  // character that would be read.
  if (code < 0xA0 || code > 0x10FFFF) return 0;
  if (code >= 0xD800 && code <= 0xDFFF) return 0;
  // Noncharacters: U+FDD0 to U+FDEF, and the last two code points of every plane (xxFFFE and
  // xxFFFF).
  if ((code >= 0xFDD0 && code <= 0xFDEF) || (code & 0xFFFE) == 0xFFFE) return 0;
  if (charset == Charset::kUtf8) return Utf8(code, bytes);
  if (charset == Charset::kWindows1252) {
    const unsigned char b = Windows1252(code);
    if (b == 0) return 0;
    bytes[0] = static_cast<char>(b);
    return 1;
  }
  // kUnknown ends here too: with no declared charset, only the ASCII punctuation above is ever
  // written.
  return 0;
}

// The charset a label names, per the labels browsers know for UTF-8 and
// windows-1252.
Charset CharsetOfLabel(std::string_view label) {
  // The comparisons are exact, so the label must already be lowercased; CharsetOfMeta does that
  // before calling.
  for (std::string_view name : {"utf-8", "utf8", "unicode-1-1-utf-8", "unicode11utf8",
                                "unicode20utf8", "x-unicode20utf8"})
    if (label == name) return Charset::kUtf8;
  for (std::string_view name :
       {"windows-1252", "iso-8859-1", "iso8859-1", "iso88591", "iso_8859-1", "iso_8859-1:1987",
        "latin1", "l1", "cp1252", "x-cp1252", "cp819", "ibm819", "iso-ir-100", "csisolatin1",
        "us-ascii", "ascii", "ansi_x3.4-1968"})
    if (label == name) return Charset::kWindows1252;
  return Charset::kOther;
}

}  // namespace

Charset CharsetOfMark(const char* text, size_t length) {
  if (length >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) return Charset::kUtf8;
  if (length >= 2) {
    const auto b0 = static_cast<unsigned char>(text[0]), b1 = static_cast<unsigned char>(text[1]);
    // A UTF-16 mark, in either byte order, gives kOther, so every reference is left as written.
    if ((b0 == 0xFE && b1 == 0xFF) || (b0 == 0xFF && b1 == 0xFE)) return Charset::kOther;
  }
  return Charset::kUnknown;
}

Charset CharsetOfMeta(const char* tag, size_t length) {
  // The search works on a lowercased copy, so "Charset=UTF-8" matches the same way as
  // "charset=utf-8".
  const std::string lowered = AsciiLowered(std::string(tag, length));
  const size_t at = lowered.find("charset");
  if (at == std::string::npos) return Charset::kUnknown;
  size_t v = at + 7;
  while (v < lowered.size() && (lowered[v] == ' ' || lowered[v] == '\t')) ++v;
  // A "charset" with no '=' after it gives kOther, not kUnknown, so the document is treated as
  // declaring a charset this code does not handle.
  if (v >= lowered.size() || lowered[v] != '=') return Charset::kOther;
  ++v;
  // Quotes are skipped so that both charset="utf-8" and content="...; charset=utf-8" reach the
  // label.
  while (v < lowered.size() &&
         (lowered[v] == ' ' || lowered[v] == '\t' || lowered[v] == '"' || lowered[v] == '\''))
    ++v;
  size_t e = v;
  while (e < lowered.size() &&
         (IsAlnum(static_cast<unsigned char>(lowered[e])) || lowered[e] == '-' ||
          lowered[e] == '_' || lowered[e] == ':' || lowered[e] == '.'))
    ++e;
  // An empty label, as in "charset=;", matches no name and gives kOther. For example, "text/html;
  // charset=iso-8859-1" gives kWindows1252.
  return CharsetOfLabel(std::string_view(lowered).substr(v, e - v));
}

DecodedReference DecodeReference(const char* text, size_t p, size_t n, Charset charset) {
  DecodedReference none;
  size_t q = p + 1;
  uint32_t code = 0;
  if (q < n && text[q] == '#') {
    ++q;
    const bool hex = q < n && (text[q] == 'x' || text[q] == 'X');
    if (hex) ++q;
    const size_t digitsFrom = q;
    // Eight digits at most: even eight hex digits fit in uint32_t. A ninth digit leaves q on a
    // digit rather than ';', so the reference is rejected.
    for (; q < n && q - digitsFrom < 8; ++q) {
      const unsigned char c = static_cast<unsigned char>(text[q]);
      uint32_t d;
      if (c >= '0' && c <= '9') {
        d = c - '0';
      } else if (hex && static_cast<unsigned char>((c | 0x20) - 'a') < 6) {
        d = (c | 0x20) - 'a' + 10;
      } else {
        break;
      }
      code = code * (hex ? 16 : 10) + d;
    }
    // The ';' must follow the digits directly. "&#;" and "&#x;" have no digits and fail, as do
    // references cut off at n.
    if (q == digitsFrom || q >= n || text[q] != ';') return none;
  } else {
    const size_t nameFrom = q;
    while (q < n && q - nameFrom <= kLongestName && IsAlnum(static_cast<unsigned char>(text[q])))
      ++q;
    if (q == nameFrom || q >= n || text[q] != ';') return none;
    const std::string_view name(text + nameFrom, q - nameFrom);
    // This finds the first entry not below the name; an exact match is checked next, so "Amp" or
    // "ampx" finds nothing.
    const Named* found = std::lower_bound(std::begin(kNamed), std::end(kNamed), name,
                                          [](const Named& a, std::string_view b) {
                                            return a.name < b;
                                          });
    if (found == std::end(kNamed) || found->name != name) return none;
    code = found->code;
  }
  // Only the byte right after ';' counts, and the end of the text counts as no white space.
  const bool spaceAfter = q + 1 < n && (text[q + 1] == ' ' || text[q + 1] == '\t' ||
                                        text[q + 1] == '\n' || text[q + 1] == '\r' ||
                                        text[q + 1] == '\f');
  DecodedReference r;
  r.count = Written(code, charset, spaceAfter, r.bytes);
  r.length = q + 1 - p;
  // Returned only when the character is shorter than the reference. For example, "&eacute;" has
  // length 8 and UTF-8 count 2, so it is replaced; "&#38;" followed by a space has length 5 and
  // count 1, so it is also replaced.
  if (r.count == 0 || r.count >= r.length) return none;
  return r;
}
