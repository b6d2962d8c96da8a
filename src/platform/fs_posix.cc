#include "platform/fs.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#ifdef __linux__
#include <sys/sysmacros.h>
#endif
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include "platform/fs_internal.h"


namespace {

// ------------------------------------------------------------ text kind
// Descriptors opened as FsKind::kText, indexed by descriptor.  Never
// destroyed: files are still opened and closed by exit handlers (the
// gathering of captured output) after function statics would be gone.
std::vector<char>& text_fds() {
  static std::vector<char>* fds = new std::vector<char>();
  return *fds;
}

void mark_text(int fd, bool text) {
  std::vector<char>& fds = text_fds();
  if (fd < 0) return;
  if ((size_t)fd >= fds.size()) {
    if (!text) return;
    fds.resize((size_t)fd + 16, 0);
  }
  fds[(size_t)fd] = text ? 1 : 0;
}

bool is_text(int fd) {
  std::vector<char>& fds = text_fds();
  return fd >= 0 && (size_t)fd < fds.size() && fds[(size_t)fd] != 0;
}

void fill_stat(const struct stat& s, FsStat* st) {
  if (S_ISDIR(s.st_mode)) {
    st->kind = FsEntry::kFolder;
  } else if (S_ISREG(s.st_mode)) {
    st->kind = FsEntry::kFile;
  } else if (S_ISLNK(s.st_mode)) {
    st->kind = FsEntry::kLink;
  } else {
    st->kind = FsEntry::kOther;
  }
  st->size = (long long)s.st_size;
  st->mode = (unsigned)(s.st_mode & 07777);
  st->uid = (unsigned)s.st_uid;
  st->gid = (unsigned)s.st_gid;
}

// Keeps the first error of a walk: the later ones are mostly its echoes.
void note_error(int& first_err, int e) {
  if (first_err == 0) first_err = e;
}

int empty_folder_at(int dirfd);

// Removes the entry `name` of the folder open as dirfd, a folder with all
// it holds; a failure goes into first_err and the walk goes on.
void remove_entry_at(int dirfd, const char* name, int& first_err) {
  struct stat s;
  if (fstatat(dirfd, name, &s, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) note_error(first_err, errno);
    return;
  }
  if (S_ISDIR(s.st_mode)) {
    int sub = fs_fault_due(kFsOpen)
                  ? -1
                  : openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0 || empty_folder_at(sub) != 0) {
      note_error(first_err, errno);
      return;
    }
    if (fs_fault_due(kFsRemove) || unlinkat(dirfd, name, AT_REMOVEDIR) != 0) {
      note_error(first_err, errno);
    }
  } else if (fs_fault_due(kFsRemove) || unlinkat(dirfd, name, 0) != 0) {
    if (errno != ENOENT) note_error(first_err, errno);
  }
}

// Empties the folder open as dirfd and closes dirfd.  Works on descriptors
// relative to the folder so that no path is resolved twice: a link that
// replaces a folder between two steps is still never followed.
int empty_folder_at(int dirfd) {
  DIR* d = fdopendir(dirfd);
  if (d == nullptr) {
    int e = errno;
    close(dirfd);
    errno = e;
    return -1;
  }
  int first_err = 0;
  for (;;) {
    errno = 0;
    struct dirent* ent = readdir(d);
    if (ent == nullptr) {
      if (errno != 0) note_error(first_err, errno);
      break;
    }
    const char* name = ent->d_name;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
    remove_entry_at(dirfd, name, first_err);
  }
  closedir(d);
  if (first_err == 0) return 0;
  errno = first_err;
  return -1;
}

}  // namespace

// ------------------------------------------------------------ the held root
namespace {

// One step below a folder descriptor: the folder `name`, never through a
// link; counted as open.
int open_step(int dirfd, const char* name) {
  if (fs_fault_due(kFsOpen)) return -1;
  int fd;
  do {
    fd = openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// The folder that holds the last step of a path below the held root,
// reached from the handle step by step; `last` is that step ("" for the
// root itself).  Closes what it opened itself.
class HeldParent {
 public:
  explicit HeldParent(const std::string& rest) {
    std::vector<std::string> steps;
    if (!fs_held_steps(rest, &steps)) return;
    if (!steps.empty()) {
      last_ = steps.back();
      steps.pop_back();
    }
    int fd = fs_held_fd();
    for (const std::string& step : steps) {
      int next = open_step(fd, step.c_str());
      if (fd != fs_held_fd()) close_keeping_errno(fd);
      if (next < 0) return;
      fd = next;
    }
    fd_ = fd;
  }
  ~HeldParent() {
    if (fd_ >= 0 && fd_ != fs_held_fd()) close_keeping_errno(fd_);
  }
  HeldParent(const HeldParent&) = delete;
  HeldParent& operator=(const HeldParent&) = delete;
  // -1 (errno set) when a step could not be opened.
  int fd() const { return fd_; }
  // The last step; "" when the path is the root itself.
  const std::string& last() const { return last_; }
  // The last step, or "." for the root itself.
  const char* name() const { return last_.empty() ? "." : last_.c_str(); }

 private:
  static void close_keeping_errno(int fd) {
    int e = errno;
    close(fd);
    errno = e;
  }
  int fd_ = -1;
  std::string last_;
};

// The status of an entry below the held root, never followed.
int held_stat(const std::string& rest, struct stat* s) {
  HeldParent parent(rest);
  if (parent.fd() < 0) return -1;
  if (parent.last().empty()) return fstat(fs_held_fd(), s);
  return fstatat(parent.fd(), parent.name(), s, AT_SYMLINK_NOFOLLOW);
}

// An open below the held root with the flags of open(2), the last step
// never followed; the root itself is opened anew from its handle.
// The descriptor moved to the lowest free number, as an open by path
// would have numbered it: the step folders opened on the way are closed by
// then, and the trace shows descriptor numbers.
int lowest_number(int fd) {
  int low = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (low < 0) return fd;
  int e = errno;
  close(low > fd ? low : fd);
  errno = e;
  return low > fd ? fd : low;
}

int held_open(const std::string& rest, int flags) {
  int fd;
  {
    HeldParent parent(rest);
    if (parent.fd() < 0) return -1;
    do {
      fd = openat(parent.fd(), parent.name(), flags | O_NOFOLLOW, 0666);
    } while (fd < 0 && errno == EINTR);
  }
  return fd < 0 ? fd : lowest_number(fd);
}

}  // namespace

// ------------------------------------------------------------ descriptors
namespace {

// The open of a descriptor of either kind, counted as open.
int open_counted(const char* path, int flags, FsKind kind) {
  if (kind != FsKind::kBytes && kind != FsKind::kText) {
    errno = EINVAL;
    return -1;
  }
  if (fs_fault_due(kFsOpen)) return -1;
  std::string rest;
  if (fs_held_rest(path, &rest)) return held_open(rest, flags);
  int fd;
  do {
    fd = open(path, flags, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

int fs_open(const char* path, FsMode mode, FsKind kind) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case FsMode::kRead: flags |= O_RDONLY; break;
    case FsMode::kReadAppend: flags |= O_RDONLY | O_APPEND; break;
    case FsMode::kUpdate: flags |= O_RDWR; break;
    case FsMode::kCreate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    // A file created exclusively is never reached through a link.
    case FsMode::kCreateNew: flags |= O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW; break;
    // The interpreter's redirections write only into files the run chose
    // (its capture files, the null device); a link planted under such a
    // name is refused rather than followed to someone else's file.
    case FsMode::kWrite: flags |= O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW; break;
    case FsMode::kWriteAppend: flags |= O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW; break;
    default: errno = EINVAL; return -1;
  }
  int fd = open_counted(path, flags, kind);
  if (fd >= 0) mark_text(fd, kind == FsKind::kText);
  return fd;
}

int fs_open_plain(const char* path, FsKind kind) {
  // O_NONBLOCK: opening a FIFO would otherwise wait for a writer, and a
  // device may wait for its line; neither is ever read.
  int fd = open_counted(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, kind);
  if (fd < 0) return -1;
  struct stat s;
  int e = fstat(fd, &s) != 0 ? errno : S_ISREG(s.st_mode) ? 0 : ENODEV;
  if (e != 0) {
    close(fd);
    errno = e;
    return -1;
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    e = errno;
    close(fd);
    errno = e;
    return -1;
  }
  mark_text(fd, kind == FsKind::kText);
  return fd;
}

namespace {

// One read of up to count bytes, at `offset` or, when it is negative, at
// the descriptor's position; the bytes as the file holds them.
long read_raw(int fd, void* buffer, long count, long offset) {
  if (fs_fault_due(kFsRead)) return -1;
  if (count <= 0) return 0;
  ssize_t r;
  do {
    r = offset < 0 ? read(fd, buffer, (size_t)count)
                   : pread(fd, buffer, (size_t)count, (off_t)offset);
  } while (r < 0 && errno == EINTR);
  return (long)r;
}

}  // namespace

long fs_read(int fd, void* buffer, long count) {
  const long r = read_raw(fd, buffer, count, -1);
  if (r <= 0 || !is_text(fd)) return r;
  char* p = static_cast<char*>(buffer);
  // Most text has no CR at all: find the first one at memchr speed and
  // translate only from there on.
  const char* first_cr = static_cast<const char*>(memchr(p, '\r', (size_t)r));
  if (first_cr == nullptr) return (long)r;
  long j = first_cr - p;
  for (long i = j; i < r; ++i) {
    if (p[i] == '\r') {
      if (i + 1 < r) {
        if (p[i + 1] == '\n') continue;  // the LF that follows is kept
      } else {
        // A CR at the end of the chunk: its partner may be the next byte.
        char next;
        ssize_t more;
        do {
          more = read(fd, &next, 1);
        } while (more < 0 && errno == EINTR);
        if (more == 1) {
          if (next == '\n') {
            p[j++] = '\n';
            continue;
          }
          lseek(fd, -1, SEEK_CUR);
        }
      }
    }
    p[j++] = p[i];
  }
  return j;
}

namespace {

// Writes all count bytes, at `offset` or, when it is negative, at the
// descriptor's position; answers the count written.
long write_all(int fd, const void* buffer, long count, long offset) {
  const char* p = static_cast<const char*>(buffer);
  long done = 0;
  while (done < count) {
    if (fs_fault_due(kFsWrite)) return done;
    const size_t want = (size_t)(count - done);
    ssize_t w = offset < 0 ? write(fd, p + done, want)
                           : pwrite(fd, p + done, want, (off_t)(offset + done));
    if (w < 0) {
      if (errno == EINTR) continue;
      return done;
    }
    if (w == 0) {
      errno = ENOSPC;
      return done;
    }
    done += (long)w;
  }
  return done;
}

}  // namespace

long fs_write(int fd, const void* buffer, long count) { return write_all(fd, buffer, count, -1); }

long fs_seek(int fd, long offset, int whence) {
  return (long)lseek(fd, (off_t)offset, whence);
}

long fs_read_at(int fd, void* buffer, long count, long offset) {
  if (offset < 0) {
    errno = EINVAL;
    return -1;
  }
  return read_raw(fd, buffer, count, offset);
}

long fs_write_at(int fd, const void* buffer, long count, long offset) {
  if (offset < 0) {
    errno = EINVAL;
    return 0;
  }
  return write_all(fd, buffer, count, offset);
}

bool fs_at_end(int fd) {
  int saved = errno;
  struct stat st;
  bool at_end = false;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    off_t at = lseek(fd, 0, SEEK_CUR);
    at_end = at >= 0 && at >= st.st_size;
  }
  errno = saved;
  return at_end;
}

int fs_close(int fd) {
  if (fd >= 0) mark_text(fd, false);
  if (fs_fault_due(kFsClose)) {
    close(fd);  // the descriptor is gone either way, as with a failing close
    return -1;
  }
  return close(fd);
}

// ------------------------------------------------------------ streams
namespace {

// The flags of open(2) for a stream mode of fopen(3).
int stream_flags(const char* mode) {
  const bool plus = strchr(mode, '+') != nullptr;
  switch (mode[0]) {
    case 'r': return plus ? O_RDWR : O_RDONLY;
    case 'w': return (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    case 'a': return (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
  }
  return -1;
}

FILE* held_fopen(const std::string& rest, const char* mode) {
  int flags = stream_flags(mode);
  if (flags < 0) {
    errno = EINVAL;
    return nullptr;
  }
  int fd = held_open(rest, flags | O_CLOEXEC);
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, mode);
  if (f == nullptr) {
    int e = errno;
    close(fd);
    errno = e;
  }
  return f;
}

}  // namespace

FILE* fs_fopen(const char* path, const char* mode) {
  if (fs_fault_due(kFsOpen)) return nullptr;
  // "e": close-on-exec, so that no child inherits the stream.
  char m[16];
  snprintf(m, sizeof m, "%se", mode);
  std::string rest;
  FILE* f = fs_held_rest(path, &rest) ? held_fopen(rest, mode) : fopen(path, m);
  struct stat s;
  if (f != nullptr && fstat(fileno(f), &s) == 0 && S_ISDIR(s.st_mode)) {
    // POSIX lets a folder be opened for reading as a stream; a folder is
    // never a file to the program.
    fclose(f);
    errno = EISDIR;
    return nullptr;
  }
  if (f != nullptr) {
    int e = errno;
    fs_give_large_buffer(f, mode);
    errno = e;
  }
  return f;
}

size_t fs_fwrite(const void* buffer, size_t count, FILE* f) {
  if (fs_fault_due(kFsWrite)) return 0;
  return fwrite(buffer, 1, count, f);
}

int fs_fflush(FILE* f) {
  if (fs_fault_due(kFsWrite)) return EOF;
  return fflush(f);
}

int fs_fileno(FILE* f) { return fileno(f); }

// ------------------------------------------------------------ status
int fs_stat(const char* path, FsStat* st) {
  struct stat s;
  std::string rest;
  if ((fs_held_rest(path, &rest) ? held_stat(rest, &s) : stat(path, &s)) != 0) return -1;
  fill_stat(s, st);
  return 0;
}

int fs_lstat(const char* path, FsStat* st) {
  struct stat s;
  std::string rest;
  if ((fs_held_rest(path, &rest) ? held_stat(rest, &s) : lstat(path, &s)) != 0) return -1;
  fill_stat(s, st);
  return 0;
}

bool fs_missing(int err) { return err == ENOENT || err == ENOTDIR; }

// ------------------------------------------------------------ folders
namespace {

// Runs `op(parent descriptor, name)` for a path below the held root; the
// root itself fails with `root_errno`.
template <class Op>
int at_held(const std::string& rest, int root_errno, const Op& op) {
  HeldParent parent(rest);
  if (parent.fd() < 0) return -1;
  if (parent.last().empty()) {
    errno = root_errno;
    return -1;
  }
  return op(parent.fd(), parent.name());
}

}  // namespace

int fs_mkdir(const char* path) {
  if (fs_fault_due(kFsMkdir)) return -1;
  std::string rest;
  if (!fs_held_rest(path, &rest)) return mkdir(path, 0777);
  return at_held(rest, EEXIST, [](int dirfd, const char* name) { return mkdirat(dirfd, name, 0777); });
}

int fs_unlink(const char* path) {
  if (fs_fault_due(kFsRemove)) return -1;
  std::string rest;
  if (!fs_held_rest(path, &rest)) return unlink(path);
  return at_held(rest, EBUSY, [](int dirfd, const char* name) { return unlinkat(dirfd, name, 0); });
}

int fs_remove_tree(const char* path) {
  std::string rest;
  if (fs_held_rest(path, &rest)) {
    return at_held(rest, EBUSY, [](int dirfd, const char* name) {
      struct stat s;
      if (fstatat(dirfd, name, &s, AT_SYMLINK_NOFOLLOW) != 0) return -1;
      int first_err = 0;
      remove_entry_at(dirfd, name, first_err);
      errno = first_err;
      return first_err == 0 ? 0 : -1;
    });
  }
  struct stat s;
  if (lstat(path, &s) != 0) return -1;
  if (!S_ISDIR(s.st_mode)) return fs_unlink(path);
  int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  if (empty_folder_at(fd) != 0) return -1;
  if (fs_fault_due(kFsRemove)) return -1;
  return rmdir(path);
}

int fs_list(const char* dir, std::vector<std::string>* names) {
  names->clear();
  std::string rest;
  DIR* d = nullptr;
  if (fs_held_rest(dir, &rest)) {
    int fd = held_open(rest, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    d = fdopendir(fd);
    if (d == nullptr) {
      int e = errno;
      close(fd);
      errno = e;
    }
  } else {
    d = opendir(dir);
  }
  if (d == nullptr) return -1;
  for (;;) {
    errno = 0;
    struct dirent* ent = readdir(d);
    if (ent == nullptr) break;
    if (strcmp(ent->d_name, ".") == 0 || strcmp(ent->d_name, "..") == 0) continue;
    names->emplace_back(ent->d_name);
  }
  int e = errno;
  closedir(d);
  std::sort(names->begin(), names->end());
  if (e != 0) {
    errno = e;
    return -1;
  }
  return 0;
}

bool fs_getcwd(char* buffer, size_t capacity) {
  if (getcwd(buffer, capacity) != nullptr) return true;
  if (capacity > 0) buffer[0] = 0;
  return false;
}

int fs_chdir(const char* path) { return chdir(path); }

bool fs_same_file(const char* a, const char* b) {
  struct stat sa, sb;
  if (stat(a, &sa) != 0 || stat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

namespace {

// The real path that `path` names, or will name once its missing folders
// are made: each existing step is resolved by the host (links followed,
// ".." physical), and behind the first missing step the rest is applied
// as written, since folders made there are real folders.  False with errno
// when a step cannot be examined.
bool resolve_made(const char* path, std::string* out) {
  std::string cur;
  if (path[0] != '/') {
    char* cwd = getcwd(nullptr, 0);
    if (cwd == nullptr) return false;
    cur = cwd;
    free(cwd);
  } else {
    cur = "/";
  }
  int missing = 0;  // steps behind the last existing folder
  auto pop = [&cur]() {
    size_t slash = cur.rfind('/');
    cur = slash == 0 ? std::string("/") : cur.substr(0, slash);
  };
  std::string p = path;
  size_t i = 0;
  while (i <= p.size()) {
    size_t n = p.find('/', i);
    if (n == std::string::npos) n = p.size();
    std::string step = p.substr(i, n - i);
    i = n + 1;
    if (step.empty() || step == ".") continue;
    if (missing > 0) {
      if (step == "..") {
        pop();
        --missing;
      } else {
        cur += (cur == "/" ? "" : "/") + step;
        ++missing;
      }
      continue;
    }
    std::string next = cur + (cur == "/" ? "" : "/") + step;
    char* real = realpath(next.c_str(), nullptr);
    if (real != nullptr) {
      cur = real;
      free(real);
    } else if (fs_missing(errno) && step != "..") {
      cur = next;
      missing = 1;
    } else {
      return false;
    }
  }
  *out = cur;
  return true;
}

}  // namespace

int fs_relation(const char* folder, const char* place, FsRelation* relation) {
  *relation = FsRelation::kApart;
  // realpath leaves errno set by the links it looked for even when it
  // succeeds; the callers use errno as a side channel.
  const int saved = errno;
  struct stat outer;
  std::string rest;
  if (fs_held_rest(folder, &rest)) {
    // The folder the run holds, not what its path names now.
    if (held_stat(rest, &outer) != 0) {
      if (!fs_missing(errno)) return -1;
      errno = saved;
      return 0;
    }
  } else {
    std::string resolved;
    if (!resolve_made(folder, &resolved)) return -1;
    if (stat(resolved.c_str(), &outer) != 0) {
      if (!fs_missing(errno)) return -1;
      errno = saved;
      return 0;
    }
  }
  char* real = realpath(place, nullptr);
  if (real == nullptr) return -1;
  std::string p = real;
  free(real);
  // A real path holds no links and no "." or ".." steps: cutting its last
  // part always names the folder above.
  for (bool first = true;; first = false) {
    struct stat s;
    if (stat(p.c_str(), &s) != 0) return -1;
    if (s.st_dev == outer.st_dev && s.st_ino == outer.st_ino) {
      *relation = first ? FsRelation::kSame : FsRelation::kHolds;
      errno = saved;
      return 0;
    }
    if (p == "/") {
      errno = saved;
      return 0;
    }
    size_t slash = p.rfind('/');
    p = slash == 0 ? std::string("/") : p.substr(0, slash);
  }
}

int fs_lock_fd(int fd, long wait_ms, const std::function<void()>& on_wait) {
  // One attempt; an interrupted one is made again at once.
  auto attempt = [fd] {
    for (;;) {
      if (fs_fault_due(kFsLock)) return -1;
      if (flock(fd, LOCK_EX | LOCK_NB) == 0) return 1;
      if (errno == EINTR) continue;
      return errno == EWOULDBLOCK ? 0 : -1;
    }
  };
  return fs_wait_for_lock(attempt, wait_ms, on_wait);
}

int fs_lock_folder(const char* path, long wait_ms, const std::function<void()>& on_wait) {
  int fd = open_counted(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC, FsKind::kBytes);
  if (fd < 0) return -1;
  if (fs_lock_fd(fd, wait_ms, on_wait) == 0) return fd;
  int e = errno;
  close(fd);
  errno = e;
  return -1;
}

int fs_hold_root(const char* path) {
  fs_release_root();
  int fd = open_counted(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC, FsKind::kBytes);
  if (fd < 0) return -1;
  fs_set_held(fd, path);
  return fd;
}

void fs_close_held(int fd) { close(fd); }

bool fs_held_path_agrees(const char* path) {
  std::string rest;
  if (fs_held_fd() < 0 || !fs_held_rest(path, &rest)) return true;
  const int saved = errno;
  struct stat by_path, by_handle;
  const bool same = stat(path, &by_path) == 0 && held_stat(rest, &by_handle) == 0 &&
                    by_path.st_dev == by_handle.st_dev && by_path.st_ino == by_handle.st_ino;
  errno = saved;
  return same;
}

int fs_id_chain(const char* path, std::vector<FsId>* ids) {
  ids->clear();
  char* real = realpath(path, nullptr);
  if (real == nullptr) return -1;
  std::string p = real;
  free(real);
  // A real path holds no links and no "." or ".." steps: cutting its last
  // part always names the folder above.
  for (;;) {
    struct stat s;
    if (stat(p.c_str(), &s) != 0) return -1;
    ids->push_back({(unsigned long long)s.st_dev, (unsigned long long)s.st_ino});
    if (p == "/") return 0;
    size_t slash = p.rfind('/');
    p = slash == 0 ? std::string("/") : p.substr(0, slash);
  }
}

namespace {

// What the walk of the held tree knows of the root's mount.
struct RootMount {
  dev_t device;
  unsigned long long mount_id;
  bool has_mount_id;
};

FsHeldKind held_kind(mode_t mode) {
  if (S_ISDIR(mode)) return FsHeldKind::kFolder;
  if (S_ISREG(mode)) return FsHeldKind::kFile;
  if (S_ISLNK(mode)) return FsHeldKind::kLink;
  return FsHeldKind::kOther;
}

// The status of `name` in the folder open as dirfd (the folder itself for
// an empty name), never followed; a mount of the same file system (a bind
// mount) shows only in its mount id, which Linux tells.  -1 with errno.
int held_entry_at(int dirfd, const char* name, const RootMount* root, FsHeldEntry* entry,
                  RootMount* mount) {
  struct stat s;
#ifdef STATX_MNT_ID
  struct statx x;
  const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (*name == 0 ? AT_EMPTY_PATH : 0);
  if (statx(dirfd, name, flags, STATX_TYPE | STATX_INO | STATX_MNT_ID, &x) == 0) {
    const dev_t device = makedev(x.stx_dev_major, x.stx_dev_minor);
    const bool has_id = (x.stx_mask & STATX_MNT_ID) != 0;
    entry->kind = held_kind(x.stx_mode);
    entry->id = {(unsigned long long)device, (unsigned long long)x.stx_ino};
    entry->other_mount =
        root != nullptr && (device != root->device ||
                            (has_id && root->has_mount_id && x.stx_mnt_id != root->mount_id));
    if (mount != nullptr) *mount = {device, x.stx_mnt_id, has_id};
    return 0;
  }
  if (errno != ENOSYS) return -1;
#endif
  if ((*name == 0 ? fstat(dirfd, &s) : fstatat(dirfd, name, &s, AT_SYMLINK_NOFOLLOW)) != 0) {
    return -1;
  }
  entry->kind = held_kind(s.st_mode);
  entry->id = {(unsigned long long)s.st_dev, (unsigned long long)s.st_ino};
  entry->other_mount = root != nullptr && s.st_dev != root->device;
  if (mount != nullptr) *mount = {s.st_dev, 0, false};
  return 0;
}

// The walk of fs_held_walk below the folder open as dirfd (closed here),
// whose path relative to the root is `at` ("" or ending in '/').  One
// descriptor per level is open.
int walk_below(int dirfd, const std::string& at, const RootMount& root,
               const std::function<bool(const FsHeldEntry&)>& visit) {
  DIR* d = fdopendir(dirfd);
  if (d == nullptr) {
    int e = errno;
    close(dirfd);
    errno = e;
    return -1;
  }
  std::vector<std::string> names;
  int result = 0;
  for (;;) {
    errno = 0;
    struct dirent* ent = readdir(d);
    if (ent == nullptr) {
      if (errno != 0) result = -1;
      break;
    }
    if (strcmp(ent->d_name, ".") != 0 && strcmp(ent->d_name, "..") != 0) {
      names.emplace_back(ent->d_name);
    }
  }
  std::sort(names.begin(), names.end());
  for (size_t i = 0; result == 0 && i < names.size(); ++i) {
    const char* name = names[i].c_str();
    FsHeldEntry entry;
    if (held_entry_at(dirfd, name, &root, &entry, nullptr) != 0) {
      if (errno == ENOENT) continue;  // gone meanwhile
      result = -1;
      break;
    }
    entry.path = at + names[i];
    if (!visit(entry)) {
      result = 1;
      break;
    }
    if (entry.kind != FsHeldKind::kFolder || entry.other_mount) continue;
    int sub = open_step(dirfd, name);
    if (sub < 0) {
      if (errno == ENOENT) continue;
      result = -1;
      break;
    }
    result = walk_below(sub, entry.path + "/", root, visit);
  }
  int e = errno;
  closedir(d);
  errno = e;
  return result;
}

}  // namespace

int fs_held_walk(const std::function<bool(const FsHeldEntry&)>& visit) {
  if (fs_held_fd() < 0) {
    errno = EBADF;
    return -1;
  }
  FsHeldEntry root_entry;
  RootMount root;
  if (held_entry_at(fs_held_fd(), "", nullptr, &root_entry, &root) != 0) return -1;
  root_entry.path = ".";
  if (!visit(root_entry)) return 1;
  int fd = open_step(fs_held_fd(), ".");
  if (fd < 0) return -1;
  return walk_below(fd, "", root, visit);
}

void fs_pause_ms(long ms) {
  struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

bool fs_is_dot_or_root(const char* path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (p == "/") return true;
  size_t slash = p.rfind('/');
  std::string last = slash == std::string::npos ? p : p.substr(slash + 1);
  return last == "." || last == "..";
}
