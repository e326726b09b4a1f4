// The pages of a corpus folder and the option sets they are optimized with.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "optimizer/HTMLCompressor.h"

// Every *.html and *.htm file under `dir`, sorted by path.
std::vector<std::string> CorpusPages(const std::string& dir);

std::string ReadWholeFile(const std::string& path);

struct NamedOptions {
  std::string name;
  TCompressOptions options;
};

// The defaults, then each option alone, then the thorough level.
std::vector<NamedOptions> EquivalenceOptionSets();

// Test names show the option set, not its bytes.
inline void PrintTo(const NamedOptions& o, std::ostream* os) {
  *os << o.name;
}
