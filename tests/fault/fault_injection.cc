#include "fault/fault_injection.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Fault {
  long countdown = 0;  // 0: unarmed; else the calls left until the failing one
  int err = EIO;
  bool always = false;  // once fired, every later call fails too
  bool fired = false;
};
Fault faults[kFsCallKinds];
Fault any_call;  // counts the calls of every class together
const char* fired_mark = nullptr;

// Counts down one call; true (errno set) when it is to fail.
bool due(Fault& f) {
  if (f.fired && f.always) {
    errno = f.err;
    return true;
  }
  if (f.countdown == 0) return false;
  if (--f.countdown != 0) return false;
  f.fired = true;
  if (fired_mark != nullptr) {
    // Made with the C library, past the seam, so that it is not counted.
    if (FILE* mark = fopen(fired_mark, "a")) fclose(mark);
  }
  errno = f.err;
  return true;
}

bool fault_due(FsCall call) { return due(any_call) || due(faults[call]); }

}  // namespace

void fs_fail_nth(FsCall call, long nth, int err) {
  if (call < 0 || call >= kFsCallKinds) return;
  faults[call].countdown = nth > 0 ? nth : 0;
  faults[call].err = err;
  fs_set_fault_hook(fault_due);
}

void fs_fail_any(long nth, int err, bool always) {
  any_call = Fault();
  any_call.countdown = nth > 0 ? nth : 0;
  any_call.err = err;
  any_call.always = always;
  fs_set_fault_hook(fault_due);
}

void fs_fail_clear() {
  for (Fault& f : faults) f = Fault();
  any_call = Fault();
  fs_set_fault_hook(nullptr);
}

void fs_fail_from_environment() {
  fired_mark = getenv("TARVO_FS_FAIL_MARK");
  const char* setting = getenv("TARVO_FS_FAIL");
  if (setting == nullptr || *setting == 0) return;
  if (strncmp(setting, "any:", 4) == 0) {
    char* end = nullptr;
    long n = strtol(setting + 4, &end, 10);
    int err = EIO;
    if (end != nullptr && *end == ':' && end[1] >= '0' && end[1] <= '9') {
      err = (int)strtol(end + 1, &end, 10);
    }
    bool always = end != nullptr && strcmp(end, ":always") == 0;
    fs_fail_any(n, err, always);
    return;
  }
  static const char* const kNames[kFsCallKinds] = {"open",  "read",   "write", "close",
                                                   "mkdir", "remove", "lock"};
  for (int c = 0; c < kFsCallKinds; ++c) {
    size_t len = strlen(kNames[c]);
    if (strncmp(setting, kNames[c], len) != 0 || setting[len] != ':') continue;
    char* end = nullptr;
    long n = strtol(setting + len + 1, &end, 10);
    int err = EIO;
    if (end != nullptr && *end == ':') err = (int)strtol(end + 1, nullptr, 10);
    fs_fail_nth((FsCall)c, n, err);
  }
}
