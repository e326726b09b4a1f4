// Runs the instrumented engine over generated pages, and over the pages
// named on the command line, with the window's options and with the thorough
// level: the counts it leaves tell the compiler which way the engine's
// branches go on ordinary pages.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "optimizer/HTMLCompressor.h"
#include "optimizer/training/SamplePage.h"

namespace {

void Optimize(std::string page, const TCompressOptions& options) {
  const size_t length = OptimizeBytes(page.data(), page.size(), options);
  if (length > page.size()) std::abort();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> pages;
  for (uint64_t seed = 1; seed <= 8; ++seed) pages.push_back(RealisticPage(size_t{1} << 20, seed));
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "optimizer_trainer: cannot read %s\n", argv[i]);
      return 1;
    }
    pages.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const TCompressOptions defaults;
  const TCompressOptions thorough = ThoroughOptions();
  for (size_t k = 0; k < pages.size(); ++k) {
    Optimize(pages[k], defaults);
    if (k % 2 == 0) Optimize(pages[k], thorough);
  }
  return 0;
}
