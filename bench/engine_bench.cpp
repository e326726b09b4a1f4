// Throughput of the whole pipeline (default options) on real pages,
// generated pages of 1, 16 and 64 MB and adversarial 64 MB inputs; with a
// corpus, also each option alone and the thorough level on its 64 MiB file.
//
// Every row times OptimizeBytes and, in the same iterations, a memcpy of the
// same bytes, and reports:
//   bytes_per_second  pipeline throughput
//   x_memcpy          pipeline time / memcpy time (lower is better)
//   ns_per_byte       pipeline time per input byte: equal across sizes when
//                     the cost is linear
//   saved_bytes, saved_pct  what the pipeline took off
//
// Real pages: MARKLEAN_CORPUS=DIR, a folder made by
// bench/make-corpus.sh (its pages/ tree and pages-64M.html).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "optimizer/HTMLCompressor.h"
#include "optimizer/training/SamplePage.h"

namespace {

constexpr size_t kMiB = 1024 * 1024;

// The thread's CPU time, not the wall clock: on a shared machine other
// processes preempt us, which would blur the ratio to memcpy.
struct Clock {
  using duration = std::chrono::nanoseconds;
  using time_point = std::chrono::time_point<Clock, duration>;
  static time_point now() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return time_point(duration(int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec));
  }
};

// One or more documents that a row runs through the pipeline per iteration.
using Documents = std::vector<std::string>;

void RunPipeline(benchmark::State& state, const Documents& docs,
                 const TCompressOptions& options = TCompressOptions{}) {
  size_t total = 0, largest = 0;
  for (const std::string& d : docs) {
    total += d.size();
    largest = std::max(largest, d.size());
  }
  std::unique_ptr<char[]> work(new char[largest + 1]);
  std::memset(work.get(), 0, largest + 1);  // fault the pages in before timing
  Clock::duration pipelineTime{}, memcpyTime{};
  size_t resultTotal = 0;
  for (auto _ : state) {
    resultTotal = 0;
    Clock::duration iterationTime{};
    for (const std::string& d : docs) {
      auto t0 = Clock::now();
      std::memcpy(work.get(), d.data(), d.size());
      benchmark::ClobberMemory();
      auto t1 = Clock::now();
      size_t length = OptimizeBytes(work.get(), d.size(), options);
      benchmark::DoNotOptimize(length);
      auto t2 = Clock::now();
      memcpyTime += t1 - t0;
      pipelineTime += t2 - t1;
      iterationTime += t2 - t1;
      resultTotal += length;
    }
    state.SetIterationTime(std::chrono::duration<double>(iterationTime).count());
  }
  const double iterations = static_cast<double>(state.iterations());
  const double pipelineSeconds = std::chrono::duration<double>(pipelineTime).count();
  const double memcpySeconds = std::chrono::duration<double>(memcpyTime).count();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(total));
  state.counters["x_memcpy"] = memcpySeconds > 0 ? pipelineSeconds / memcpySeconds : 0;
  state.counters["ns_per_byte"] = pipelineSeconds * 1e9 / iterations / static_cast<double>(total);
  state.counters["saved_bytes"] = static_cast<double>(total - resultTotal);
  state.counters["saved_pct"] =
      100.0 * static_cast<double>(total - resultTotal) / static_cast<double>(total);
}

// --- Generated pages --------------------------------------------------------

const Documents& Generated(size_t mib) {
  static std::map<size_t, Documents> cache;
  Documents& docs = cache[mib];
  if (docs.empty()) docs.push_back(RealisticPage(mib * kMiB, 42));
  return docs;
}

void BM_Generated(benchmark::State& state) {
  RunPipeline(state, Generated(static_cast<size_t>(state.range(0))));
}
BENCHMARK(BM_Generated)
    ->ArgName("MiB")
    ->Arg(1)
    ->Arg(16)
    ->Arg(64)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// --- Adversarial inputs -----------------------------------------------------

std::string Repeat(const std::string& unit, size_t bytes) {
  std::string s;
  s.reserve(bytes + unit.size());
  while (s.size() + unit.size() <= bytes) s += unit;
  return s;
}

// Inputs that make a literal shift-left implementation quadratic, or that
// make a scan look far ahead again and again.
const Documents& Adversarial(int kind, size_t mib) {
  static std::map<std::pair<int, size_t>, Documents> cache;
  Documents& docs = cache[{kind, mib}];
  if (!docs.empty()) return docs;
  const size_t n = mib * kMiB;
  std::string d;
  switch (kind) {
    case 0:  // every line break goes
      d = Repeat("\r\n", n);
      break;
    case 1:  // one run of spaces collapses to one
      d = std::string(n, ' ');
      break;
    case 2:  // every byte of one tag is a quote to delete
      d = "<a " + std::string(n - 4, '"') + ">";
      break;
    case 3:  // openers only: each converted, nothing closes
      d = Repeat("<p align=center>", n);
      break;
    case 4:  // converted pairs: every closer grows in place
      d = Repeat("<p align=center>x</p>", n);
      break;
    case 5:  // every "<" of one long tag asks whether it holds an apostrophe
      d = std::string(n - 2, '<') + "'>";
      break;
    case 6:  // FrontPage comments back to back
      d = Repeat("<!--webbot bot=x -->\r\n", n);
      break;
  }
  docs.push_back(std::move(d));
  return docs;
}

const char* const kAdversarialNames[] = {"all_crlf",       "all_spaces",   "one_tag_of_quotes",
                                         "centre_openers", "centre_pairs", "lt_run_in_quote_tag",
                                         "webbot_comments"};

// At 16 and 64 MiB: linear cost shows as equal ns_per_byte.
void BM_Adversarial(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  state.SetLabel(kAdversarialNames[kind]);
  RunPipeline(state, Adversarial(kind, static_cast<size_t>(state.range(1))));
}
BENCHMARK(BM_Adversarial)
    ->ArgNames({"kind", "MiB"})
    ->ArgsProduct({benchmark::CreateDenseRange(0, 6, 1), {16, 64}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// --- Real pages -------------------------------------------------------------

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void CollectPages(const std::string& dir, Documents* docs) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  std::vector<std::string> names;
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::string path = dir + "/" + name;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      CollectPages(path, docs);
    } else if (S_ISREG(st.st_mode) && st.st_size > 0) {
      docs->push_back(ReadWhole(path));
    }
  }
}

void BM_CorpusPages(benchmark::State& state, const Documents* docs) {
  RunPipeline(state, *docs);
}

// One option at a time (and the thorough level), on the corpus file: what
// each costs on top of the walk that reads the document.
struct NamedOption {
  const char* name;
  TCompressOptions options;
};

std::vector<NamedOption> OptionRows() {
  TCompressOptions none;
  none.SimpleTags = none.Center = none.InvCommas = none.Spaces = none.Returns = none.AllReturns =
      none.Webbots = none.BlockquoteToUl = false;
  std::vector<NamedOption> rows;
  const std::pair<const char*, bool TCompressOptions::*> fields[] = {
      {"simple_tags", &TCompressOptions::SimpleTags},
      {"center", &TCompressOptions::Center},
      {"inv_commas", &TCompressOptions::InvCommas},
      {"spaces", &TCompressOptions::Spaces},
      {"returns", &TCompressOptions::Returns},
      {"all_returns", &TCompressOptions::AllReturns},
      {"collapse_text", &TCompressOptions::CollapseText},
      {"comments", &TCompressOptions::Comments},
      {"void_slash", &TCompressOptions::VoidSlash},
      {"references", &TCompressOptions::References},
      {"end_tags", &TCompressOptions::EndTags},
  };
  for (const auto& [name, field] : fields) {
    TCompressOptions o = none;
    o.*field = true;
    rows.push_back({name, o});
  }
  rows.push_back({"thorough", ThoroughOptions()});
  return rows;
}

void BM_CorpusOption(benchmark::State& state, const Documents* docs, TCompressOptions options) {
  RunPipeline(state, *docs, options);
}

// Registered only when a corpus is given, each page run on its own and the
// concatenated 64 MiB file as one document.
void RegisterCorpus() {
  const char* dir = std::getenv("MARKLEAN_CORPUS");
  if (dir == nullptr || *dir == '\0') return;
  static Documents pages, big;
  CollectPages(std::string(dir) + "/pages", &pages);
  std::string joined = ReadWhole(std::string(dir) + "/pages-64M.html");
  if (!joined.empty()) big.push_back(std::move(joined));
  if (!pages.empty())
    benchmark::RegisterBenchmark("BM_Corpus/each_page", BM_CorpusPages, &pages)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  if (!big.empty()) {
    benchmark::RegisterBenchmark("BM_Corpus/pages_64MiB", BM_CorpusPages, &big)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    for (const NamedOption& row : OptionRows())
      benchmark::RegisterBenchmark((std::string("BM_CorpusOption/") + row.name).c_str(),
                                   BM_CorpusOption, &big, row.options)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  RegisterCorpus();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
