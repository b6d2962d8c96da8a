// What the console writer's buffering is worth on a large run: a million
// checkpoint lines written to a file, once kept in the writer's buffer and
// once flushed at every line (what a checkpoint does when standard output
// is a terminal).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "exec_ut/exec_ut.h"

namespace {

// Points descriptor 1 at a scratch file for the life of the object, so that
// the benchmark's own report still reaches the console afterwards.
class StdoutToFile {
 public:
  StdoutToFile() {
    const char* base = getenv("TMPDIR");
    path_ = std::string(base != nullptr && *base ? base : "/tmp") + "/tarvo-console-bench.out";
    con_flush();
    fflush(stdout);
    saved_ = dup(1);
    int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 1);
    close(fd);
  }
  ~StdoutToFile() {
    con_flush();
    dup2(saved_, 1);
    close(saved_);
    unlink(path_.c_str());
  }

 private:
  std::string path_;
  int saved_;
};

void WriteCheckpoints(benchmark::State& state, bool flush_each_line) {
  const int lines = (int)state.range(0);
  StdoutToFile redirect;
  for (auto _ : state) {
    for (int i = 0; i < lines; ++i) {
      con_printf("\nLine %i", i);
      if (flush_each_line) con_flush();
    }
    con_flush();
  }
  state.SetItemsProcessed(state.iterations() * lines);
}

void BM_CheckpointsBuffered(benchmark::State& state) { WriteCheckpoints(state, false); }
void BM_CheckpointsFlushedEachLine(benchmark::State& state) { WriteCheckpoints(state, true); }

BENCHMARK(BM_CheckpointsBuffered)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckpointsFlushedEachLine)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
