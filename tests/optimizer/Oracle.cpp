#include "tests/optimizer/Oracle.h"

#include <string_view>

#include "platform/Ascii.h"

namespace {

constexpr char kCr = '\r';

// `pattern` (lower case) at `p`, ASCII case ignored, wholly inside the text.
bool MatchAt(const std::string& text, size_t p, std::string_view pattern) {
  return p <= text.size() && StartsWithIgnoringAsciiCase(std::string_view(text).substr(p), pattern);
}

// --- Quote removal ---------------------------------------------------------

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Where a browser reading a tag stands after each byte.
enum class InTag {
  kName,            // the tag's own name
  kBeforeAttrName,  // white space before an attribute
  kAttrName,
  kAfterAttrName,  // white space after a name, before '=' or the next name
  kBeforeValue,    // after '=' (and any white space)
  kUnquotedValue,
  kAfterQuotedValue,
  kSelfClosing,  // after a '/'
};

// A double-quoted value whose quotes may go: not empty and holding no byte
// that needs the quotes.
bool PlainValue(const std::string& text, size_t from, size_t to) {
  if (from == to) return false;
  for (size_t k = from; k < to; ++k) {
    const char b = text[k];
    if (IsSpace(b) || b == '"' || b == '\'' || b == '=' || b == '<' || b == '>' || b == '`')
      return false;
  }
  return true;
}

// Reads the tag whose '<' is at `t`, byte by byte as a browser does, and
// takes the quotes off the double-quoted values that can do without them.
// True with `t` at the tag's '>'; false when the text ends inside the tag
// or inside a quoted value (the pass ends).
bool ProcessTag(std::string& text, size_t& t) {
  InTag s = InTag::kName;
  size_t k = t + 1;
  if (text[k] == '/') ++k;
  for (; k < text.size(); ++k) {
    const char b = text[k];
    if (b == '>') {  // in any state, also where a value is missing
      t = k;
      return true;
    }
    switch (s) {
      case InTag::kName:
        if (IsSpace(b)) s = InTag::kBeforeAttrName;
        if (b == '/') s = InTag::kSelfClosing;
        break;
      case InTag::kBeforeAttrName:
      case InTag::kSelfClosing:
        if (IsSpace(b)) {
          s = InTag::kBeforeAttrName;
        } else if (b == '/') {
          s = InTag::kSelfClosing;
        } else {
          s = InTag::kAttrName;  // '=' here is the first byte of a name
        }
        break;
      case InTag::kAttrName:
      case InTag::kAfterAttrName:
        if (IsSpace(b)) {
          s = InTag::kAfterAttrName;
        } else if (b == '/') {
          s = InTag::kSelfClosing;
        } else if (b == '=') {
          s = InTag::kBeforeValue;
        } else {
          s = InTag::kAttrName;
        }
        break;
      case InTag::kBeforeValue:
        if (b == '"' || b == '\'') {
          const size_t close = text.find(b, k + 1);
          if (close == std::string::npos) return false;
          if (b == '"' && text[k - 1] == '=' && PlainValue(text, k + 1, close) &&
              close + 1 < text.size() && (IsSpace(text[close + 1]) || text[close + 1] == '>')) {
            text.erase(close, 1);
            text.erase(k, 1);
            k = close - 2;  // the value's last byte
          } else {
            k = close;
          }
          s = InTag::kAfterQuotedValue;
        } else if (!IsSpace(b)) {
          s = InTag::kUnquotedValue;
        }
        break;
      case InTag::kUnquotedValue:
        if (IsSpace(b)) s = InTag::kBeforeAttrName;
        break;
      case InTag::kAfterQuotedValue:
        if (IsSpace(b)) {
          s = InTag::kBeforeAttrName;
        } else if (b == '/') {
          s = InTag::kSelfClosing;
        } else {
          s = InTag::kAttrName;
        }
        break;
    }
  }
  return false;
}

void RemoveQuotes(std::string& text) {
  size_t p = 0;
  while (p < text.size()) {
    if (MatchAt(text, p, "<script")) {
      size_t q = p + 1;
      while (q < text.size() && !MatchAt(text, q, "</script")) ++q;
      if (q >= text.size()) return;
      p = q + 2;
      continue;
    }
    // A tag opens where a browser sees one: "<" and a letter, or "</" and
    // a letter.
    const bool opens = text[p] == '<' && p + 1 < text.size() &&
                       (IsLetter(text[p + 1]) ||
                        (text[p + 1] == '/' && p + 2 < text.size() && IsLetter(text[p + 2])));
    if (opens) {
      bool apostrophe = false;
      for (size_t k = p + 1; k < text.size() && text[k] != '>'; ++k)
        if (text[k] == '\'') apostrophe = true;
      if (apostrophe) {
        ++p;
        continue;
      }
      size_t t = p;
      if (!ProcessTag(text, t)) return;
      p = t + 1;
      continue;
    }
    ++p;
  }
}

// --- Sequence replacement --------------------------------------------------

struct ReplaceCall {
  std::string_view find;
  std::string_view replacement;
  bool protectPreformatted;
  bool protectScripts;
};

// Moves i past a protected region; false when the closer never comes.
bool SkipRegion(const std::string& text, size_t& i, std::string_view closer) {
  size_t p = i + 1;
  while (p < text.size() && !MatchAt(text, p, closer)) ++p;
  if (p >= text.size()) return false;
  i = p + 2;
  return true;
}

bool DeletionAllowed(const std::string& text, size_t i, size_t findLength) {
  if (i == 0) return true;
  char before = text[i - 1];
  if (before == '>' || before == ' ') return true;
  size_t after = i + findLength;
  if (after >= text.size()) return true;
  char next = text[after];
  return next == '<' || next == ' ' || next == '\r' || next == '\n';
}

void ReplaceSequence(std::string& text, const ReplaceCall& call, bool webbots) {
  size_t i = 0;
  while (i < text.size()) {
    if (call.protectPreformatted && MatchAt(text, i, "<textarea")) {
      if (!SkipRegion(text, i, "</textarea>")) return;
    } else if (call.protectPreformatted && MatchAt(text, i, "<pre")) {
      if (!SkipRegion(text, i, "</pre>")) return;
    } else if (call.protectScripts && MatchAt(text, i, "<script")) {
      if (!SkipRegion(text, i, "</script>")) return;
    } else if (MatchAt(text, i, call.find) &&
               (!call.replacement.empty() || DeletionAllowed(text, i, call.find.size()))) {
      text.replace(i, call.find.size(), call.replacement);
    } else if (call.find[0] == kCr && text[i] == '<') {
      if (webbots && MatchAt(text, i, "<!--webbot")) {
        size_t g = text.find('>', i + 1);
        if (g == std::string::npos) return;
        text.erase(i, g - i + 1);  // the scan resumes at the removal point
      } else {
        size_t g = text.find('>', i);
        if (g == std::string::npos) return;
        i = g + 1;
      }
    } else {
      ++i;
    }
  }
}

// --- Tag renaming ----------------------------------------------------------

// One rename call: `find` ("<strong", "</em", ...) becomes `replacement`
// where the name ends there, at a '>' or white space, outside scripts.
void RenameTag(std::string& text, std::string_view find, std::string_view replacement) {
  size_t i = 0;
  while (i < text.size()) {
    if (MatchAt(text, i, "<script")) {
      if (!SkipRegion(text, i, "</script>")) return;
    } else if (MatchAt(text, i, find) && i + find.size() < text.size() &&
               (text[i + find.size()] == '>' || IsSpace(text[i + find.size()]))) {
      text.replace(i, find.size(), replacement);
    } else {
      ++i;
    }
  }
}

// --- Centre conversion -----------------------------------------------------

void ConvertCentre(std::string& text, std::string_view opener) {
  bool seekingCloser = false;
  size_t i = 0;
  while (i < text.size()) {
    if (!seekingCloser && MatchAt(text, i, opener)) {
      text.replace(i, opener.size(), "<center>");
      seekingCloser = true;
    } else if (seekingCloser && MatchAt(text, i, "</p>")) {
      text.replace(i, 4, "</center>");
      seekingCloser = false;
    }
    ++i;
  }
}

}  // namespace

std::string OracleOptimize(std::string doc, const TCompressOptions& o) {
  const std::string_view cr = "\r", lf = "\n", crcr = "\r\r", lflf = "\n\n", crlf = "\r\n";
  if (o.InvCommas) RemoveQuotes(doc);
  if (o.AllReturns || o.Returns) {
    ReplaceSequence(doc, {crcr, cr, true, false}, o.Webbots);
    ReplaceSequence(doc, {lflf, lf, true, false}, o.Webbots);
  }
  if (o.AllReturns) {
    ReplaceSequence(doc, {crlf, "", true, true}, o.Webbots);
    ReplaceSequence(doc, {cr, "", true, true}, o.Webbots);
    ReplaceSequence(doc, {lf, "", true, true}, o.Webbots);
  }
  if (o.Spaces) {
    const ReplaceCall calls[] = {
        {"    ", " ", true, true},     {"   ", " ", true, true},      {"  ", " ", true, true},
        {"  ", " ", true, true},       {" >", ">", true, true},       {"> <t", "><t", true, true},
        {"> </t", "></t", true, true}, {"> <l", "><l", true, true},   {"> </l", "></l", true, true},
        {"> <p", "><p", true, true},   {"> </p", "></p", true, true},
    };
    for (const ReplaceCall& c : calls) ReplaceSequence(doc, c, o.Webbots);
  }
  if (o.SimpleTags) {
    RenameTag(doc, "<strong", "<b");
    RenameTag(doc, "</strong", "</b");
    RenameTag(doc, "<em", "<i");
    RenameTag(doc, "</em", "</i");
    RenameTag(doc, "<strike", "<s");
    RenameTag(doc, "</strike", "</s");
  }
  if (o.BlockquoteToUl) {
    RenameTag(doc, "<blockquote", "<ul");
    RenameTag(doc, "</blockquote", "</ul");
  }
  if (o.Center) {
    ConvertCentre(doc, "<p align=center>");
    ConvertCentre(doc, "<p align=\"center\">");
  }
  return doc;
}

TCompressOptions OptionsFromBits(uint64_t bits) {
  TCompressOptions o;
  o.SimpleTags = bits & 0x01;
  o.Center = bits & 0x02;
  o.InvCommas = bits & 0x04;
  o.Spaces = bits & 0x08;
  o.Returns = bits & 0x10;
  o.AllReturns = bits & 0x20;
  o.Webbots = bits & 0x40;
  o.BlockquoteToUl = bits & 0x80;
  return o;
}
