// The sequence replacement, one call at a time, and the line-break calls,
// which a text without CR takes in one scan.
#include "optimizer/Passes.h"

#include <algorithm>

#include "optimizer/Cursors.h"
#include "optimizer/ScanKit.h"
#include "optimizer/StopFinders.h"

namespace {

// Where one sequence-replacement call must stop: at a byte of `single`, at
// a pair of `pair`, or at an opener of a region it guards. May stop more
// often than needed (the byte-by-byte tail does), never less.
struct CallStops {
  ByteSet single;
  BytePairSet pair;
  bool preformatted = false;
  bool scripts = false;

  // To be called once the members are set, before Next().
  void Prepare(ScanWidth width) {
    width_ = width;
    // A call's find gives one byte or a pair, each in either case, and a
    // CR call adds '<'.
    assert(single.Count() <= CallStopBytes::kMaxSingles &&
           pair.first.Count() <= CallStopBytes::kMaxPairSet &&
           pair.second.Count() <= CallStopBytes::kMaxPairSet);
    bytes_.singles = single.Count();
    for (int k = 0; k < bytes_.singles; ++k) bytes_.single[k] = single.Member(k);
    bytes_.firsts = pair.first.Count();
    for (int k = 0; k < bytes_.firsts; ++k) bytes_.first[k] = pair.first.Member(k);
    bytes_.seconds = pair.second.Count();
    for (int k = 0; k < bytes_.seconds; ++k) bytes_.second[k] = pair.second.Member(k);
    bytes_.preformatted = preformatted;
    bytes_.scripts = scripts;
  }

  // Inline: it runs once per stop, and stops come close together.
  __attribute__((always_inline)) size_t Next(const char* text, size_t from, size_t length) const {
    const bool singles = single.Count() != 0, pairs = pair.first.Count() != 0;
    const bool openers = preformatted || scripts;
    // After an edit the scan looks again where it stands, and runs of
    // matches (CR LF after CR LF) stop there at once.
    if (from + 1 < length && pairs && pair.first.Contains(text[from]) &&
        pair.second.Contains(text[from + 1]))
      return from;
    if (FindAtWidth(
            width_, [&] { return CallStopBlocksAvx2(text, length, bytes_, &from); },
            [&](auto lanes) {
              return CallStopBlocks<decltype(lanes)>(text, length, bytes_, &from);
            }))
      return from;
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
  CallStopBytes bytes_;
  ScanWidth width_ = ScanWidth::kScalar;
};

bool DeletionAllowed(const Cursors& c, const char* text, size_t length, size_t findLength) {
  const int before = c.LastOut();
  if (before < 0 || before == '>' || before == ' ') return true;
  const size_t after = c.r() + findLength;
  if (after >= length) return true;
  const char next = text[after];
  return next == '<' || IsLineBreakOrSpace(next);
}

}  // namespace

size_t ReplaceSequence(char* text, size_t length, const ReplaceCall& call, bool webbots,
                       ScanWidth width) {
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
  stops.Prepare(width);
  // A find of two equal bytes, not letters, replaced by one of them.
  const bool collapsesRuns = call.find.size() == 2 && call.find[0] == call.find[1] &&
                             call.replacement.size() == 1 && call.replacement[0] == call.find[0] &&
                             kAsciiFold[static_cast<unsigned char>(call.find[0])] ==
                                 static_cast<unsigned char>(call.find[0]) &&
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
size_t CollapseAndDeleteLineFeeds(char* text, size_t length, ScanWidth width) {
  constexpr size_t kNever = static_cast<size_t>(-1);
  CallStops firstStops;  // "\n\n" and the preformatted openers
  firstStops.pair.first.Add('\n');
  firstStops.pair.second.Add('\n');
  firstStops.preformatted = true;
  firstStops.Prepare(width);
  CallStops secondStops;  // "\n" and all openers
  secondStops.single.Add('\n');
  secondStops.preformatted = true;
  secondStops.scripts = true;
  secondStops.Prepare(width);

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

size_t ReplaceLineBreaks(char* text, size_t length, bool allReturns, bool webbots,
                         ScanWidth width) {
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
  if (!crCallsAct && allReturns) return CollapseAndDeleteLineFeeds(text, length, width);
  if (crCallsAct) length = ReplaceSequence(text, length, kCrCr, webbots, width);
  length = ReplaceSequence(text, length, kLfLf, webbots, width);
  if (!allReturns) return length;
  if (crCallsAct) {
    length = ReplaceSequence(text, length, kCrLf, webbots, width);
    length = ReplaceSequence(text, length, kCrOnly, webbots, width);
  }
  return ReplaceSequence(text, length, kLfOnly, webbots, width);
}
