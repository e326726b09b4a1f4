/*
 * Answers which scan widths this build and processor support, picks the widest once per process,
 * and gives each width a printable name.
 */
#include "optimizer/ScanWidth.h"

#include <cstdlib>

bool ScanWidthAvailable(ScanWidth width) {
  switch (width) {
    case ScanWidth::kScalar:
      return true;
    case ScanWidth::kSse2:
#if defined(__SSE2__)
      return true;
#else
      return false;
#endif
    case ScanWidth::kAvx2:
#if defined(MARKLEAN_AVX2_UNIT)
    {
      // The processor is asked only on the first call; later calls return the cached answer.
      static const bool have = [] {
        __builtin_cpu_init();  // in case we run before the library's own start-up
        return __builtin_cpu_supports("avx2") != 0;
      }();
      return have;
    }
#else
      return false;
#endif
  }
  return false;
}

ScanWidth BestScanWidth() {
  // Chosen on the first call, so MARKLEAN_NO_AVX2 is read only then; setting it afterwards changes
  // nothing.
  static const ScanWidth best = [] {
    if (ScanWidthAvailable(ScanWidth::kAvx2) && std::getenv("MARKLEAN_NO_AVX2") == nullptr)
      return ScanWidth::kAvx2;
    return ScanWidthAvailable(ScanWidth::kSse2) ? ScanWidth::kSse2 : ScanWidth::kScalar;
  }();
  return best;
}

const char* ScanWidthName(ScanWidth width) {
  switch (width) {
    case ScanWidth::kScalar:
      return "Scalar";
    case ScanWidth::kSse2:
      return "Sse2";
    case ScanWidth::kAvx2:
      return "Avx2";
  }
  return "?";
}
