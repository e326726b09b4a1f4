#include "optimizer/ScanKit.h"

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

BytePairSet PairOf(std::string_view pattern, size_t k) {
  BytePairSet pair;
  pair.first.AddEitherCase(pattern[k]);
  pair.second.AddEitherCase(pattern[k + 1]);
  return pair;
}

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

size_t FindTagPattern(const char* text, size_t length, size_t from, std::string_view pattern) {
  assert(pattern.size() >= 3 && pattern[0] == '<' && pattern[1] == '/');
  static const BytePairSet kSlashP = PairOf("/p", 0), kSlashS = PairOf("/s", 0),
                           kSlashT = PairOf("/t", 0);
  const BytePairSet& pair = pattern[2] == 'p' ? kSlashP : pattern[2] == 's' ? kSlashS : kSlashT;
  assert(pair.second.Contains(pattern[2]));
  return FindByPair(text, from, length, pattern, 1, pair);
}
