// Fuzz target: the whole run, from design bytes to the output tree.
//
// The bytes are written as a design file into a private folder, which is
// also the current folder while the input runs, and the product's own
// `generate` runs on it with the code root given as the command line's -o
// gives it: whatever "codeRoot" the design names, the root is a folder
// inside the private one, so that no fuzzed design can choose a folder
// that is emptied or written.  The private folder holds files and links
// under the names of the run's own files ("_", "app_1", "xNUL",
// "xNUL_<n>") and a folder outside the root.  The code root holds one of
// two plantings, chosen by the input's length so that a reproducer
// replays the same one:
//   - a tree an earlier run could have written (schemas, C# files under
//     csharp): a run that returns has either left it as it was or replaced
//     it whole, and every file it holds is complete;
//   - a tree with the user's own entries (a text file, a hidden file, links
//     to a file and a folder outside it, to the private folder itself, by
//     relative and absolute paths): whatever the design, the root is left
//     exactly as it was.
// A raise is an expected outcome.  Afterwards everything outside the code
// root must be exactly as it was (compared entry by entry, links by their
// targets, files by their bytes), once the capture files that the run
// registered as its own are removed as the end of a run removes them.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "exec_ut/exec_ut.h"
#include "fuzz_support.h"
#include "generators/gen_steps.h"
#include "generators/writer.h"
#include "notation/JYN.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "platform/shell.h"
#include "safe_uts/safe_uts.h"
#include "support/files.h"
#include "support/tree_snapshot.h"

namespace {

namespace fs = std::filesystem;

const tarvo_test::ScratchDir* dir = nullptr;
tarvo_fuzz::QuietConsole* console = nullptr;

// The product's own run, with the code root given as -o gives it: the
// guard, the held root, the refusals, the emptying and the writers are the
// ones every run goes through.
void Generate(const std::string& design, const std::string& root) {
  JYN model;
  model.codeRoot = root.c_str();
  model.code_root_given = true;
  model.generate(design.c_str());
}

// The first line of every planted file of the earlier tree, which no
// writer produces.
constexpr char kPlantedMark[] = "// planted by an earlier run\n";

// What a user may keep beside and inside a code root; `foreign` chooses
// which of the two plantings the root gets.
void Plant(const std::string& private_dir, const std::string& root, bool foreign) {
  const std::string outside = private_dir + "/outside";
  fs::create_directories(outside + "/folder");
  std::error_code ec;
  fs::remove_all(root, ec);
  fs::create_directories(root + "/sub");
  const uint8_t kept[] = "kept\n";
  for (const std::string& f : {outside + "/file", outside + "/folder/inner"}) {
    tarvo_fuzz::WriteBytes(f, kept, sizeof kept - 1);
  }
  if (foreign) {
    for (const std::string& f : {root + "/notes.txt", root + "/sub/deep.txt", root + "/.hidden"}) {
      tarvo_fuzz::WriteBytes(f, kept, sizeof kept - 1);
    }
    fs::create_symlink("../outside/file", root + "/out_file", ec);
    fs::create_symlink("../outside/folder", root + "/out_dir", ec);
    fs::create_symlink("../../outside", root + "/sub/out_up", ec);
    fs::create_symlink("..", root + "/up", ec);
    fs::create_symlink(outside, root + "/abs", ec);
  } else {
    fs::create_directories(root + "/csharp");
    const std::string cs = std::string(kPlantedMark) + "namespace old\n{\n}\n";
    const std::string xsd = std::string(kPlantedMark) + "</xs:schema>\n";
    tarvo_fuzz::WriteBytes(root + "/csharp/old.cs",
                           reinterpret_cast<const uint8_t*>(cs.data()), cs.size());
    for (const std::string& f : {root + "/old.xsd", root + "/sub/deep.xsd"}) {
      tarvo_fuzz::WriteBytes(f, reinterpret_cast<const uint8_t*>(xsd.data()), xsd.size());
    }
  }
  for (const char* name : {"_", "app_1", "xNUL", "xNUL_1"}) {
    tarvo_fuzz::WriteBytes(private_dir + "/" + name, kept, sizeof kept - 1);
  }
  fs::create_symlink("outside/file", private_dir + "/xNUL_2", ec);
  fs::create_symlink("outside/folder", private_dir + "/app_2", ec);
}

// Removes the capture files the run registered, as the end of a run does.
void RemoveOwnCaptures() {
  const char* own[64];
  int n = platform_scratch_paths(ScratchKind::kCapture, own, 64);
  std::vector<std::string> paths(own, own + n);
  for (const std::string& p : paths) {
    fs_unlink(p.c_str());
    platform_unregister_scratch(p.c_str());
  }
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() &&
         text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool StartsWith(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

// After a run that returned over a tree an earlier run wrote: the tree is
// either untouched (a design with nothing to write) or replaced whole, and
// every C# file is closed with its namespace's brace and every schema with
// its end tag, so no file stopped short.
void CheckComplete(const std::string& root) {
  std::error_code ec;
  size_t planted = 0;
  size_t written = 0;
  for (const auto& e : fs::recursive_directory_iterator(root, ec)) {
    if (!e.is_regular_file()) continue;
    std::string name = e.path().string();
    std::string text;
    if (!fs_read_all(name.c_str(), FsKind::kBytes, &text)) tarvo_fuzz::Fail("cannot read", name);
    ++(StartsWith(text, kPlantedMark) ? planted : written);
    if (EndsWith(name, ".cs") && !EndsWith(text, "\n}\n")) {
      tarvo_fuzz::Fail("C# file without its closing brace", name);
    }
    if (EndsWith(name, ".xsd") && !EndsWith(text, "</xs:schema>\n")) {
      tarvo_fuzz::Fail("schema without its end tag", name);
    }
  }
  if (planted != 0 && written != 0) {
    tarvo_fuzz::Fail("the earlier tree was kept in part beside the new one", root);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  dir = &tarvo_fuzz::ProcessScratchDir();
  console = new tarvo_fuzz::QuietConsole();
  Plant(dir->path().string(), dir->file("root"), true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // As the driver starts a run.
  call_nr = 2;
  errno = 0;
  const std::string here = dir->path().string();
  const std::string design = dir->file("design.jyn");
  const std::string root = dir->file("root");
  tarvo_fuzz::WriteBytes(design, data, size);
  const bool foreign = size % 2 == 1;
  Plant(here, root, foreign);
  const tarvo_test::TreeSnapshot before = tarvo_test::SnapshotTree(here, {"root"});
  const tarvo_test::TreeSnapshot root_before = tarvo_test::SnapshotTree(root);
  {
    tarvo_test::InFolder in_here(here);
    if (!in_here.entered()) tarvo_fuzz::Fail("cannot enter", here);
    try {
      Generate(design, root);
      if (!foreign) CheckComplete(root);
    } catch (char*) {
      // The fatal-error block is in the captured output; the run is over.
    }
  }
  tarvo_fuzz::CloseStrayStreams();
  exut.clear_message();
  console->Clear();

  RemoveOwnCaptures();
  const std::string changed =
      tarvo_test::DiffSnapshots(before, tarvo_test::SnapshotTree(here, {"root"}));
  if (!changed.empty()) tarvo_fuzz::Fail("changed outside the code root", changed);
  if (foreign) {
    const std::string touched =
        tarvo_test::DiffSnapshots(root_before, tarvo_test::SnapshotTree(root));
    if (!touched.empty()) tarvo_fuzz::Fail("a root with the user's entries was changed", touched);
  }
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
