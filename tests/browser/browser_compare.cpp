// browser_compare CORPUS_DIR [OPTION_SET...]
// Optimizes every page of a corpus folder with each option set (all of
// EquivalenceOptionSets() when none is named) and prints how the trees a
// browser builds differ: the figures behind the browser-equivalence test,
// by hand, with the first examples.
#include <cstdio>
#include <string>

#include "optimizer/HTMLCompressor.h"

#include "tests/browser/Corpus.h"
#include "tests/browser/TreeCompare.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR [OPTION_SET...]\n", argv[0]);
    return 2;
  }
  const std::vector<std::string> pages = CorpusPages(argv[1]);
  int status = 0;
  for (const NamedOptions& set : EquivalenceOptionSets()) {
    bool wanted = argc == 2;
    for (int k = 2; k < argc; ++k) wanted = wanted || set.name == argv[k];
    if (!wanted) continue;
    TreeDifferences sum;
    size_t pagesDiffering = 0, readerTextDiffering = 0, notIdempotent = 0;
    size_t bytesBefore = 0, bytesAfter = 0;
    for (const std::string& page : pages) {
      const std::string before = ReadWholeFile(page);
      std::string after = before;
      after.resize(OptimizeBytes(after.data(), after.size(), set.options));
      bytesBefore += before.size();
      bytesAfter += after.size();
      std::string again = after;
      again.resize(OptimizeBytes(again.data(), again.size(), set.options));
      if (again != after) ++notIdempotent;
      const TreeDifferences d = CompareTrees(before, after, 3);
      if (d.Total() == 0) continue;
      if (d.readerTextChanged) ++readerTextDiffering;
      ++pagesDiffering;
      sum.valuesChanged += d.valuesChanged;
      sum.attributesChanged += d.attributesChanged;
      sum.textChanged += d.textChanged;
      sum.structureChanged += d.structureChanged;
      sum.doctypeChanged = sum.doctypeChanged || d.doctypeChanged;
      if (sum.examples.size() < 12)
        for (const std::string& e : d.examples) sum.examples.push_back(page + " " + e);
    }
    std::printf(
        "%-20s pages %zu, differing %zu: values changed %zu, attributes added or lost %zu, "
        "text changed %zu, children changed %zu, reader text changed on %zu pages; "
        "%zu pages change when optimized again; %zu -> %zu bytes (%.2f %% saved)\n",
        set.name.c_str(), pages.size(), pagesDiffering, sum.valuesChanged, sum.attributesChanged,
        sum.textChanged, sum.structureChanged, readerTextDiffering, notIdempotent, bytesBefore,
        bytesAfter, bytesBefore ? 100.0 * (1.0 - double(bytesAfter) / double(bytesBefore)) : 0.0);
    for (const std::string& e : sum.examples) std::printf("    %s\n", e.substr(0, 300).c_str());
    if (pagesDiffering != 0) status = 1;
  }
  return status;
}
