// The parts of the file-system seam that are the same on every host: they
// stand on the other fs_ functions or on the C library alone.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/fs.h"
#include "platform/fs_internal.h"

namespace {
FsFaultHook fault_hook = nullptr;
}  // namespace

void fs_set_fault_hook(FsFaultHook hook) { fault_hook = hook; }

bool fs_fault_due(FsCall call) { return fault_hook != nullptr && fault_hook(call); }

long fs_clock_ms() { return (long)((double)clock() * 1000.0 / CLOCKS_PER_SEC); }

bool fs_read_all(const char* path, FsKind kind, std::string* out) {
  out->clear();
  int fd = fs_open(path, FsMode::kRead, kind);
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

int fs_fclose(FILE* f) {
  const bool fail = fs_fault_due(kFsClose);
  int e = errno;
  uintptr_t closed = reinterpret_cast<uintptr_t>(f);
  int r = fclose(f);
  if (!fail) e = errno;
  fs_free_large_buffer(closed);
  errno = e;
  return fail ? EOF : r;
}

long fs_ftell(FILE* f) { return ftell(f); }
int fs_fseek(FILE* f, long offset, int whence) { return fseek(f, offset, whence); }

int fs_wait_for_lock(const FsLockAttempt& attempt, long wait_ms,
                     const std::function<void()>& on_wait) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  long pause_ms = 5;
  bool told = false;
  for (;;) {
    int taken = attempt();
    if (taken > 0) return 0;
    if (taken < 0) return -1;
    if (!told) {
      told = true;
      if (on_wait) on_wait();
    }
    long waited = (long)std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start)
                      .count();
    if (waited >= wait_ms) {
      errno = ETIMEDOUT;
      return -1;
    }
    fs_pause_ms(std::min(pause_ms, wait_ms - waited));
    pause_ms = std::min(pause_ms * 2, 100L);
  }
}

namespace {

bool is_separator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

// The held code root's descriptor, -1 when none is held.
int held_fd = -1;

// Never destroyed: exit handlers still pass paths through the seam after
// function statics would be gone.
std::string& held_spelling() {
  static std::string* spelling = new std::string();
  return *spelling;
}

}  // namespace

void fs_set_held(int fd, const char* path) {
  std::string s = path;
  while (s.size() > 1 && is_separator(s.back())) s.pop_back();
  held_fd = fd;
  held_spelling() = s;
}

int fs_held_fd() { return held_fd; }

std::string fs_held_spelling() { return held_spelling(); }

void fs_release_root() {
  if (held_fd < 0) return;
  int e = errno;
  fs_close_held(held_fd);
  held_fd = -1;
  held_spelling().clear();
  errno = e;
}

bool fs_held_rest(const char* path, std::string* rest) {
  const std::string& root = held_spelling();
  if (root.empty() || path == nullptr) return false;
  const size_t n = root.size();
  if (strncmp(path, root.c_str(), n) != 0) return false;
  if (path[n] != 0 && !is_separator(path[n])) return false;
  *rest = path + n;
  return true;
}

size_t fs_held_prefix(const char* path) {
  std::string rest;
  return fs_held_rest(path, &rest) ? held_spelling().size() : 0;
}

bool fs_held_steps(const std::string& rest, std::vector<std::string>* steps) {
  steps->clear();
  size_t i = 0;
  while (i < rest.size()) {
    size_t j = i;
    while (j < rest.size() && !is_separator(rest[j])) ++j;
    std::string step = rest.substr(i, j - i);
    i = j + 1;
    if (step.empty() || step == ".") continue;
    if (step == "..") {
      errno = EACCES;
      return false;
    }
    steps->push_back(step);
  }
  return true;
}

int fs_held_find(const std::vector<FsId>& ids, size_t* which, std::string* where) {
  int walked = fs_held_walk([&](const FsHeldEntry& entry) {
    for (size_t i = 0; i < ids.size(); ++i) {
      if (ids[i] == entry.id) {
        *which = i;
        *where = entry.path;
        return false;
      }
    }
    return true;
  });
  return walked;
}
