// The lock that keeps one run per code root: two runs that empty and fill
// one folder at the same time would each remove the other's files.
//
// The lock is an advisory lock on the folder itself rather than on a lock
// file beside it: every spelling of the folder and every link to it reach
// the one lock, no file is made that could be left behind, taken over or
// removed by another run, and nothing is placed inside what is emptied.
// The folder is never removed by a run (only its content), so the lock
// stays on the folder that the run writes.  The lock is taken on the very
// handle through which the run then checks, empties and writes the
// folder (fs_hold_root), never on a second resolution of its path.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "exec_ut/exec_ut.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "safe_uts/internal.h"
#include "safe_uts/safe_uts.h"

using namespace safe_uts_internal;

namespace {

// Long enough for any run on a large design to finish first; a run that
// waits longer than this is waiting for one that hangs.
constexpr long kDefaultWaitSeconds = 600;
// A longer wait is a mistake in the value rather than a wish.
constexpr long kMostWaitSeconds = 7L * 24 * 60 * 60;

}  // namespace

long safe_uts::ok_lock_wait() {
  const char* text = platform_getenv("TARVO_LOCK_WAIT");
  if (text == nullptr || *text == 0) return kDefaultWaitSeconds;
  long seconds = 0;
  const char* c = text;
  // Digits only, and never beyond the week, so that no value can wrap.
  while (*c >= '0' && *c <= '9' && seconds <= kMostWaitSeconds) {
    seconds = seconds * 10 + (*c++ - '0');
  }
  if (*c == 0 && seconds <= kMostWaitSeconds) return seconds;
  errno = 0;
  exut.append_msg(
      "User: TARVO_LOCK_WAIT must be a whole number of seconds from 0 to %ld (one week), "
      "not \"%.100s\"",
      kMostWaitSeconds, text);
  TARVO_RAISE(kUnit);
}

int safe_uts::ok_lock_folder(const char* path) {
  SAFE_NEED(path != nullptr && *path != 0);
  char copy[kPathBuffer];
  copy_path(copy, path);
  size_t n = strlen(copy);
  while (n > 1 && copy[n - 1] == '/') copy[--n] = 0;
  FsStat st;
  if (fs_stat(copy, &st) != 0) {
    // Made without the write probe of ok_mkdir: the folder may appear at
    // this moment as another run's, which may be emptying it.
    // The folders above it as the path names them: neither expanded nor
    // checked again.
    const char* slash = strrchr(copy, '/');
    if (slash != nullptr && slash != copy) {
      char above[kPathBuffer];
      memcpy(above, copy, slash - copy);
      above[slash - copy] = 0;
      make_folders(above, above, false);
    }
    if (show_commands_flag) con_printf("\nmkdir %s", copy);
    if (fs_mkdir(copy) != 0 && errno != EEXIST) {
      exut.append_msg("System: cannot create the folder %s (errno %i)", copy, errno);
      TARVO_RAISE(kUnit);
    }
    errno = 0;
  }
  long seconds = ok_lock_wait();
  // The folder is opened once and held: the lock, the checks and every
  // file of the run then concern that one folder, whatever its path comes
  // to name meanwhile.
  int fd = fs_hold_root(copy);
  if (fd >= 0 && fs_lock_fd(fd, seconds * 1000, [&copy]() {
        con_printf("\nwaiting: another run is writing into %s", copy);
        con_flush();
      }) == 0) {
    errno = 0;
    return fd;
  }
  if (fd >= 0) fs_release_root();
  if (errno == ETIMEDOUT) {
    // Not a failure of the host: the message says it all.
    errno = 0;
    exut.append_msg("System: another run kept %s locked for %ld seconds", copy, seconds);
  } else {
    exut.append_msg("System: cannot lock the folder %s (errno %i)", copy, errno);
  }
  TARVO_RAISE(kUnit);
}

void safe_uts::ok_unlock_folder(int& fd) {
  if (fd < 0) return;
  fs_release_root();
  fd = -1;
}

bool safe_uts::ok_path_names_held(const char* path) {
  // Spelled as the file was created (ok_create), so that the held root's
  // spelling is met.
  char expanded[kMaxPath + 1];
  expand_path(expanded, path);
  return fs_held_path_agrees(expanded);
}

namespace {

// A tree of the held root that cannot be read ends the run.
[[noreturn]] void raise_unread_tree() {
  int err = errno;
  exut.append_msg("System: cannot read the tree of the code root (errno %i)", err);
  errno = err;
  TARVO_RAISE(kUnit);
}

}  // namespace

bool safe_uts::ok_held_root_meets(const char* place, bool with_folders_above,
                                  std::string* where, bool* above) {
  std::vector<FsId> ids;
  if (fs_id_chain(place, &ids) != 0) {
    int err = errno;
    exut.append_msg("System: cannot resolve %s (errno %i)", place, err);
    errno = err;
    TARVO_RAISE(kUnit);
  }
  if (!with_folders_above) ids.resize(1);
  size_t which = 0;
  int found = fs_held_find(ids, &which, where);
  if (found < 0) raise_unread_tree();
  errno = 0;
  *above = which > 0;
  return found == 1;
}

bool safe_uts::ok_held_walk(const std::function<bool(const HeldEntry&)>& visit) {
  int walked = fs_held_walk(visit);
  if (walked < 0) raise_unread_tree();
  errno = 0;
  return walked == 1;
}
