// Round trips through TBrkApart: with AllowEmptyString, Join after Split
// gives back the string; without it, Split keeps exactly the non-empty
// pieces. Pieces are checked against a direct reading of the splitting rule.
//
// Input: byte 0 holds the separator's length (low 3 bits, 0 to 7) and, in
// bit 3, whether to map bytes onto a two-letter alphabet where separators
// overlap often; the separator follows, the rest is the string.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "matching/Brkapart.h"

namespace {

// Leftmost, non-overlapping occurrences; an empty separator splits nothing.
std::vector<std::string> Pieces(const std::string& base, const std::string& sep) {
  std::vector<std::string> pieces;
  std::string rest = base;
  for (;;) {
    size_t p = sep.empty() || rest.empty() ? std::string::npos : rest.find(sep);
    if (p == std::string::npos) {
      pieces.push_back(rest);
      return pieces;
    }
    pieces.push_back(rest.substr(0, p));
    rest = rest.substr(p + sep.size());
  }
}

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_brkapart: %s\n", what);
  std::abort();
}

std::vector<std::string> Items(const TStringList& list) {
  return {list.begin(), list.end()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t sepLen = data[0] & 7;
  const bool tiny = data[0] & 8;
  ++data, --size;
  if (sepLen > size) sepLen = size;
  std::string all(reinterpret_cast<const char*>(data), size);
  if (tiny)
    for (char& c : all) c = (c & 1) ? 'x' : ';';
  const std::string sep = all.substr(0, sepLen);
  const std::string base = all.substr(sepLen);

  const std::vector<std::string> expected = Pieces(base, sep);

  TBrkApart splitter(nullptr);
  splitter.SetBreakString(sep);
  splitter.SetAllowEmptyString(true);
  splitter.SetBaseString(base);
  splitter.Split();
  if (splitter.BaseString() != base) Fail("Split changed BaseString");
  if (Items(splitter.StringList()) != expected) Fail("Split with empty pieces");
  splitter.SetBaseString("stale");
  splitter.Join();
  if (splitter.BaseString() != base) Fail("Join after Split did not give the string back");

  std::vector<std::string> nonEmpty;
  for (const std::string& piece : expected)
    if (!piece.empty()) nonEmpty.push_back(piece);
  splitter.SetAllowEmptyString(false);
  splitter.Split();
  if (Items(splitter.StringList()) != nonEmpty) Fail("Split without empty pieces");

  // Without AllowEmptyString, Join drops empty items after the first one
  // together with their separator.
  std::string joined = expected.front();
  for (size_t i = 1; i < expected.size(); ++i)
    if (!expected[i].empty()) joined += sep + expected[i];
  TStringList list;
  for (const std::string& piece : expected) list.Add(piece);
  splitter.SetStringList(list);
  splitter.Join();
  if (splitter.BaseString() != joined) Fail("Join without empty items");
  if (!(splitter.StringList() == list)) Fail("Join changed StringList");
  return 0;
}
