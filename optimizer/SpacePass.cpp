// The eleven space calls in one scan.
#include "optimizer/Passes.h"

#include "optimizer/Cursors.h"
#include "optimizer/ScanKit.h"
#include "optimizer/StopFinders.h"

namespace {

// Where the space pass has something to decide: a space followed by a space,
// '>' or '<', or a '<' that may open a protected region (followed by "pr",
// "te" or "sc" in either case; the byte-by-byte tail stops at p, s, t). A
// lone space between words is passed over.
size_t NextSpaceStop(const char* text, size_t from, size_t length, ScanWidth width) {
  if (FindAtWidth(
          width, [&] { return SpaceStopBlocksAvx2(text, length, &from); },
          [&](auto lanes) { return SpaceStopBlocks<decltype(lanes)>(text, length, &from); }))
    return from;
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
  const unsigned char f = kAsciiFold[static_cast<unsigned char>(text[k])];
  return f == 't' || f == 'l' || f == 'p' ? k : 0;
}

}  // namespace

size_t CollapseSpaces(char* text, size_t length, ScanWidth width) {
  Cursors c(text, length);
  while (!c.AtEnd()) {
    c.KeepUntil(NextSpaceStop(text, c.r(), length, width));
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
        text[letter] = static_cast<char>(kAsciiFold[static_cast<unsigned char>(text[letter])]);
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
