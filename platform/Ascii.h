// ASCII letter case, the only case the program knows: documents are bytes
// in any encoding, so only A-Z and a-z fold; every other byte (accented
// letters in any encoding included) stays as it is.
#pragma once

#include <array>
#include <string>
#include <string_view>

// kAsciiFold[b]: b in lower case when it is an ASCII letter, else b itself.
// A table, because the engine's scans fold every byte they compare.
inline constexpr std::array<unsigned char, 256> kAsciiFold = [] {
  std::array<unsigned char, 256> fold{};
  for (int c = 0; c < 256; ++c)
    fold[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return fold;
}();

constexpr char AsciiLower(char c) {
  return static_cast<char>(kAsciiFold[static_cast<unsigned char>(c)]);
}

constexpr char AsciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// `s` with its ASCII letters in lower case.
inline std::string AsciiLowered(std::string s) {
  for (char& c : s) c = AsciiLower(c);
  return s;
}

// Whether `a` and `b` are equal when ASCII letter case is ignored.
constexpr bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// Whether `text` starts with `lower` (written in lower case), ASCII case
// ignored.
constexpr bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view lower) {
  if (text.size() < lower.size()) return false;
  for (size_t k = 0; k < lower.size(); ++k)
    if (AsciiLower(text[k]) != lower[k]) return false;
  return true;
}
