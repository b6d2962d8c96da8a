// The parts of the file-system seam that are the same on every host: they
// stand on the other fs_ functions or on the C library alone.
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/fs.h"
#include "platform/stream_buffers.h"

long fs_clock_ms() { return (long)((double)clock() * 1000.0 / CLOCKS_PER_SEC); }

bool fs_read_all(const char* path, char kind, std::string* out) {
  out->clear();
  int fd = fs_open(path, 'r', kind);
  if (fd < 0) return false;
  char buf[8192];
  for (long n; (n = fs_read(fd, buf, sizeof buf)) > 0;) out->append(buf, (size_t)n);
  fs_close(fd);
  return true;
}

namespace {
// Streams opened for writing get a buffer far larger than the C library's
// default of one file-system block: the writers hand over a few bytes at a
// time, and each block-sized piece would cost a system call.  The buffer
// is freed when the stream is closed.  The table is plain static storage,
// usable from the first static constructor to the last destructor; when it
// is full a stream keeps the default buffer.
constexpr size_t kStreamBuffer = 1 << 18;
constexpr int kLargeBuffers = 16;
struct StreamBuffer {
  FILE* stream;
  char* buffer;
};
StreamBuffer stream_buffers[kLargeBuffers];
}  // namespace

void fs_give_large_buffer(FILE* f, const char* mode) {
  if (strpbrk(mode, "wa+") == nullptr) return;
  for (StreamBuffer& slot : stream_buffers) {
    if (slot.stream != nullptr) continue;
    char* buffer = static_cast<char*>(malloc(kStreamBuffer));
    if (buffer == nullptr) return;  // the default buffer serves as well
    if (setvbuf(f, buffer, _IOFBF, kStreamBuffer) != 0) {
      free(buffer);
      return;
    }
    slot = {f, buffer};
    return;
  }
}

void fs_free_large_buffer(uintptr_t closed) {
  for (StreamBuffer& slot : stream_buffers) {
    if (reinterpret_cast<uintptr_t>(slot.stream) != closed) continue;
    free(slot.buffer);
    slot = {nullptr, nullptr};
    return;
  }
}
