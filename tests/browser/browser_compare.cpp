// browser_compare CORPUS_DIR [OPTION_SET...]
// Optimizes every page of a corpus folder with each option set (all of
// EquivalenceOptionSets() when none is named) and prints how the trees a
// browser builds differ: the figures behind the browser-equivalence test,
// by hand, with the first examples.
//
// browser_compare --pairs BEFORE_DIR AFTER_DIR
// Compares each page under BEFORE_DIR with the page at the same path under
// AFTER_DIR, written by any tool (bench/compare uses it on other
// minifiers' results), and prints one line of figures.
#include <cstdio>
#include <string>
#include <vector>

#include "optimizer/HTMLCompressor.h"

#include "tests/browser/Corpus.h"
#include "tests/browser/TreeCompare.h"

int ComparePairs(const std::string& beforeDir, const std::string& afterDir) {
  size_t pages = 0, missing = 0, differing = 0, readerText = 0, doctype = 0;
  std::vector<std::string> examples;
  for (const std::string& page : CorpusPages(beforeDir)) {
    ++pages;
    const std::string after = afterDir + page.substr(beforeDir.size());
    std::FILE* f = std::fopen(after.c_str(), "rb");
    if (f == nullptr) {
      ++missing;
      continue;
    }
    std::fclose(f);
    const TreeDifferences d = CompareTrees(ReadWholeFile(page), ReadWholeFile(after), 1);
    if (d.Total() == 0) continue;
    ++differing;
    if (examples.size() < 5)
      for (const std::string& e : d.examples) examples.push_back(page + " " + e.substr(0, 300));
    if (d.readerTextChanged) ++readerText;
    if (d.doctypeChanged) ++doctype;
  }
  std::printf("pages %zu, missing %zu, tree differs %zu, reader text differs %zu, doctype differs %zu\n",
              pages, missing, differing, readerText, doctype);
  for (const std::string& e : examples) std::printf("    %s\n", e.c_str());
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--pairs") return ComparePairs(argv[2], argv[3]);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR [OPTION_SET...]\n       %s --pairs BEFORE_DIR AFTER_DIR\n",
                 argv[0], argv[0]);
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
