// fs: the file-system seam.  Every open, read, write, seek, close, status
// query, folder creation and removal of the program's files passes through
// these functions, so that their implementations (fs_posix.cc, fs_win.cc,
// with fs_common.cc for what both share) and host.h's are the only places
// that know the host's calls.
//
// Contract.  Each function is a thin wrapper: it answers like the POSIX call
// it stands for (-1, or null, with errno set on failure) and never raises;
// the guarded operations of safe_uts decide what a failure means.
//
// Descriptor kinds.  A descriptor opened as FsKind::kText reads with each
// carriage return + line feed pair turned into one line feed, also across
// two reads; FsKind::kBytes reads bytes as they are.  Writing never
// translates: files the program writes get '\n' line ends.  Descriptors
// are opened close-on-exec, so children of the command interpreter inherit
// none of them.
//
// Fault injection (tests only).  Every call below belongs to one of the
// classes of FsCall and first asks fs_fault_due(), which asks the hook that
// a test may install (the test-only wrapper tests/fault/fault_injection.h
// counts calls and fails the chosen one).  The program installs no hook and
// reads no setting for it: unhooked, the check is one comparison.
#ifndef TARVO_PLATFORM_FS_H_
#define TARVO_PLATFORM_FS_H_

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/fs_held_entry.h"
#include "platform/fs_relation.h"

enum FsCall { kFsOpen, kFsRead, kFsWrite, kFsClose, kFsMkdir, kFsRemove, kFsLock, kFsCallKinds };

// The hook answers true, with errno set, when the current call of that
// class is to fail.  nullptr removes it.
using FsFaultHook = bool (*)(FsCall call);
void fs_set_fault_hook(FsFaultHook hook);
// True (errno set) when the installed hook fails the current call.
bool fs_fault_due(FsCall call);

// ---- descriptors
// How fs_open opens a file.  Created files get mode 0666 before the umask.
enum class FsMode {
  kRead,         // read only
  kReadAppend,   // read with appending
  kUpdate,       // read and write
  kCreate,       // read and write, created or emptied
  kCreateNew,    // read and write, created, failing when present (a link
                 // included: nothing is followed)
  // The interpreter's redirections; neither follows a final link.
  kWrite,        // write only, created or emptied
  kWriteAppend,  // write only, created, appending
};
// How a descriptor reads (see "Descriptor kinds" above).
enum class FsKind { kBytes, kText };
// A value outside these enumerations fails with EINVAL.
int fs_open(const char* path, FsMode mode, FsKind kind);
// Opens an existing regular file for reading (kind as above) without ever
// waiting on the way: a FIFO or a device put in the file's place is not
// waited for, and the descriptor is kept only when fstat shows a regular
// file.  -1 with errno set when it cannot be opened; errno ENODEV when the
// path names something other than a regular file.  Counted as open.
int fs_open_plain(const char* path, FsKind kind);
long fs_read(int fd, void* buffer, long count);
// Writes all count bytes unless the host refuses; answers the count written
// (less than count, errno set, when it refused part way).
long fs_write(int fd, const void* buffer, long count);
// whence: SEEK_SET, SEEK_CUR, SEEK_END of <cstdio>.
long fs_seek(int fd, long offset, int whence);
// Record I/O on a binary descriptor at `offset`: one host call where the
// host has positioned I/O (a scratch file's page costs no seek then), a seek
// and the call where it has not, so the descriptor's position afterwards is
// unspecified.  Answers as fs_read and fs_write do; counted as read / write.
long fs_read_at(int fd, void* buffer, long count, long offset);
long fs_write_at(int fd, const void* buffer, long count, long offset);
// True when fd is a plain file whose position has reached its length, so
// that a reader knows the end without a read that answers nothing.  False
// for pipes and terminals, whose end only such a read can show.  Leaves
// errno as it was.
bool fs_at_end(int fd);
int fs_close(int fd);

// ---- streams (counted as open, write for fwrite/fflush, close)
// A folder is never opened as a stream (EISDIR).
FILE* fs_fopen(const char* path, const char* mode);
size_t fs_fwrite(const void* buffer, size_t count, FILE* f);
int fs_fflush(FILE* f);
int fs_fclose(FILE* f);
long fs_ftell(FILE* f);
int fs_fseek(FILE* f, long offset, int whence);
int fs_fileno(FILE* f);

// ---- status
enum class FsEntry { kFolder, kFile, kLink, kOther };  // kFile: a regular file
struct FsStat {
  FsEntry kind;
  long long size;
  unsigned mode;   // permission bits
  unsigned uid;
  unsigned gid;
};
// Follows links.  -1 with errno when the path cannot be examined.
int fs_stat(const char* path, FsStat* st);
// Does not follow a final link.
int fs_lstat(const char* path, FsStat* st);
// True when errno of a failed status query means "no such path" (the path
// or one of its folders is missing).
bool fs_missing(int err);

// ---- folders and removal
int fs_mkdir(const char* path);      // one level, mode 0777 before the umask
int fs_unlink(const char* path);     // a file or a link, never a folder
// Removes a folder with everything in it.  A symbolic link inside is
// removed as a link; its target is never entered.  A path that is itself a
// link is removed as a link.  Missing paths fail with ENOENT.
int fs_remove_tree(const char* path);
// Names in a folder, without "." and "..", sorted bytewise.
int fs_list(const char* dir, std::vector<std::string>* names);
bool fs_getcwd(char* buffer, size_t capacity);
int fs_chdir(const char* path);
// True when both paths name the same file (after following links).
bool fs_same_file(const char* a, const char* b);

// ---- identity
// How a folder stands to a place in the file system (FsRelation), both
// resolved through links as the host resolves them and compared by device
// and inode, never by spelling.
// Answers how `folder` stands to `place` by walking from the place's real
// path up to "/".  `folder` is taken as it will be once its missing
// folders are made ("new/.." is the current folder even before "new"
// exists); a `folder` that names nothing then is apart from everything.
// -1 with errno when a path cannot be resolved for another reason than a
// missing step.
int fs_relation(const char* folder, const char* place, FsRelation* relation);

// ---- the held code root
// The run names its code root by path once: fs_hold_root opens the folder
// (links on the way, and the path itself when it is a link, followed as
// the host resolves them) and keeps that handle until fs_release_root.
// From then on every path handed to the functions of this seam that is
// spelled as the held root ("<root>" or "<root>/...", the spelling given to
// fs_hold_root less trailing separators) is reached from the handle, one
// component at a time, never through a link (a link met on the way fails
// with ELOOP or ENOTDIR; a ".." step with EACCES): statuses (fs_stat
// included) describe an entry without following it, folders are made, files
// created, opened and listed, and entries removed relative to the folder
// that was opened, whatever is renamed or re-pointed meanwhile.  The held
// root itself is never removed (EBUSY).  Each step's open is counted as
// open, each removal as remove and each folder made as mkdir.  Paths of
// any other spelling are resolved by the host as always.  One root is held
// at a time.  On Windows the root is held without delete sharing, and an
// entry whose identity (volume serial and file index) shows it lies
// outside the root is never written, entered or removed.
//
// Answers the held descriptor (folder descriptor, as fs_lock_folder's), -1
// with errno set when the folder cannot be opened (counted as open).
int fs_hold_root(const char* path);
// Closes the held root's handle (which lets go of a lock taken on it) and
// ends the resolution above.  Nothing when no root is held.  Leaves errno
// as it was.
void fs_release_root();
// The length of the part of `path` that spells the held root when `path`
// lies under it (see above), else 0.
size_t fs_held_prefix(const char* path);

// True when `path`, resolved by the host as an outside program given it
// would resolve it (links followed), names the very entry that the held
// root holds under that spelling; true for paths not under the held root.
// Leaves errno as it was.
bool fs_held_path_agrees(const char* path);

// (FsId, an entry's identity, is in fs_held_entry.h.)
// The identity of `path` (links followed) and, behind it, of every folder
// above its real path up to the root of the file system.  -1 with errno
// when the path cannot be resolved.
int fs_id_chain(const char* path, std::vector<FsId>* ids);
// Walks the whole tree of the held root by handle, without following a
// link and without entering a folder of another mount (FsHeldEntry): the
// root first (as "."), then the names of each folder in byte order, each
// folder's content right behind it.  `visit` answers false to end the
// walk.  Answers 1 when `visit` ended it, 0 when the whole tree was
// walked, -1 with errno when a folder of the tree cannot be read (EXDEV on
// a host that walks by path, when the root's path no longer names the
// held folder).  An entry gone meanwhile is passed over.  Each folder
// entered counts as open.
int fs_held_walk(const std::function<bool(const FsHeldEntry&)>& visit);
// Looks through that walk for an entry whose identity is one of `ids`: 1
// when one is found (*which its index in ids, *where its path relative to
// the root, "." for the root itself), 0 when none is, -1 with errno when a
// folder of the tree cannot be read.
int fs_held_find(const std::vector<FsId>& ids, size_t* which, std::string* where);

// ---- locks
// Takes an exclusive advisory lock (flock) on the existing folder `path`,
// links followed, so that every spelling of one folder shares one lock.
// Waits up to wait_ms for another holder to let go, polling; `on_wait` (may
// be empty) is called once, when the first attempt finds the lock taken.
// Answers a descriptor that holds the lock until it is closed with
// fs_close (the host also lets go when the process ends); -1 with errno
// set when the folder cannot be opened (counted as open) or locked
// (counted as lock), ETIMEDOUT when the wait ran out.
int fs_lock_folder(const char* path, long wait_ms, const std::function<void()>& on_wait);
// The same on a folder descriptor already open (fs_hold_root's): only
// the waiting and the locking; the descriptor stays open when it fails.
int fs_lock_fd(int fd, long wait_ms, const std::function<void()>& on_wait);

// Reads a whole file into out; false with errno set when it cannot be
// opened.
bool fs_read_all(const char* path, FsKind kind, std::string* out);
// True for ".", "..", "/" and paths whose last part is "." or "..":
// removing or renewing one of them would take the current folder, a
// parent, or everything.
bool fs_is_dot_or_root(const char* path);

// Process clock in milliseconds (CPU time used so far).
long fs_clock_ms();

#endif  // TARVO_PLATFORM_FS_H_
