// Centred paragraphs to <center>, with the first "</p>" after each.
#include "optimizer/Passes.h"

#include "optimizer/Cursors.h"
#include "optimizer/ScanKit.h"
#include "optimizer/StopFinders.h"

namespace {

constexpr std::string_view kBareOpener = "<p align=center>";
constexpr std::string_view kQuotedOpener = "<p align=\"center\">";

// The openers are looked for by "n=c" and "n=\"" (of "align="), far rarer
// than '<', which stand kCentreOpenerPair bytes after it.
static_assert(kBareOpener.substr(kCentreOpenerPair, 3) == "n=c" &&
              kQuotedOpener.substr(kCentreOpenerPair, 3) == "n=\"");

// Whether a wanted opener starts at p.
inline bool CentreOpenerAt(const char* text, size_t length, size_t p, bool bare, bool quoted) {
  return (bare && MatchAt(text, length, p, kBareOpener)) ||
         (quoted && MatchAt(text, length, p, kQuotedOpener));
}

// The first p >= from where a wanted opener starts; `length` for none.
size_t FindCentreOpener(const char* text, size_t from, size_t length, bool bare, bool quoted,
                        ScanWidth width) {
  size_t q = from + kCentreOpenerPair;
  // Candidates ("n=c", "n=\"") are rare; each is checked whole, and the
  // look goes on after it.
  while (FindAtWidth(
      width, [&] { return CentreCandidateBlocksAvx2(text, length, bare, quoted, &q); },
      [&](auto lanes) {
        return CentreCandidateBlocks<decltype(lanes)>(text, length, bare, quoted, &q);
      })) {
    if (CentreOpenerAt(text, length, q - kCentreOpenerPair, bare, quoted))
      return q - kCentreOpenerPair;
    ++q;
  }
  for (; q + 2 < length; ++q) {
    const unsigned char third = kAsciiFold[static_cast<unsigned char>(text[q + 2])];
    if (kAsciiFold[static_cast<unsigned char>(text[q])] == 'n' && text[q + 1] == '=' &&
        ((bare && third == 'c') || (quoted && third == '"')) &&
        CentreOpenerAt(text, length, q - kCentreOpenerPair, bare, quoted))
      return q - kCentreOpenerPair;
  }
  return length;
}

}  // namespace

size_t ConvertCentre(char* text, size_t length, std::string_view opener, ScanWidth width) {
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
    const size_t i = FindCentreOpener(text, c.r(), length, opener == kBareOpener,
                                      opener == kQuotedOpener, width);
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

size_t ConvertCentres(char* text, size_t length, ScanWidth width) {
  // The first call only ever writes "<center>" and "</center>", which can
  // neither make nor break an opener of the second; so a call whose opener
  // does not occur now is over before it starts. Most documents hold
  // neither, which one scan shows.
  const size_t first = FindCentreOpener(text, 0, length, true, true, width);
  if (first == length) return length;
  const bool firstBare = MatchAt(text, length, first, kBareOpener);
  const bool bare = firstBare || FindCentreOpener(text, first, length, true, false, width) < length;
  const bool quoted =
      !firstBare || FindCentreOpener(text, first, length, false, true, width) < length;
  if (bare) length = ConvertCentre(text, length, kBareOpener, width);
  if (quoted) length = ConvertCentre(text, length, kQuotedOpener, width);
  return length;
}
