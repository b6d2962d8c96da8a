// Reading a design into the model: classes per second for designs of
// growing size (console output, which the reader writes plenty of, goes to
// /dev/null so that the terminal is not what is measured).
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "benchmark/benchmark.h"
#include "exec_ut/exec_ut.h"
#include "notation/JYN.h"

namespace {

std::string WriteDesign(int classes) {
  std::string path = "/tmp/tarvo_bench_design_" + std::to_string(classes) + ".jyn";
  std::ofstream out(path, std::ios::binary);
  out << "Benchmark design\n";
  const int per_package = 1000;
  for (int c = 0; c < classes; ++c) {
    if (c % per_package == 0) out << "-  pack,XML pkg" << c / per_package << "\n\n";
    out << "-  ---  C_K" << c;
    if (c % per_package) out << "  extends C_K" << c - 1;
    out << "\n   offers I_Named\n   name  p string\n   total  m int32(\n"
           "      1, int32 count\n      )\n\n";
  }
  return path;
}

void BM_ReadDesign(benchmark::State& state) {
  const int classes = static_cast<int>(state.range(0));
  std::string path = WriteDesign(classes);
  con_flush();
  int saved = dup(1);
  int null_fd = open("/dev/null", O_WRONLY);
  dup2(null_fd, 1);
  close(null_fd);
  for (auto _ : state) {
    JYN model;
    model.cash(path.c_str());
    benchmark::DoNotOptimize(model.class_list);
  }
  con_flush();
  dup2(saved, 1);
  close(saved);
  unlink(path.c_str());
  state.SetItemsProcessed(state.iterations() * classes);
}
BENCHMARK(BM_ReadDesign)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
