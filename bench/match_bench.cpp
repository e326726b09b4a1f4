// The wildcard matcher on the inputs that once made it take exponential time,
// beside a plain substring search and a memcpy of the same bytes for scale.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "matching/Match.h"

namespace {

constexpr const char* kManyStars = "*a*a*a*a*a*a*a*a*a*a*b";

void BM_ManyStarsNoMatch(benchmark::State& state) {
  TMatch match(nullptr);
  match.SetCaseSensitive(state.range(1) != 0);
  match.SetPattern(kManyStars);
  const std::string text(static_cast<size_t>(state.range(0)), 'a');
  match.SetSource(text);
  for (auto _ : state) benchmark::DoNotOptimize(match.Matches());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ManyStarsNoMatch)
    ->ArgNames({"bytes", "caseSensitive"})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Args({100000, 0})
    ->Unit(benchmark::kMicrosecond);

// Every star has to be resumed at each position: the quadratic worst case.
void BM_StarResumeWorstCase(benchmark::State& state) {
  TMatch match(nullptr);
  const std::string text(static_cast<size_t>(state.range(0)), 'a');
  match.SetPattern("*" + std::string(static_cast<size_t>(state.range(1)), 'a') + "b");
  match.SetSource(text);
  for (auto _ : state) benchmark::DoNotOptimize(match.Matches());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_StarResumeWorstCase)
    ->ArgNames({"bytes", "patternLength"})
    ->Args({10000, 10})
    ->Args({10000, 100})
    ->Unit(benchmark::kMicrosecond);

// What the window asks: is the input path inside the output path?
void BM_PathInPath(benchmark::State& state) {
  TMatch match(nullptr);
  match.SetPattern("c:\\web\\site\\index.htm");
  match.SetSource("C:\\Web\\Site\\Index.html");
  for (auto _ : state) benchmark::DoNotOptimize(match.Matches());
}
BENCHMARK(BM_PathInPath);

void BM_SubstringSearchBaseline(benchmark::State& state) {
  const std::string text(static_cast<size_t>(state.range(0)), 'a');
  for (auto _ : state) benchmark::DoNotOptimize(text.find("ab"));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_SubstringSearchBaseline)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_MemcpyBaseline(benchmark::State& state) {
  const std::string text(static_cast<size_t>(state.range(0)), 'a');
  std::string copy(text.size(), '\0');
  for (auto _ : state) {
    std::memcpy(copy.data(), text.data(), text.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_MemcpyBaseline)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
