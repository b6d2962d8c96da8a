#include "fuzz_support.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "exec_ut/exec_ut.h"

// Every fopen and fclose of the linked program passes through these (the
// targets link with --wrap=fopen,--wrap=fclose), so that streams left open
// by a raise can be closed before the next input.
extern "C" FILE* __real_fopen(const char* path, const char* mode);
extern "C" int __real_fclose(FILE* f);

namespace {
std::set<FILE*>& open_streams() {
  static std::set<FILE*>* s = new std::set<FILE*>();
  return *s;
}
}  // namespace

extern "C" FILE* __wrap_fopen(const char* path, const char* mode) {
  FILE* f = __real_fopen(path, mode);
  if (f != nullptr) open_streams().insert(f);
  return f;
}

extern "C" int __wrap_fclose(FILE* f) {
  open_streams().erase(f);
  return __real_fclose(f);
}

namespace tarvo_fuzz {

QuietConsole::QuietConsole() {
  // The first question sets errno (isatty on a pipe); a run asks it at its
  // first checkpoint, before any file is open, and so must the harness.
  con_is_terminal();
  errno = 0;
  con_set_capture(&sink_);
}
QuietConsole::~QuietConsole() { con_set_capture(nullptr); }

const tarvo_test::ScratchDir& ProcessScratchDir() {
  static const tarvo_test::ScratchDir dir;
  if (dir.path().empty()) Fail("no scratch folder under", tarvo_test::ScratchRoot().string());
  return dir;
}

void WriteBytes(const std::string& path, const uint8_t* data, size_t size) {
  if (!tarvo_test::WriteFile(path, std::string(reinterpret_cast<const char*>(data), size))) {
    Fail("cannot write", path);
  }
}

int CloseStrayStreams() {
  std::set<FILE*> stray;
  stray.swap(open_streams());
  for (FILE* f : stray) __real_fclose(f);
  return (int)stray.size();
}

void Fail(const char* what, const std::string& detail) {
  std::string text = std::string("\nfuzz: ") + what + ": " + detail + "\n";
  (void)!write(2, text.data(), text.size());
  abort();
}

}  // namespace tarvo_fuzz
