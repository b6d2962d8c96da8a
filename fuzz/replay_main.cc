// Replays inputs through a fuzz target's entry without libFuzzer: every
// argument is a file, or a folder whose files (sorted by name) are run in
// turn.  Missing folders are skipped, so that a target without
// reproducers still passes.  Ends 0 when every input ran through.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace fs = std::filesystem;

static void replay(const fs::path& p) {
  const std::string bytes = tarvo_test::ReadFile(p);
  std::fprintf(stderr, "replay %s (%zu bytes)\n", p.c_str(), bytes.size());
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()),
                         bytes.size());
}

int main(int argc, char** argv) {
  LLVMFuzzerInitialize(&argc, &argv);
  int count = 0;
  for (int i = 1; i < argc; ++i) {
    fs::path arg = argv[i];
    std::error_code ec;
    if (fs::is_directory(arg, ec)) {
      std::vector<fs::path> files;
      for (const auto& e : fs::directory_iterator(arg)) {
        if (e.is_regular_file()) files.push_back(e.path());
      }
      std::sort(files.begin(), files.end());
      for (const fs::path& f : files) {
        replay(f);
        ++count;
      }
    } else if (fs::is_regular_file(arg, ec)) {
      replay(arg);
      ++count;
    }
  }
  std::fprintf(stderr, "replayed %d inputs\n", count);
  return 0;
}
