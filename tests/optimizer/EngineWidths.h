// The engine at every scan width this processor has, for tests that run
// each case through all of them in one process and compare.
#pragma once

#include <string>
#include <vector>

#include "optimizer/HTMLCompressor.h"
#include "optimizer/ScanWidth.h"

// Narrowest first; AVX2 only where the processor has it.
inline std::vector<ScanWidth> EngineWidths() {
  std::vector<ScanWidth> widths;
  for (ScanWidth w : {ScanWidth::kScalar, ScanWidth::kSse2, ScanWidth::kAvx2})
    if (ScanWidthAvailable(w)) widths.push_back(w);
  return widths;
}

inline std::string EngineAt(std::string doc, const TCompressOptions& o, ScanWidth width) {
  doc.resize(OptimizeBytes(doc.data(), doc.size(), o, width));
  return doc;
}
