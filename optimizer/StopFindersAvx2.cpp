// The 32-lane forms of the stop finders. This unit alone is compiled for
// AVX2 (optimizer/CMakeLists.txt), and only runs once the processor has
// shown it has AVX2 (ScanWidthAvailable); its lane type has internal
// linkage, so every function made from the finders here is its own copy.
#include <immintrin.h>

#include "optimizer/Lanes.h"
#include "optimizer/StopFinders.h"

namespace {

struct Lanes32 {
  static constexpr size_t kWidth = 32;
  __m256i v;

  static Lanes32 Load(const char* p) {
    return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))};
  }
  static Lanes32 Splat(char c) { return {_mm256_set1_epi8(c)}; }
  static Lanes32 None() { return {_mm256_setzero_si256()}; }
  Lanes32 Eq(Lanes32 b) const { return {_mm256_cmpeq_epi8(v, b.v)}; }
  Lanes32 Eq(char c) const { return Eq(Splat(c)); }
  Lanes32 Folded() const { return {_mm256_or_si256(v, _mm256_set1_epi8(0x20))}; }
  Lanes32 operator|(Lanes32 b) const { return {_mm256_or_si256(v, b.v)}; }
  Lanes32 operator&(Lanes32 b) const { return {_mm256_and_si256(v, b.v)}; }
  uint32_t Mask() const { return static_cast<uint32_t>(_mm256_movemask_epi8(v)); }
};

}  // namespace

bool CallStopBlocksAvx2(const char* text, size_t length, const CallStopBytes& b, size_t* at) {
  return CallStopBlocks<Lanes32>(text, length, b, at);
}

bool SpaceStopBlocksAvx2(const char* text, size_t length, size_t* at) {
  return SpaceStopBlocks<Lanes32>(text, length, at);
}

bool TagStopBlocksAvx2(const char* text, size_t length, bool simpleTags, bool blockquote,
                       size_t* at) {
  return TagStopBlocks<Lanes32>(text, length, simpleTags, blockquote, at);
}

bool CentreCandidateBlocksAvx2(const char* text, size_t length, bool bare, bool quoted,
                               size_t* at) {
  return CentreCandidateBlocks<Lanes32>(text, length, bare, quoted, at);
}
