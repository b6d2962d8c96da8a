// host: the few host services the execution-control object needs before
// anything else exists: environment look-up, the per-user temporary folder,
// raw descriptor writes, and the registry of scratch files that must not
// outlive the process.
//
// host_posix.cc and host_win.cc implement it, host_common.cc holds what
// both share; outside src/platform/ only exec_ut and safe_uts call it.  The functions keep no heap state, so they may be called during
// static initialisation and destruction.
#ifndef TARVO_PLATFORM_HOST_H_
#define TARVO_PLATFORM_HOST_H_

#include <cstddef>
#include <functional>

// Looks a variable up by its exact name first and, when that is not set,
// takes the first variable whose name matches without regard to letter case
// (the rule users of the original host rely on).  Null when neither is set.
const char* platform_getenv(const char* name);

// The per-user temporary folder "<TMPDIR or /tmp>/tarvo-<uid>", made with
// mode 0700 when missing.  An existing one must be a real folder (not a
// symbolic link) owned by the user; otherwise, or when it cannot be made,
// the answer is ".".  Computed once; the text lives for the whole process.
const char* platform_temp_dir();

// Writes all n bytes to the descriptor, retrying after interruptions and
// short writes; a non-blocking descriptor that is full (a pipe whose reader
// is behind) is waited for until it takes more, never taken as a refusal.
// Async-signal-safe.  Returns false when the host refuses.
bool platform_write_fd(int fd, const char* data, size_t n);

// Advice for a long stream of output into a regular file, such as the
// trace of a very large run on standard output.  Once the stream has put
// `plain` bytes into the file, each further `step` bytes have an older
// step written out and dropped from the host's file cache, so that the
// cache does not fill with gigabytes of written output, which costs the
// writer far more than the writing.  Shorter output is left entirely to
// the host.  The bytes of the file never change; a descriptor that is not
// a regular file, and every refusal, leave it without advice; errno is left
// as it was.  `written` follows each successful write of n bytes to the
// descriptor; not for the signal path.  It answers false, with the host's
// error number in `*error`, only when the host reports that written bytes
// did not reach the file's storage (an input/output error, a full disk):
// the output is then lost although every write succeeded.
class StreamAdvice {
 public:
  static constexpr size_t kPlain = size_t{2} << 30;
  static constexpr size_t kStep = size_t{32} << 20;
  constexpr explicit StreamAdvice(int fd, size_t plain = kPlain, size_t step = kStep)
      : fd_(fd), plain_(plain), step_(step) {}
  bool written(size_t n, int* error);

 private:
  int fd_;
  size_t plain_;
  size_t step_;
  int state_ = 0;                // 0 not yet looked at, 1 advised, -1 never
  unsigned long long start_ = 0;  // file offset where the stream began
  unsigned long long total_ = 0;  // bytes written since
  unsigned long long dropped_ = 0;  // file offset up to which advice went
};

bool platform_isatty(int fd);
// True when fd is a pipe or a socket (errno is left as it was).
bool platform_is_pipe(int fd);

// Zero-filled memory straight from the host, for large long-lived regions;
// null when refused.  Released with platform_free_pages and the same size.
// errno is left as it was.
void* platform_alloc_pages(size_t bytes);
void platform_free_pages(void* p, size_t bytes);
// Gives the memory of whole pages inside such a region back to the host
// while the region stays reserved: the caller will never read those bytes
// again.  Only the pages lying wholly inside [p, p + bytes) go.  Only
// advice: a host may keep them.
void platform_discard_pages(void* p, size_t bytes);

// Paths the run made for itself and so may remove: the B-tree's spill
// files and write probes (kFile), the capture files of outside commands
// (kCapture) and the run's own folders (kFolder, such as its scratch
// base).  Only a path the run created
// exclusively is registered, and it stays registered while it exists; at
// exit nothing else is ever removed, so that a user's file of the same name
// is never touched.  platform_remove_scratch_files() removes every
// registered path, newest first (a folder after what the run made inside
// it; a folder is removed only when empty), and runs at normal exit, after
// a raise (the driver returns and exit handlers run) and in the signal
// path.  Registration and removal are async-signal-safe.
// False (nothing registered) when the path is too long or the registry is
// full; the caller must then not keep the path.
enum class ScratchKind { kFile, kCapture, kFolder };
bool platform_register_scratch(const char* path, ScratchKind kind = ScratchKind::kFile);
// Makes one of the run's own paths and registers it as `kind` in one step:
// the ending signals are held back (SignalsHeldBack, signal_host.h) from
// before `make` runs until `registered`, the path's registered form, is in
// the registry, so that no ending of the run leaves it made but not
// registered.  `make` makes the path exclusively and answers its
// descriptor (0 for a folder), or -1 with errno set; nothing is
// registered then, and what it raises passes through.  When the registry
// refuses the path, what `make` made is undone (the descriptor closed, the
// file or the empty folder removed) and the answer is -1 with errno
// ENAMETOOLONG.  Answers what `make` answered.
int platform_make_scratch(const char* registered, ScratchKind kind,
                          const std::function<int()>& make);
void platform_unregister_scratch(const char* path);
// True when the path is registered (with that kind).
bool platform_is_scratch(const char* path, ScratchKind kind);
// The registered paths of one kind, oldest first; answers how many, at most
// `max`, and points each out[i] at the registry's own copy (valid until
// that path is unregistered).
int platform_scratch_paths(ScratchKind kind, const char** out, int max);
void platform_remove_scratch_files();

// Leftovers of runs that ended without removing their own files (killed by
// SIGKILL, the OOM killer, a time-out).  Every file a run names by
// platform_unique_number() (its capture files, its B-tree spill files)
// carries the run's process id in that number (the number / 10000); the run
// holds, from platform_hold_run_lock() to its end, an exclusive lock on the
// file "run-<pid>" of the per-user temporary folder.  A later run removes a
// file of that naming only when the lock file of the number's process
// exists and its lock can be taken: its run has ended.  A run of the same
// process id that is still alive holds the lock; a file whose run left no
// lock file (a user's file of the same shape, a file of an older build) is
// never removed.  While the lock is taken for removal, a new run of that
// process id waits for it before it makes any file.
// platform_hold_run_lock answers false where the host keeps no such lock
// (nothing is then reclaimed either).
bool platform_hold_run_lock();
// Removes, in `folder`, the files named `prefix` and a number of a run that
// has ended (regular files of this user with one link only); answers how
// many.  The prefix "run-" removes the lock files of ended runs (asked
// last: a capture file elsewhere whose run has no lock file left stays).
// With an empty prefix or "run-", only the per-user temporary folder is
// searched.  Leaves errno as it was.
int platform_reclaim_leftovers(const char* folder, const char* prefix);

// A number that no other process running now uses: the process id and a
// per-process counter, so that the names the run chooses for its own files
// rarely meet a name in use.  Exclusive creation decides; this only makes
// a clash unlikely.
long platform_unique_number();
// The process id, for names unique to the run.
long platform_process_id();

// Marks a function that may run in a signal handler and calls one that
// does not return.  The address sanitizer puts its own bookkeeping before
// such a call, and that bookkeeping may take memory: a signal that came
// while the allocator held its lock would then wait for it forever.  The
// mark leaves the function out of the sanitizer's work; it changes nothing
// in the product's own build.
#if defined(__GNUC__) || defined(__clang__)
#define PLATFORM_IN_SIGNAL_HANDLER __attribute__((no_sanitize_address))
#else
#define PLATFORM_IN_SIGNAL_HANDLER
#endif

// Leaves the process at once, without exit handlers.  Async-signal-safe.
[[noreturn]] void platform_exit_now(int code);

// What stands at a path, for the trace set-up.
enum class PathKind {
  kFolder,
  kOther,    // a file or anything else that is not a folder
  kMissing,  // nothing, or a part of the path is no folder
  kFailed,   // the host could not tell (errno tells why)
};
PathKind platform_path_kind(const char* path);
// Makes a folder and its missing parents (mode 0777 before the umask).
// Returns false and leaves errno set when it cannot.
bool platform_make_dirs(const char* path);
// Removes a file; missing files are no error.  errno is left as it was.
// Async-signal-safe.
void platform_unlink(const char* path);
// Removes a folder when it is empty.  errno is left as it was.
// Async-signal-safe.
void platform_remove_empty_folder(const char* path);

#endif  // TARVO_PLATFORM_HOST_H_
