// The matcher against the plain backtracking definition it must agree with,
// on every short pattern and text over small alphabets.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "matching/Match.h"

namespace {

char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The definition, literally: recursive backtracking over zero-terminated
// buffers that it upper-cases in place when case is ignored. Exponential in
// the worst case, which is why the matcher does not work this way.
bool DefinitionMatchesFrom(char* text, size_t t, char* pat, size_t p, bool caseSensitive) {
  if (pat[0] == '\0') return true;
  for (;;) {
    if (text[t] == '\0' && pat[p] == '\0') return true;
    const char c = pat[p];
    if (c == '\0') return false;
    if (c == '*') {
      if (pat[p + 1] == '\0') return true;
      for (size_t k = t;; ++k) {
        if (DefinitionMatchesFrom(text, k, pat, p + 1, caseSensitive)) return true;
        if (text[k] == '\0') return false;
      }
    }
    if (!caseSensitive) {
      pat[p] = Upper(pat[p]);
      text[t] = Upper(text[t]);
    }
    if ((pat[p] == '?' && text[t] != '\0') || pat[p] == text[t]) {
      ++t;
      ++p;
      continue;
    }
    return false;
  }
}

// Fresh zero-terminated copies each time, as the definition's caller makes;
// an embedded NUL ends the buffer just as it would there.
bool Definition(std::string_view text, std::string_view pattern, bool caseSensitive) {
  std::vector<char> textBuffer(text.begin(), text.end());
  textBuffer.push_back('\0');
  std::vector<char> patternBuffer(pattern.begin(), pattern.end());
  patternBuffer.push_back('\0');
  return DefinitionMatchesFrom(textBuffer.data(), 0, patternBuffer.data(), 0, caseSensitive);
}

// Every string of length 0 to maxLength over the alphabet.
std::vector<std::string> AllStrings(std::string_view alphabet, size_t maxLength) {
  std::vector<std::string> all{""};
  for (size_t start = 0; start < all.size(); ++start) {
    if (all[start].size() == maxLength) continue;
    for (char c : alphabet) all.push_back(all[start] + c);
  }
  return all;
}

std::string Show(std::string_view s) {
  std::string shown = "\"";
  for (char c : s) shown += (c == '\0') ? std::string("\\0") : std::string(1, c);
  return shown + "\"";
}

// Compares both the whole-text matcher and Matches() with its wrapping.
void CompareEverything(std::string_view patternAlphabet, size_t patternLength,
                       std::string_view textAlphabet, size_t textLength) {
  const std::vector<std::string> patterns = AllStrings(patternAlphabet, patternLength);
  const std::vector<std::string> texts = AllStrings(textAlphabet, textLength);
  int reported = 0;
  for (bool caseSensitive : {false, true}) {
    TMatch match(nullptr);
    match.SetCaseSensitive(caseSensitive);
    for (const std::string& pattern : patterns) {
      match.SetPattern(pattern);
      const std::string wrapped = "*" + pattern + "*";
      for (const std::string& text : texts) {
        match.SetSource(text);
        const bool whole = Definition(text, pattern, caseSensitive);
        const bool contained = Definition(text, wrapped, caseSensitive);
        if (match.MatchesWhole(text, pattern) != whole || match.Matches() != contained) {
          ADD_FAILURE() << "pattern " << Show(pattern) << " text " << Show(text)
                        << " caseSensitive " << caseSensitive << ": whole should be " << whole
                        << ", contained should be " << contained;
          if (++reported == 20) return;
        }
      }
    }
  }
}

TEST(MatchAgreesWithDefinition, AllShortPatternsAndTexts) {
  CompareEverything("aB*?", 5, "aAb", 6);
}

TEST(MatchAgreesWithDefinition, NulEndsPatternAndText) {
  CompareEverything(std::string_view("a*?\0", 4), 5, std::string_view("aA\0", 3), 5);
}

}  // namespace
