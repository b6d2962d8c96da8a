// rBuffer::find against a plain memmem pass: a 50 MB design-like text is
// searched for the entry marker "\n-  " from front to back, once through a
// read buffer on the file (with every refill, as the notation reader does)
// and once with memmem over the same bytes held in memory.
//
// Arguments: the mean distance between markers in bytes (dense: an entry
// every few lines, as in real designs; sparse: long stretches of free text,
// which measures the scan itself).  Counters: hits (the same for both) and
// bytes per second.  The ratio of interest is BM_RBufferFind / BM_Memmem at
// the same argument; BM_RBufferReadOnly shows the share of the reading.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>

#include "exec_ut/exec_ut.h"
#include "rbuffer/rBuffer.h"

namespace {

constexpr long kSize = 50L * 1024 * 1024;
const char kMarker[] = "\n-  ";

// Lines of free text of 20 to 100 characters; an entry line starts
// roughly every `spacing` bytes.
std::string MakeText(long spacing) {
  std::mt19937 rnd(7);
  std::string text;
  text.reserve(kSize + 200);
  text += "design title\n";
  long next_entry = spacing;
  while (static_cast<long>(text.size()) < kSize) {
    if (static_cast<long>(text.size()) >= next_entry) {
      text += "-  ---  C_Person\n  name  p string\n";
      next_entry += spacing / 2 + rnd() % spacing;
    }
    int len = 20 + rnd() % 81;
    for (int i = 0; i < len; i++) {
      // Hyphens and blanks in free text make false starts for the scan.
      unsigned r = rnd() % 40;
      text += r == 0 ? '-' : r < 7 ? ' ' : static_cast<char>('a' + r % 26);
    }
    text += '\n';
  }
  return text;
}

struct Corpus {
  Corpus() = default;
  Corpus(Corpus&&) = default;
  ~Corpus() {
    if (!path.empty()) remove(path.c_str());
  }
  std::string text;
  std::string path;
};

const Corpus& CorpusFor(long spacing) {
  static std::map<long, Corpus> cache;
  auto it = cache.find(spacing);
  if (it != cache.end()) return it->second;
  Corpus c;
  c.text = MakeText(spacing);
  const char* tmp = getenv("TMPDIR");
  c.path = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") +
           "/tarvo_find_bench_" + std::to_string(spacing) + ".jyn";
  FILE* f = fopen(c.path.c_str(), "wb");
  if (f == nullptr || fwrite(c.text.data(), 1, c.text.size(), f) != c.text.size()) {
    abort();
  }
  fclose(f);
  return cache.emplace(spacing, std::move(c)).first->second;
}

void BM_RBufferFind(benchmark::State& state) {
  const Corpus& c = CorpusFor(state.range(0));
  // Entry traces of every search would measure the console, not the scan.
  int32_t saved = call_nr;
  call_nr = INT32_MIN / 2;
  long hits = 0;
  for (auto _ : state) {
    rBuffer b(c.path.c_str(), "\n");
    hits = 0;
    while (b.find(1, kMarker) != nullptr) hits++;
    benchmark::DoNotOptimize(hits);
  }
  call_nr = saved;
  state.counters["hits"] = static_cast<double>(hits);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(c.text.size()));
}

// The reading alone: the whole file passes through the window without a
// search, which shows what part of BM_RBufferFind is the file.
void BM_RBufferReadOnly(benchmark::State& state) {
  const Corpus& c = CorpusFor(state.range(0));
  int32_t saved = call_nr;
  call_nr = INT32_MIN / 2;
  for (auto _ : state) {
    rBuffer b(c.path.c_str(), "\n");
    while (!b.ateof) {
      b.s = b.e;
      b.advance();
    }
    benchmark::DoNotOptimize(b.e);
  }
  call_nr = saved;
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(c.text.size()));
}

void BM_Memmem(benchmark::State& state) {
  const Corpus& c = CorpusFor(state.range(0));
  const std::string text = "\n" + c.text + "\n";
  long hits = 0;
  for (auto _ : state) {
    hits = 0;
    const char* p = text.data() + 1;
    const char* end = text.data() + text.size();
    while (const void* q = memmem(p, end - p, kMarker, 4)) {
      // Like find, a hit needs a character behind it.
      if (static_cast<const char*>(q) + 4 >= end) break;
      hits++;
      p = static_cast<const char*>(q) + 1;
    }
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits"] = static_cast<double>(hits);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(c.text.size()));
}

BENCHMARK(BM_RBufferFind)->Arg(400)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RBufferReadOnly)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memmem)->Arg(400)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
