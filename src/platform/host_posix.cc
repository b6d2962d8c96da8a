#include "platform/host.h"
#include "platform/host_internal.h"

#include <fcntl.h>
#include <poll.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

extern char** environ;

const char* platform_getenv(const char* name) {
  if (name == nullptr || *name == 0) return nullptr;
  const char* exact = getenv(name);
  if (exact != nullptr) return exact;
  size_t len = strlen(name);
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    if (strncasecmp(*e, name, len) == 0 && (*e)[len] == '=') return *e + len + 1;
  }
  return nullptr;
}

const char* platform_temp_dir() {
  static char dir[600];
  if (dir[0] != 0) return dir;
  const char* base = getenv("TMPDIR");
  if (base == nullptr || *base != '/' || strlen(base) > 400) base = "/tmp";
  snprintf(dir, sizeof dir, "%s/tarvo-%u", base, (unsigned)getuid());
  int saved = errno;
  if (mkdir(dir, 0700) != 0 && errno != EEXIST) {
    strcpy(dir, ".");
  } else {
    // An existing entry is used only when nobody else can have placed it:
    // a real folder of ours, not a link to somewhere else.
    struct stat st;
    if (lstat(dir, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) {
      strcpy(dir, ".");
    } else if ((st.st_mode & 077) != 0) {
      chmod(dir, 0700);
    }
  }
  errno = saved;
  return dir;
}

namespace {

// Waits until `fd` can take more bytes; false when it never will (the
// reader is gone, the descriptor is bad), and errno then tells why.
// Async-signal-safe.
bool wait_writable(int fd) {
  struct pollfd p;
  p.fd = fd;
  p.events = POLLOUT;
  for (;;) {
    p.revents = 0;
    int r = poll(&p, 1, -1);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return false;
    // A closed reader shows as POLLERR; the next write then reports EPIPE.
    if ((p.revents & POLLNVAL) != 0) {
      errno = EBADF;
      return false;
    }
    return true;
  }
}

}  // namespace

bool platform_write_fd(int fd, const char* data, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // A non-blocking descriptor whose reader is behind: wait until it
        // takes more, as a blocking one would.
        if (wait_writable(fd)) continue;
      }
      return false;
    }
    data += w;
    n -= (size_t)w;
  }
  return true;
}

bool StreamAdvice::written(size_t n, int* error) {
  if (state_ < 0) return true;
  int saved = errno;
  if (state_ == 0) {
    struct stat st;
    const off_t at = lseek(fd_, 0, SEEK_CUR);
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || at < 0 || (unsigned long long)at < n) {
      state_ = -1;
      errno = saved;
      return true;
    }
    state_ = 1;
    start_ = (unsigned long long)at - n;
  }
  total_ += n;
  bool stored = true;
#ifdef __linux__
  const unsigned long long end = start_ + total_;
  if (total_ >= plain_ && dropped_ == 0) {
    // What went before is left to the host's own writing out.
    dropped_ = end > 2 * step_ ? end - 2 * step_ : 1;
  }
  // The older step: wait until it is on its way and out, then drop it
  // from the cache; the next one starts on its way meanwhile.
  while (state_ > 0 && dropped_ != 0 && end - dropped_ >= 2 * step_) {
    if (sync_file_range(fd_, (off_t)dropped_, (off_t)step_,
                        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                            SYNC_FILE_RANGE_WAIT_AFTER) != 0) {
      if (errno == EIO || errno == ENOSPC || errno == EDQUOT) {
        *error = errno;
        stored = false;
      }
      state_ = -1;  // no more advice, whatever the refusal was
      break;
    }
    posix_fadvise(fd_, (off_t)dropped_, (off_t)step_, POSIX_FADV_DONTNEED);
    sync_file_range(fd_, (off_t)(dropped_ + step_), (off_t)step_, SYNC_FILE_RANGE_WRITE);
    dropped_ += step_;
  }
#endif
  errno = saved;
  return stored;
}

// isatty sets errno for anything that is not a terminal; callers use errno
// as a side channel, so the query must leave it as it was.
bool platform_isatty(int fd) {
  int saved = errno;
  bool tty = isatty(fd) == 1;
  errno = saved;
  return tty;
}

void* platform_alloc_pages(size_t bytes) {
  int saved = errno;
  // Large regions fill up with the model's records: taken in large pages
  // they cost one page fault per 2 MB instead of 512.  A large page must
  // start at a multiple of its size, so a large region is mapped with room
  // to slide to such a start and the ends it does not use are unmapped.
  constexpr size_t kLargePage = 2u << 20;
  const bool large = bytes >= kLargePage;
  const size_t mapped = large ? bytes + kLargePage : bytes;
  void* p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) {
    errno = saved;
    return nullptr;
  }
  if (large) {
    const uintptr_t start = (uintptr_t)p;
    const uintptr_t aligned = (start + kLargePage - 1) / kLargePage * kLargePage;
    const uintptr_t page = (uintptr_t)sysconf(_SC_PAGESIZE);
    const uintptr_t end = (aligned + bytes + page - 1) / page * page;
    if (aligned > start) munmap(p, aligned - start);
    if (start + mapped > end) munmap((void*)end, start + mapped - end);
    p = (void*)aligned;
#ifdef MADV_HUGEPAGE
    madvise(p, bytes, MADV_HUGEPAGE);  // only advice
#endif
  }
  errno = saved;
  return p;
}

void platform_free_pages(void* p, size_t bytes) {
  int saved = errno;
  if (p != nullptr) munmap(p, bytes);
  errno = saved;
}

void platform_discard_pages(void* p, size_t bytes) {
  const uintptr_t page = (uintptr_t)sysconf(_SC_PAGESIZE);
  const uintptr_t from = ((uintptr_t)p + page - 1) / page * page;
  const uintptr_t to = ((uintptr_t)p + bytes) / page * page;
  if (p == nullptr || to <= from) return;
  int saved = errno;
  madvise((void*)from, to - from, MADV_DONTNEED);
  errno = saved;
}

bool platform_is_pipe(int fd) {
  int saved = errno;
  struct stat st;
  bool pipe = fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
  errno = saved;
  return pipe;
}

long platform_process_id() { return (long)getpid(); }

PLATFORM_IN_SIGNAL_HANDLER void platform_exit_now(int code) { _exit(code); }

PathKind platform_path_kind(const char* path) {
  struct stat st;
  if (stat(path, &st) != 0) {
    return (errno == ENOENT || errno == ENOTDIR) ? PathKind::kMissing : PathKind::kFailed;
  }
  return S_ISDIR(st.st_mode) ? PathKind::kFolder : PathKind::kOther;
}

bool host_make_levels(const char* path) {
  char copy[1024];
  size_t len = strlen(path);
  if (len == 0 || len >= sizeof copy) {
    errno = ENAMETOOLONG;
    return false;
  }
  memcpy(copy, path, len + 1);
  for (size_t i = 1; i <= len; ++i) {
    if (copy[i] == '/' || copy[i] == 0) {
      char keep = copy[i];
      copy[i] = 0;
      if (mkdir(copy, 0777) != 0 && errno != EEXIST) return false;
      copy[i] = keep;
    }
  }
  return true;
}

void platform_unlink(const char* path) {
  int saved = errno;
  unlink(path);
  errno = saved;
}

void platform_remove_empty_folder(const char* path) {
  int saved = errno;
  rmdir(path);
  errno = saved;
}
