// How wide the engine's scans look at the text: one byte or sixteen (SSE2)
// at a time. Every width gives the same bytes; the widest the processor has
// is the fastest. A thirty-two-byte width (AVX2) is named too, for a unit
// built with it; no such unit is built now, so it reports unavailable. The
// choice is internal: OptimizeBytes() takes the best one, and tests,
// benchmarks and fuzzers name a width to run every width on the same case in
// one process.
#pragma once

#include <cstddef>

struct TCompressOptions;

enum class ScanWidth { kScalar, kSse2, kAvx2 };

// Whether this build and processor can scan at `width`.
bool ScanWidthAvailable(ScanWidth width);

// The widest available width. MARKLEAN_NO_AVX2 in the environment (any
// value) keeps to SSE2, so that a fuzzer can drive the 16-byte scans on a
// processor that has AVX2.
ScanWidth BestScanWidth();

const char* ScanWidthName(ScanWidth width);

// OptimizeBytes() at the given width. REQUIRES: ScanWidthAvailable(width).
size_t OptimizeBytes(char* data, size_t length, const TCompressOptions& options, ScanWidth width);
