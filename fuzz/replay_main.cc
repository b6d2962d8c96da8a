// Replays inputs through a fuzz target's entry without libFuzzer: every
// argument is a file, or a folder whose files (sorted by name) are run in
// turn.  After "--suffix S" the folders that follow are searched through
// all their sub-folders for files whose names end in S, so that designs
// kept elsewhere in the tree (the golden cases, the reader's data) seed the
// replay without a copy in the corpus.  Missing folders are skipped, so
// that a target without reproducers still passes.  Ends 0 when every input
// ran through.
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

static bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

static std::vector<fs::path> files_in(const fs::path& folder, const std::string* suffix) {
  std::vector<fs::path> files;
  if (suffix == nullptr) {
    for (const auto& e : fs::directory_iterator(folder)) {
      if (e.is_regular_file()) files.push_back(e.path());
    }
  } else {
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
      if (e.is_regular_file() && ends_with(e.path().filename().string(), *suffix)) {
        files.push_back(e.path());
      }
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

int main(int argc, char** argv) {
  LLVMFuzzerInitialize(&argc, &argv);
  int count = 0;
  std::string suffix;
  bool by_suffix = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--suffix" && i + 1 < argc) {
      suffix = argv[++i];
      by_suffix = true;
      continue;
    }
    fs::path arg = argv[i];
    std::error_code ec;
    if (fs::is_directory(arg, ec)) {
      const std::vector<fs::path> files = files_in(arg, by_suffix ? &suffix : nullptr);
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
