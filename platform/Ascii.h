// ASCII letter case, the only case the program knows: documents are bytes
// in any encoding, so only A-Z and a-z fold; every other byte (accented
// letters in any encoding included) stays as it is.
#pragma once

#include <string>
#include <string_view>

constexpr char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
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
