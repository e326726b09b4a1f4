// ASCII case folding, the only folding the engine knows: documents are
// bytes of any encoding, and only the letters A to Z have another case.
// The engine and its slow literal model in tests/ both fold through here.
#pragma once

#include <array>
#include <string_view>

// kAsciiFold[b]: b in lower case when it is an ASCII letter, else b itself.
inline constexpr std::array<unsigned char, 256> kAsciiFold = [] {
  std::array<unsigned char, 256> fold{};
  for (int c = 0; c < 256; ++c)
    fold[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return fold;
}();

constexpr char FoldAscii(char c) {
  return static_cast<char>(kAsciiFold[static_cast<unsigned char>(c)]);
}

// Whether `text` starts with `lower` (written in lower case), ASCII case
// ignored.
constexpr bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view lower) {
  if (text.size() < lower.size()) return false;
  for (size_t k = 0; k < lower.size(); ++k)
    if (FoldAscii(text[k]) != lower[k]) return false;
  return true;
}
