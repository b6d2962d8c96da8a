// The parts of host.h that are the same on every host.
#include <cerrno>

#include "platform/host.h"
#include "platform/host_internal.h"

bool platform_make_dirs(const char* path) {
  if (!host_make_levels(path)) return false;
  // What now stands at the path must be a folder.
  const PathKind kind = platform_path_kind(path);
  if (kind == PathKind::kMissing || kind == PathKind::kFailed) return false;
  if (kind != PathKind::kFolder) {
    errno = ENOTDIR;
    return false;
  }
  errno = 0;
  return true;
}
