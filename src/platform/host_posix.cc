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
#include <dirent.h>
#include <sys/file.h>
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

// ------------------------------------------------------------ leftovers

namespace {

int run_lock_fd = -1;
constexpr char kRunLockPrefix[] = "run-";

// The number behind `prefix` in `name`, or -1 when the name is not of
// that shape (digits only, at least one).
long long number_after(const char* name, const char* prefix) {
  const size_t n = strlen(prefix);
  if (strncmp(name, prefix, n) != 0 || name[n] == 0 || strlen(name + n) > 15) return -1;
  long long v = 0;
  for (const char* p = name + n; *p != 0; ++p) {
    if (*p < '0' || *p > '9') return -1;
    v = v * 10 + (*p - '0');
  }
  return v;
}

// The lock file of the run of process `pid`, opened without being made, or
// -1 when there is none.
int open_run_lock(int temp_fd, long long pid) {
  char name[40];
  snprintf(name, sizeof name, "%s%lld", kRunLockPrefix, pid);
  return openat(temp_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

// Whether the entry `name` of `dir` is a file this user's run can have
// made: a regular file of this user with one link (not a hard link to a
// file elsewhere).
bool is_plain_own_file(int dir, const char* name) {
  struct stat st;
  return fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
         st.st_uid == getuid() && st.st_nlink == 1;
}

}  // namespace

bool platform_hold_run_lock() {
  if (run_lock_fd >= 0) return true;
  const char* temp = platform_temp_dir();
  if (strcmp(temp, ".") == 0) return false;
  char path[700];
  snprintf(path, sizeof path, "%s/%s%ld", temp, kRunLockPrefix, platform_process_id());
  int saved = errno;
  int fd = open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
  if (fd >= 0) {
    // A later run that found a run of this id ended holds the lock for a
    // moment while it removes that run's files: waited for.
    int r;
    do {
      r = flock(fd, LOCK_EX);
    } while (r != 0 && errno == EINTR);
    if (r != 0) {
      close(fd);
      fd = -1;
    }
  }
  errno = saved;
  if (fd < 0) return false;
  run_lock_fd = fd;
  // Removed at the end like every file of the run's own; the lock goes
  // with the process however it ends.
  platform_register_scratch(path, ScratchKind::kFile);
  return true;
}

int platform_reclaim_leftovers(const char* folder, const char* prefix) {
  const char* temp = platform_temp_dir();
  if (strcmp(temp, ".") == 0 || folder == nullptr || prefix == nullptr) return 0;
  // Digits alone are spill files, which live only in the temporary folder,
  // as lock files do.
  if ((*prefix == 0 || strcmp(prefix, kRunLockPrefix) == 0) && strcmp(folder, temp) != 0) return 0;
  int saved = errno;
  int removed = 0;
  int temp_fd = open(temp, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  int dir = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* listing = dir >= 0 ? fdopendir(dup(dir)) : nullptr;
  while (temp_fd >= 0 && listing != nullptr) {
    struct dirent* e = readdir(listing);
    if (e == nullptr) break;
    const long long number = number_after(e->d_name, prefix);
    // A lock file is its own run's: "run-<pid>".
    const bool lock_file = strcmp(prefix, kRunLockPrefix) == 0;
    const long long pid = lock_file ? number : number / 10000;
    if (number < 0 || pid == 0 || pid == platform_process_id()) continue;
    if (!is_plain_own_file(dir, e->d_name)) continue;
    int lock = open_run_lock(temp_fd, pid);
    if (lock < 0) continue;  // no run of this id left a lock: not ours to judge
    // Taken, on the file that still bears the name: that run has ended,
    // and no new run of its id makes a file until the lock is let go.
    struct stat held, named;
    char lock_name[40];
    snprintf(lock_name, sizeof lock_name, "%s%lld", kRunLockPrefix, pid);
    if (flock(lock, LOCK_EX | LOCK_NB) == 0 && fstat(lock, &held) == 0 &&
        fstatat(temp_fd, lock_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino &&
        is_plain_own_file(dir, e->d_name) && unlinkat(dir, e->d_name, 0) == 0) {
      ++removed;
    }
    close(lock);
  }
  if (listing != nullptr) closedir(listing);
  if (dir >= 0) close(dir);
  if (temp_fd >= 0) close(temp_fd);
  errno = saved;
  return removed;
}
