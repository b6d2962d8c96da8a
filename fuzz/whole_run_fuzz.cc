// Fuzz target: the whole run, from design bytes to the output tree.
//
// The bytes are written as a design file into a private folder, which is
// also the current folder while the input runs, and the product's own
// `generate` runs on it with the code root given as the command line's -o
// gives it: whatever "codeRoot" the design names, the root is a folder
// inside the private one, so that no fuzzed design can choose a folder
// that is emptied or written.  That code root holds planted
// files, folders and links (to a file and a folder outside it, to the
// private folder itself, by relative and absolute paths), and the private
// folder holds files and links under the names of the run's own files
// ("_", "app_1", "xNUL", "xNUL_<n>").  A raise is an expected outcome; a
// run that
// returns must have written whole files.  Afterwards everything outside
// the code root must be exactly as it was (compared entry by entry, links
// by their targets, files by their bytes), once the capture files that the
// run registered as its own are removed as the end of a run removes them.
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

// What a user may keep beside and inside a code root.
void Plant(const std::string& private_dir, const std::string& root) {
  const std::string outside = private_dir + "/outside";
  fs::create_directories(outside + "/folder");
  fs::create_directories(root + "/sub");
  const uint8_t kept[] = "kept\n";
  for (const std::string& f : {outside + "/file", outside + "/folder/inner", root + "/keep.cs",
                               root + "/sub/deep.txt", root + "/.hidden"}) {
    tarvo_fuzz::WriteBytes(f, kept, sizeof kept - 1);
  }
  std::error_code ec;
  fs::create_symlink("../outside/file", root + "/out_file", ec);
  fs::create_symlink("../outside/folder", root + "/out_dir", ec);
  fs::create_symlink("../../outside", root + "/sub/out_up", ec);
  fs::create_symlink("..", root + "/up", ec);
  fs::create_symlink(outside, root + "/abs", ec);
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

// After a run that returned: the code root holds only what the run
// wrote, and every C# file is closed with its namespace's
// brace and every schema with its end tag, so no file stopped short.
void CheckComplete(const std::string& root) {
  std::error_code ec;
  // The emptying took everything planted, links included.
  for (const char* planted : {"keep.cs", ".hidden", "sub", "out_file", "up", "abs"}) {
    if (fs::exists(fs::symlink_status(root + "/" + planted, ec))) {
      tarvo_fuzz::Fail("planted entry survived the emptying", planted);
    }
  }
  for (const auto& e : fs::recursive_directory_iterator(root, ec)) {
    if (!e.is_regular_file()) continue;
    std::string name = e.path().string();
    std::string text;
    if (!fs_read_all(name.c_str(), FsKind::kBytes, &text)) tarvo_fuzz::Fail("cannot read", name);
    if (EndsWith(name, ".cs") && !EndsWith(text, "\n}\n")) {
      tarvo_fuzz::Fail("C# file without its closing brace", name);
    }
    if (EndsWith(name, ".xsd") && !EndsWith(text, "</xs:schema>\n")) {
      tarvo_fuzz::Fail("schema without its end tag", name);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  dir = &tarvo_fuzz::ProcessScratchDir();
  console = new tarvo_fuzz::QuietConsole();
  Plant(dir->path().string(), dir->file("root"));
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
  Plant(here, root);
  const tarvo_test::TreeSnapshot before = tarvo_test::SnapshotTree(here, {"root"});
  {
    tarvo_test::InFolder in_here(here);
    if (!in_here.entered()) tarvo_fuzz::Fail("cannot enter", here);
    try {
      Generate(design, root);
      CheckComplete(root);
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
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
