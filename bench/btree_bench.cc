// Btree against std::map<std::string, std::string>: insert N random keys of
// 20 to 40 bytes (as the type index holds them) with a short content, look
// each one up, and walk the whole tree in order.
//
// Counters: the time of each phase (insert_s, lookup_s, walk_s), the pages
// of the tree, the bytes written to and read from its scratch file, the
// bytes of page buffers it held at most, and for std::map the peak bytes
// its nodes and strings took (counted by the allocator).  peak_rss_MB is
// the process's peak resident size after the run (it only grows, so read it
// in the order the runs happen).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "btree/Btree.h"
#include "exec_ut/exec_ut.h"

namespace {

std::vector<std::string> MakeKeys(long n) {
  static const char kChars[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._";
  std::mt19937 rnd(42);
  std::vector<std::string> keys;
  keys.reserve((size_t)n);
  for (long i = 0; i < n; ++i) {
    int len = 20 + (int)(rnd() % 21);
    std::string k(len, 'x');
    for (char& c : k) c = kChars[rnd() % (sizeof kChars - 1)];
    k[len / 2] = '~';  // "package~C_Name" shape
    keys.push_back(std::move(k));
  }
  return keys;
}

const std::vector<std::string>& Keys(long n) {
  static std::map<long, std::vector<std::string>> cache;
  auto it = cache.find(n);
  if (it == cache.end()) it = cache.emplace(n, MakeKeys(n)).first;
  return it->second;
}

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

double PeakRssMB() {
  struct rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024.0;
}

// Counts the bytes std::map and its strings hold.
long g_bytes = 0;
long g_peak = 0;
template <class T>
struct Counting {
  using value_type = T;
  Counting() = default;
  template <class U>
  Counting(const Counting<U>&) {}
  T* allocate(size_t n) {
    g_bytes += (long)(n * sizeof(T));
    if (g_bytes > g_peak) g_peak = g_bytes;
    return static_cast<T*>(::operator new(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) {
    g_bytes -= (long)(n * sizeof(T));
    ::operator delete(p);
  }
  template <class U>
  bool operator==(const Counting<U>&) const { return true; }
};
using CString = std::basic_string<char, std::char_traits<char>, Counting<char>>;
using CMap = std::map<CString, CString, std::less<CString>,
                      Counting<std::pair<const CString, CString>>>;

void BM_Btree(benchmark::State& state) {
  const std::vector<std::string>& keys = Keys(state.range(0));
  con_set_capture(nullptr);
  for (auto _ : state) {
    std::string sink;
    con_set_capture(&sink);  // the "create cache" line
    Btree t;
    auto t0 = std::chrono::steady_clock::now();
    for (const std::string& k : keys) t.StrIns('i', k.c_str(), "+ C_Name");
    double insert_s = Seconds(t0);
    t0 = std::chrono::steady_clock::now();
    uint32_t found = 0;
    for (const std::string& k : keys) found += t.contains(k.data(), (int)k.size()) != 0;
    double lookup_s = Seconds(t0);
    t0 = std::chrono::steady_clock::now();
    Btree_elem d;
    long walked = 0;
    for (uint32_t s = t.GetFirst(d); s != 0; s = t.Next(d)) ++walked;
    double walk_s = Seconds(t0);
    if (found != keys.size() || walked != (long)keys.size()) state.SkipWithError("lost keys");
    state.counters["insert_s"] = insert_s;
    state.counters["lookup_s"] = lookup_s;
    state.counters["walk_s"] = walk_s;
    state.counters["pages"] = t.last_page() + 1;
    state.counters["scratch_written_MB"] = t.scratch_bytes_written() / 1e6;
    state.counters["scratch_read_MB"] = t.scratch_bytes_read() / 1e6;
    long buffers = t.last_page() + 1 < t.cache_slots() ? t.last_page() + 1 : t.cache_slots();
    state.counters["mem_MB"] = buffers * 4100 / 1e6;
    con_set_capture(nullptr);
  }
  state.counters["peak_rss_MB"] = PeakRssMB();
}

void BM_StdMap(benchmark::State& state) {
  const std::vector<std::string>& keys = Keys(state.range(0));
  for (auto _ : state) {
    g_bytes = g_peak = 0;
    {
      CMap m;
      auto t0 = std::chrono::steady_clock::now();
      for (const std::string& k : keys) m.emplace(CString(k.data(), k.size()), CString("+ C_Name"));
      double insert_s = Seconds(t0);
      t0 = std::chrono::steady_clock::now();
      long found = 0;
      for (const std::string& k : keys) found += m.count(CString(k.data(), k.size()));
      double lookup_s = Seconds(t0);
      t0 = std::chrono::steady_clock::now();
      long walked = 0;
      for (const auto& e : m) walked += e.first.size() > 0;
      double walk_s = Seconds(t0);
      if (found != (long)keys.size() || walked != (long)keys.size()) state.SkipWithError("lost keys");
      state.counters["insert_s"] = insert_s;
      state.counters["lookup_s"] = lookup_s;
      state.counters["walk_s"] = walk_s;
    }
    state.counters["mem_MB"] = g_peak / 1e6;
  }
  state.counters["peak_rss_MB"] = PeakRssMB();
}

BENCHMARK(BM_Btree)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_StdMap)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
