// The registry of the run's own paths (host.h), the same on every host:
// fixed storage, so that the signal path can walk it without locks or
// allocation, and removal through platform_unlink and
// platform_remove_empty_folder, which leave errno alone.
#include <cerrno>
#include <cstring>

#include "platform/fs.h"
#include "platform/host.h"
#include "platform/signal_host.h"

namespace {
// Fixed storage: the signal path walks it without locks or allocation.
constexpr int kMaxScratch = 256;
constexpr int kScratchPath = 1024;
char scratch_paths[kMaxScratch][kScratchPath];
ScratchKind scratch_kinds[kMaxScratch];
// Registration order, so that removal can go newest first.
unsigned long scratch_order[kMaxScratch];
unsigned long scratch_clock = 0;
volatile int scratch_used[kMaxScratch];
long unique_counter = 0;
}  // namespace

bool platform_register_scratch(const char* path, ScratchKind kind) {
  if (path == nullptr || strlen(path) >= (size_t)kScratchPath) return false;
  for (int i = 0; i < kMaxScratch; ++i) {
    if (!scratch_used[i]) {
      strcpy(scratch_paths[i], path);
      scratch_kinds[i] = kind;
      scratch_order[i] = ++scratch_clock;
      scratch_used[i] = 1;
      return true;
    }
  }
  return false;
}

int platform_make_scratch(const char* registered, ScratchKind kind,
                          const std::function<int()>& make) {
  SignalsHeldBack held;
  const int made = make();
  if (made < 0 || platform_register_scratch(registered, kind)) return made;
  if (kind == ScratchKind::kFolder) {
    platform_remove_empty_folder(registered);
  } else {
    fs_close(made);
    platform_unlink(registered);
  }
  errno = ENAMETOOLONG;
  return -1;
}

void platform_unregister_scratch(const char* path) {
  if (path == nullptr) return;
  for (int i = 0; i < kMaxScratch; ++i) {
    if (scratch_used[i] && strcmp(scratch_paths[i], path) == 0) {
      scratch_used[i] = 0;
      return;
    }
  }
}

bool platform_is_scratch(const char* path, ScratchKind kind) {
  if (path == nullptr) return false;
  for (int i = 0; i < kMaxScratch; ++i) {
    if (scratch_used[i] && scratch_kinds[i] == kind && strcmp(scratch_paths[i], path) == 0) {
      return true;
    }
  }
  return false;
}

int platform_scratch_paths(ScratchKind kind, const char** out, int max) {
  int n = 0;
  unsigned long after = 0;
  // Oldest first: repeatedly the smallest order above the last one taken.
  while (n < max) {
    int next = -1;
    for (int i = 0; i < kMaxScratch; ++i) {
      if (!scratch_used[i] || scratch_kinds[i] != kind || scratch_order[i] <= after) continue;
      if (next < 0 || scratch_order[i] < scratch_order[next]) next = i;
    }
    if (next < 0) break;
    out[n++] = scratch_paths[next];
    after = scratch_order[next];
  }
  return n;
}

void platform_remove_scratch_files() {
  for (;;) {
    int newest = -1;
    for (int i = 0; i < kMaxScratch; ++i) {
      if (scratch_used[i] && (newest < 0 || scratch_order[i] > scratch_order[newest])) newest = i;
    }
    if (newest < 0) break;
    if (scratch_kinds[newest] == ScratchKind::kFolder) {
      platform_remove_empty_folder(scratch_paths[newest]);
    } else {
      platform_unlink(scratch_paths[newest]);
    }
    scratch_used[newest] = 0;
  }
}

// The process id stays readable from the number (number / 10000): the
// counter runs from 1 to 9999 and then again; creation is exclusive, so a
// number that comes again takes the next one when its file still exists.
long platform_unique_number() {
  unique_counter = unique_counter % 9999 + 1;
  return platform_process_id() * 10000 + unique_counter;
}
