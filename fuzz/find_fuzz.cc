// Fuzz target: the read buffer's `find` against std::string_view::find.
//
// Input layout: byte 0 the pattern length (1..16), byte 1 the skip of the
// first search (0..7), bytes 2..3 a count of filler bytes (times 8, up to
// about 512 KiB, so that searches cross refills of the 180 KiB window),
// byte 4 the filler byte, byte 5 how often the body repeats (1..4), then
// the pattern, then the body.  The file is filler + body * repeats, read
// behind the prefix "\n" as the notation reader reads designs.
//
// Expected: the file's text with each CR LF read as LF and a line end
// appended when the last line has none; every search answers the next
// occurrence at or after a + skip that has at least one character behind
// it, and null when there is none.  The searches go on with skip 1 until
// null, for at most 3000 hits.
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "exec_ut/exec_ut.h"
#include "fuzz_support.h"
#include "support/text.h"
#include "rbuffer/rBuffer.h"

namespace {

using tarvo_fuzz::Fail;

std::string Expected(const std::string& file) {
  std::string t = "\n";
  for (size_t i = 0; i < file.size(); ++i) {
    if (file[i] == '\r' && i + 1 < file.size() && file[i + 1] == '\n') continue;
    t += file[i];
  }
  if (t.back() != '\n') t += '\n';
  return t;
}

const tarvo_test::ScratchDir* dir = nullptr;
tarvo_fuzz::QuietConsole* console = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  dir = &tarvo_fuzz::ProcessScratchDir();
  console = new tarvo_fuzz::QuietConsole();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  // As the driver starts a run.
  call_nr = 2;
  errno = 0;
  size_t n = 1 + data[0] % 16;
  int32_t skip = data[1] % 8;
  size_t filler = (size_t)((data[2] << 8) | data[3]) * 8;
  char fill = (char)data[4];
  int repeats = 1 + data[5] % 4;
  data += 6;
  size -= 6;
  if (size < n) return 0;
  std::string pattern(reinterpret_cast<const char*>(data), n);
  // The pattern is a zero-terminated text: a zero byte would shorten it.
  for (char& c : pattern) c = c == 0 ? '\x01' : c;
  std::string body(reinterpret_cast<const char*>(data + n), size - n);
  std::string file(filler, fill);
  for (int i = 0; i < repeats; ++i) file += body;

  std::string path = dir->file("text.txt");
  tarvo_fuzz::WriteBytes(path, reinterpret_cast<const uint8_t*>(file.data()), file.size());
  std::string text = Expected(file);
  std::string_view view(text);

  try {
    rBuffer B(path.c_str(), "\n");
    size_t from = (size_t)skip;
    // Every hit is checked; a one-character pattern in a long filler would
    // otherwise make one input take seconds.
    for (int searches = 0; searches < 3000; ++searches) {
      char* hit = B.find(searches == 0 ? skip : 1, pattern.c_str());
      size_t want = view.find(pattern, from);
      // A hit needs one character behind it.
      if (want != std::string_view::npos && want + n >= text.size()) want = std::string_view::npos;
      if (hit == nullptr) {
        if (want != std::string_view::npos) {
          Fail("find missed an occurrence", "at " + std::to_string(want) + " after " +
                                                std::to_string(searches) + " hits");
        }
        break;
      }
      size_t got = (size_t)(B.origin() + B.a);
      if (want == std::string_view::npos) Fail("find answered a hit that is not there", std::to_string(got));
      if (got != want) Fail("find answered the wrong place", std::to_string(got) + " instead of " + std::to_string(want));
      if (hit != B.z + B.a || memcmp(hit, pattern.data(), n) != 0) Fail("hit pointer");
      // Behind a hit: at least kAfterHit characters or the rest of the text.
      size_t behind = (size_t)(B.e - B.a);
      size_t rest = text.size() - got;
      size_t need = rest < (size_t)rBuffer::kAfterHit ? rest : (size_t)rBuffer::kAfterHit;
      if (behind < need) Fail("too little text behind a hit", std::to_string(behind));
      if (memcmp(hit, text.data() + got, behind < rest ? behind : rest) != 0) Fail("window text differs");
      from = got + 1;
    }
  } catch (char*) {
    Fail("find raised", tarvo_test::Tail(console->text(), 4000));
  }
  console->Clear();
  return 0;
}
