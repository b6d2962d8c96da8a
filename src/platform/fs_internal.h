// fs_internal: what the hosts' file-system files (fs_posix.cc, fs_win.cc)
// share with fs_common.cc.  Private to src/platform/.
#ifndef TARVO_PLATFORM_FS_INTERNAL_H_
#define TARVO_PLATFORM_FS_INTERNAL_H_

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// Gives a stream opened with `mode` a large buffer when it writes.
void fs_give_large_buffer(FILE* f, const char* mode);
// Frees the buffer of a stream, called with its former address once it is
// closed.
void fs_free_large_buffer(uintptr_t closed);

// One attempt at a folder lock, by the host's own means: 1 taken, 0 held
// by another, -1 failed otherwise (errno set).
using FsLockAttempt = std::function<int()>;
// The wait of fs_lock_folder: attempts until the lock is taken (0), or an
// attempt fails (-1, errno as it set) or wait_ms run out (-1, ETIMEDOUT).
// `on_wait` (may be empty) is called once, when the first attempt finds
// the lock held.  Pauses are short first, so that a holder about to finish
// costs little, and never longer than 100 ms, so that a freed lock is soon
// seen.
int fs_wait_for_lock(const FsLockAttempt& attempt, long wait_ms,
                     const std::function<void()>& on_wait);
// Sleeps for ms milliseconds (the host's own pause).
void fs_pause_ms(long ms);

// The held code root (fs_hold_root): its handle and spelling, recorded by
// the host's fs_hold_root once the folder is open and forgotten by
// fs_release_root, which closes the handle with fs_close_held.
void fs_set_held(int fd, const char* path);
// The held root's descriptor (-1 when none is held) and spelling ("").
int fs_held_fd();
std::string fs_held_spelling();
// The host's own close of the held root's handle, which also lets go of a
// lock taken on it.  Not counted as a close: a release runs while a raise
// unwinds, and nothing looks at its outcome.
void fs_close_held(int fd);
// True when `path` lies under the held root; *rest is then the part behind
// the root's spelling ("" for the root itself, else beginning with a
// separator).
bool fs_held_rest(const char* path, std::string* rest);
// Splits what fs_held_rest left into its components, skipping empty ones
// and "."; false (errno EACCES) for a ".." step, which would leave the
// folder the path was meant to stay in.
bool fs_held_steps(const std::string& rest, std::vector<std::string>* steps);

#endif  // TARVO_PLATFORM_FS_INTERNAL_H_
