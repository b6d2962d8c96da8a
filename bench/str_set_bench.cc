// The string set's removal and destruction: N elements, each with two
// relations to other elements (one of an even kind, one of an odd kind,
// which adds its inverse as well) or, with the second argument 0, without
// relations, then
//   Destroy  the whole set is destroyed;
//   Remove   every element is removed by its text;
//   RmSee    every element is freed by its id, in one call.
// Only that last phase is timed (manual time); building the set is not.
// Texts spread over all 256 first bytes, as names of a design do over their
// letters, so that chain walks stay short and the figures show what the
// removal itself costs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "exec_ut/exec_ut.h"
#include "str_set/str_set.h"

namespace {

std::vector<std::string> MakeTexts(long n) {
  std::mt19937 rnd(7);
  std::vector<std::string> texts;
  texts.reserve((size_t)n);
  for (long i = 0; i < n; ++i) {
    std::string t(1, (char)(1 + rnd() % 255));
    t += "name" + std::to_string(i);
    texts.push_back(std::move(t));
  }
  return texts;
}

str_set* Build(const std::vector<std::string>& texts, bool relations) {
  auto* set = new str_set("bench");
  std::vector<StrSetElement*> els;
  els.reserve(texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    StrSetElement* el = set->insert(texts[i].c_str());
    el->id = (int32_t)i;
    els.push_back(el);
  }
  size_t n = relations ? els.size() : 0;
  for (size_t i = 0; i < n; ++i) {
    set->see(els[i], 0, els[(i + 1) % n]);
    set->see(els[i], 3, els[(i * 7 + 3) % n]);
  }
  return set;
}

template <typename Phase>
void Timed(benchmark::State& state, Phase phase) {
  // Entry traces and dumps of the set are not what is measured.
  call_nr = -1;
  std::vector<std::string> texts = MakeTexts(state.range(0));
  for (auto _ : state) {
    str_set* set = Build(texts, state.range(1) != 0);
    auto from = std::chrono::steady_clock::now();
    phase(set, texts);
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count());
  }
  state.counters["elements"] = (double)state.range(0);
  state.counters["relations"] = (double)state.range(1);
}

void BM_StrSetDestroy(benchmark::State& state) {
  Timed(state, [](str_set* set, const std::vector<std::string>&) { delete set; });
}

void BM_StrSetRemove(benchmark::State& state) {
  Timed(state, [](str_set* set, const std::vector<std::string>& texts) {
    for (const std::string& t : texts) benchmark::DoNotOptimize(set->remove(t.c_str()));
    delete set;
  });
}

void BM_StrSetRmSee(benchmark::State& state) {
  Timed(state, [](str_set* set, const std::vector<std::string>& texts) {
    benchmark::DoNotOptimize(set->rm_see(0, (int32_t)texts.size(), 0));
    delete set;
  });
}

}  // namespace

void Sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"n", "relations"});
  for (long relations : {0, 1}) {
    for (long n : {20000, 40000}) b->Args({n, relations});
  }
  b->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_StrSetDestroy)->Apply(Sizes);
BENCHMARK(BM_StrSetRemove)->Apply(Sizes);
BENCHMARK(BM_StrSetRmSee)->Apply(Sizes);

BENCHMARK_MAIN();
