#include "tests/optimizer/Oracle.h"

#include <string_view>

namespace {

constexpr char kCr = '\r';

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// `pattern` (lower case) at `p`, ASCII case ignored, wholly inside the text.
bool MatchAt(const std::string& text, size_t p, std::string_view pattern) {
  if (p + pattern.size() > text.size()) return false;
  for (size_t k = 0; k < pattern.size(); ++k)
    if (Lower(text[p + k]) != pattern[k]) return false;
  return true;
}

// --- Quote removal ---------------------------------------------------------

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
    if (text[p] == '<' && !(p + 1 < text.size() && text[p + 1] == '!')) {
      bool apostrophe = false;
      for (size_t k = p + 1; k < text.size() && text[k] != '>'; ++k)
        if (text[k] == '\'') apostrophe = true;
      if (apostrophe) {
        ++p;
        continue;
      }
      // Process the tag.
      size_t t = p;
      for (;;) {
        if (text[t] == '>') break;  // 1
        ++t;                        // 2
        if (t >= text.size()) return;
        bool exempt = false;
        size_t skip = 0;
        if (MatchAt(text, t, "value=\"")) {
          exempt = true;
          skip = 7;
        } else if (MatchAt(text, t, "alt=\"")) {
          exempt = true;
          skip = 5;
        }
        if (exempt) {  // 3
          size_t a = t;
          size_t c = t + skip;
          bool space = false;
          while (c < text.size() && text[c] != '"') {
            if (text[c] == ' ') space = true;
            ++c;
          }
          if (c >= text.size()) return;
          t = c + 1;
          if (t >= text.size()) return;
          if (!space) t = a;
        }
        if (text[t] == '"') {  // 4
          text.erase(t, 1);
          --t;
        }
      }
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
    const ReplaceCall calls[] = {
        {"<strong>", "<b>", false, true}, {"</strong>", "</b>", false, true},
        {"<em>", "<i>", false, true},     {"</em>", "</i>", false, true},
        {"<strike>", "<s>", false, true}, {"</strike>", "</s>", false, true},
    };
    for (const ReplaceCall& c : calls) ReplaceSequence(doc, c, o.Webbots);
  }
  if (o.BlockquoteToUl) {
    ReplaceSequence(doc, {"<blockquote>", "<ul>", false, true}, o.Webbots);
    ReplaceSequence(doc, {"</blockquote>", "</ul>", false, true}, o.Webbots);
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
