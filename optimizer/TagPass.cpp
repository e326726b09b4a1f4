// The simple-tag and blockquote renames in one scan.
#include "optimizer/Passes.h"

#include "optimizer/Cursors.h"
#include "optimizer/ScanKit.h"
#include "optimizer/StopFinders.h"

namespace {

// Where the tag pass has something to decide: '<' then "sc" (a script), or
// with `simpleTags` "st" or "em", with `blockquote` "bl", or '/' and one of
// those two (letters in either case). Other tags, most of them, are passed.
size_t NextTagStop(const char* text, size_t from, size_t length, bool simpleTags, bool blockquote,
                   ScanWidth width) {
  if (FindAtWidth(
          width, [&] { return TagStopBlocksAvx2(text, length, simpleTags, blockquote, &from); },
          [&](auto lanes) {
            return TagStopBlocks<decltype(lanes)>(text, length, simpleTags, blockquote, &from);
          }))
    return from;
  for (; from < length; ++from)
    if (text[from] == '<') return from;
  return length;
}

}  // namespace

size_t ReplaceTags(char* text, size_t length, bool simpleTags, bool blockquote, ScanWidth width) {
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
    c.KeepUntil(NextTagStop(text, c.r(), length, simpleTags, blockquote, width));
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
