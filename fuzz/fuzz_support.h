// fuzz_support: pieces shared by the fuzz targets and their replay driver.
//
// Every target is one function, LLVMFuzzerTestOneInput, linked either with
// libFuzzer (the fuzz build) or with replay_main.cc (the ordinary and the
// sanitizer builds, where ctest replays the corpus and every reproducer).
//
// A target runs many inputs in one process, while the program itself runs
// once and ends at its first raise.  What a run would leave to the end of
// the process is therefore put back after each input here: the console
// output (captured and dropped), the call counter, and any stream that a
// raise left open.
#ifndef TARVO_FUZZ_FUZZ_SUPPORT_H_
#define TARVO_FUZZ_FUZZ_SUPPORT_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "support/files.h"

namespace tarvo_fuzz {

// Sends console output into a string for the lifetime of the object and
// drops it; call Clear() between inputs so that it cannot grow.
class QuietConsole {
 public:
  QuietConsole();
  ~QuietConsole();
  void Clear() { sink_.clear(); }
  const std::string& text() const { return sink_; }

 private:
  std::string sink_;
};

// The process's scratch folder, one of the tests' own (see
// tests/support/files.h), removed when the process exits; aborts when
// none can be made.
const tarvo_test::ScratchDir& ProcessScratchDir();

// Writes bytes to a file, creating or emptying it; aborts on failure (the
// harness itself must never fail silently).
void WriteBytes(const std::string& path, const uint8_t* data, size_t size);

// Streams opened (through fopen) since the last call and still open: closes
// them and answers how many there were.  A raise unwinds past the caller's
// fclose, which the ending process would otherwise do.
int CloseStrayStreams();

// Prints the message and aborts, so that libFuzzer keeps the input.
[[noreturn]] void Fail(const char* what, const std::string& detail = "");

}  // namespace tarvo_fuzz

#endif  // TARVO_FUZZ_FUZZ_SUPPORT_H_
