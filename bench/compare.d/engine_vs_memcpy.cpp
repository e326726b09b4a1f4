// The engine alone beside a memcpy of the same bytes, for bench/compare when
// bench/engine_bench cannot be built.
//
//   engine_vs_memcpy RUNS FILE...
//
// For each file: RUNS timed memcpy calls of the whole file into a buffer that
// has been written once already (so page faults are not counted), and RUNS
// timed OptimizeBytes calls with the default options, each on a fresh copy of
// the file (the copy is not timed). Prints one line per file:
//   FILE BYTES MEMCPY_NS ENGINE_NS OUT_BYTES
// with the median of each. Times are this thread's CPU time, as the engine
// benchmark takes them: on a shared machine, other processes preempting us
// would otherwise blur the ratio.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <vector>

#include "optimizer/HTMLCompressor.h"

namespace {

int64_t threadCpuNs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int64_t median(std::vector<int64_t> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Keeps the compiler from proving the copy dead.
void clobber(void* p) {
  asm volatile("" : : "g"(p) : "memory");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || std::atoi(argv[1]) < 1) {
    std::fprintf(stderr, "usage: %s RUNS FILE...\n", argv[0]);
    return 2;
  }
  int runs = std::atoi(argv[1]);
  for (int a = 2; a < argc; ++a) {
    std::ifstream in(argv[a], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "%s: cannot open\n", argv[a]);
      return 1;
    }
    std::vector<char> source((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    if (static_cast<int64_t>(source.size()) > kMaxDocumentSize) {
      std::fprintf(stderr, "%s: too large\n", argv[a]);
      return 1;
    }
    std::vector<char> work(source.size() + 1, 1);
    std::vector<int64_t> copyNs, engineNs;
    size_t outLength = 0;
    TCompressOptions defaults;
    for (int r = 0; r < runs; ++r) {
      int64_t t0 = threadCpuNs();
      std::memcpy(work.data(), source.data(), source.size());
      clobber(work.data());
      copyNs.push_back(threadCpuNs() - t0);

      std::memcpy(work.data(), source.data(), source.size());
      t0 = threadCpuNs();
      outLength = OptimizeBytes(work.data(), source.size(), defaults);
      clobber(work.data());
      engineNs.push_back(threadCpuNs() - t0);
    }
    std::printf("%s %zu %lld %lld %zu\n", argv[a], source.size(),
                static_cast<long long>(median(copyNs)), static_cast<long long>(median(engineNs)),
                outLength);
  }
  return 0;
}
