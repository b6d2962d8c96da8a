// The parts of host.h that are the same on every host.
#include <cerrno>

#include "platform/host.h"
#include "platform/host_internal.h"

bool platform_make_dirs(const char* path) {
  if (!host_make_levels(path)) return false;
  // What now stands at the path must be a folder.
  char kind = platform_path_kind(path);
  if (kind == 'n' || kind == '?') return false;
  if (kind != 'd') {
    errno = ENOTDIR;
    return false;
  }
  errno = 0;
  return true;
}
