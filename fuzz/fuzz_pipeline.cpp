// Feeds the whole pipeline arbitrary documents under every option set (the
// first two input bytes hold the option bits: the eight, then those of the
// thorough level, OptionsFromBits) and checks it against the
// slow literal oracle and against what must hold whatever the options. Each
// input runs through every scan width the processor has.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "optimizer/HTMLCompressor.h"
#include "optimizer/ScanWidth.h"
#include "platform/Ascii.h"
#include "tests/optimizer/Oracle.h"

namespace {

// Bytes that no pass ever looks at.
bool ReactsTo(unsigned char c) {
  return c == '<' || c == '>' || c == '"' || c == ' ' || c == '\r' || c == '\n';
}

// Bytes that no pass writes, and that only the removal of comments can take
// away: digits, most punctuation (not the apostrophe of a quoted value the
// single-quote rewrite takes), control bytes other than CR and LF, and
// every byte from 0x80 up.
bool Inert(unsigned char c, bool apostrophes) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return false;
  if (c == '\'') return apostrophes;
  return std::strchr("<>/\"=!- \r\n", c) == nullptr || c == 0;
}

std::string InertBytes(std::string_view s, bool apostrophes) {
  std::string out;
  for (unsigned char c : s)
    if (Inert(c, apostrophes)) out.push_back(static_cast<char>(c));
  return out;
}

bool IsSubsequence(std::string_view small, std::string_view big, bool foldCase) {
  size_t j = 0;
  for (size_t i = 0; i < big.size() && j < small.size(); ++i) {
    if (foldCase ? AsciiLower(big[i]) == AsciiLower(small[j]) : big[i] == small[j]) ++j;
  }
  return j == small.size();
}

[[noreturn]] void Fail(const char* what, unsigned bits, std::string_view in) {
  std::fprintf(stderr, "fuzz_pipeline: %s (options 0x%04x, %zu bytes in)\n", what, bits, in.size());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const unsigned bits = data[0] | (unsigned{data[1]} << 8);
  const TCompressOptions options = OptionsFromBits(bits);
  const std::string_view input(reinterpret_cast<const char*>(data + 2), size - 2);

  const std::string expected = OracleOptimize(std::string(input), options);
  std::string result;
  for (ScanWidth width : {ScanWidth::kScalar, ScanWidth::kSse2, ScanWidth::kAvx2}) {
    if (!ScanWidthAvailable(width)) continue;
    // An exact-size heap block, so that AddressSanitizer sees any byte read
    // or written past the document's end.
    std::unique_ptr<char[]> buffer(new char[input.size()]);
    if (!input.empty()) std::memcpy(buffer.get(), input.data(), input.size());
    const size_t length = OptimizeBytes(buffer.get(), input.size(), options, width);
    if (length > input.size()) Fail("result longer than the input", bits, input);
    result.assign(buffer.get(), length);
    if (result != expected) {
      std::fprintf(stderr, "fuzz_pipeline: at scan width %s\n", ScanWidthName(width));
      Fail("engine and oracle differ", bits, input);
    }
  }

  // A result is its own result: no rule leaves work for a second run.
  std::string again = result;
  again.resize(OptimizeBytes(again.data(), again.size(), options));
  if (again != result) Fail("optimizing the result again changed it", bits, input);

  bool reactive = false;
  for (unsigned char c : input) reactive = reactive || ReactsTo(c) || (c == '&' && options.References);
  if (!reactive && result != input) Fail("a document without mark-up was changed", bits, input);

  // Bytes outside the rewritten sequences survive, in order; character
  // references write such bytes, and comments and implied tags that go
  // take theirs.
  const bool commentsRemoved = (options.Webbots && (options.Returns || options.AllReturns)) ||
                               options.Comments || options.EndTags;
  const bool apostrophes = !(options.VoidSlash && options.InvCommas);
  const std::string inertIn = InertBytes(input, apostrophes);
  const std::string inertOut = InertBytes(result, apostrophes);
  if (!options.References &&
      (commentsRemoved ? !IsSubsequence(inertOut, inertIn, false) : inertOut != inertIn))
    Fail("bytes outside the rewritten sequences were lost or added", bits, input);

  // Without the passes that write new tag names or characters, the result
  // only ever loses bytes (the space pass rewrites a tag letter in lower
  // case).
  if (!options.Center && !options.SimpleTags && !options.BlockquoteToUl && !options.References &&
      !IsSubsequence(result, input, true))
    Fail("deleting passes produced bytes not taken from the input", bits, input);
  return 0;
}
