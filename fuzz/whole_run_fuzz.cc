// Fuzz target: the whole run, from design bytes to the output tree.
//
// The bytes are written as a design file into a private folder, which is
// also the current folder while the input runs.  The model reads it with
// `cash`; then, whatever "codeRoot" the design named, the code root is
// pointed at a folder inside the private one before anything is written,
// so that no fuzzed design can choose a folder that is emptied or written.
// The C#, XML Schema and Java generators run as `generate` runs them (the
// code root starts empty here, so nothing needs emptying).  A raise is an
// expected outcome; a run that returns must have written whole files.
// Afterwards the private folder must hold nothing but
// the design, the code root and the capture files of outside commands
// ("xNUL_<n>"); the code root and the capture files are removed.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "exec_ut/exec_ut.h"
#include "fuzz_support.h"
#include "notation/JYN.h"
#include "platform/fs.h"

namespace {

namespace fs = std::filesystem;

tarvo_fuzz::PrivateDir* dir = nullptr;
tarvo_fuzz::QuietConsole* console = nullptr;

void Generate(const std::string& design, const std::string& root) {
  JYN model;
  model.cash(design.c_str());
  model.codeRoot = root.c_str();
  model.check_output_places((root + "/csharp").c_str());
  model.check_written_members();
  model.generate_CSharp((root + "/csharp").c_str());
  while (!model.xml_packages.empty()) {
    const char* pack = model.xml_packages.back();
    model.xml_packages.pop_back();
    model.pack_to_XMLSchema(pack);
  }
  model.generate_Java((root + "/java").c_str());
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() &&
         text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// After a run that returned: every C# file is closed with its namespace's
// brace and every schema with its end tag, so no file stopped short.
void CheckComplete(const std::string& root) {
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(root, ec)) {
    if (!e.is_regular_file()) continue;
    std::string name = e.path().string();
    std::string text;
    if (!fs_read_all(name.c_str(), 'B', &text)) tarvo_fuzz::Fail("cannot read", name);
    if (EndsWith(name, ".cs") && !EndsWith(text, "\n}\n")) {
      tarvo_fuzz::Fail("C# file without its closing brace", name);
    }
    if (EndsWith(name, ".xsd") && !EndsWith(text, "</xs:schema>\n")) {
      tarvo_fuzz::Fail("schema without its end tag", name);
    }
  }
}

// Changes the current folder for the lifetime of the object.
class InFolder {
 public:
  explicit InFolder(const std::string& path) : back_(fs::current_path()) {
    fs::current_path(path);
  }
  ~InFolder() { fs::current_path(back_); }

 private:
  fs::path back_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  dir = new tarvo_fuzz::PrivateDir("tarvo-fuzz-run");
  console = new tarvo_fuzz::QuietConsole();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // As the driver starts a run.
  call_nr = 2;
  errno = 0;
  const std::string design = dir->path() + "/design.jyn";
  const std::string root = dir->path() + "/root";
  tarvo_fuzz::WriteBytes(design, data, size);
  {
    InFolder here(dir->path());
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

  for (const auto& e : fs::directory_iterator(dir->path())) {
    std::string name = e.path().filename().string();
    if (name.compare(0, 5, "xNUL_") == 0) {
      // Output of an outside command, kept in the current folder until the
      // run ends; here the next input begins instead.
      fs::remove(e.path());
    } else if (name != "design.jyn" && name != "root") {
      tarvo_fuzz::Fail("written outside the code root", e.path().string());
    }
  }
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
