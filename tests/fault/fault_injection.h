// fault_injection: the test-only wrapper of the file-system seam.  It
// installs a hook into platform/fs that counts the seam's calls by class
// and fails the chosen one, as a failing disk would.  Only test binaries
// and the test program tarvo_fault link it; the product never does, so a
// normal run cannot be told to fail.
//
// Arming in a test:  fs_fail_nth(kFsWrite, 1, ENOSPC) fails the very next
// write; fs_fail_any(n, err, always) fails the nth next call of any class
// (with `always`, that call and every later one: a full disk, a revoked
// permission); fs_fail_clear() disarms everything.
//
// Whole runs of tarvo_fault are armed from its environment, read once
// before anything else of the program runs:
//   TARVO_FS_FAIL="<class>:<n>[:<errno>]"  class one of open, read, write,
//                                          close, mkdir, remove, lock
//   TARVO_FS_FAIL="any:<n>[:<errno>][:always]"
//   TARVO_FS_FAIL_MARK=<path>  a file made when the fault first fires, so
//                              that a test can tell a run that never
//                              reached the nth call.
#ifndef TARVO_TESTS_FAULT_FAULT_INJECTION_H_
#define TARVO_TESTS_FAULT_FAULT_INJECTION_H_

#include "platform/fs.h"

// Counting from the next call of that class, the nth one fails with errno
// set to err (n = 1: the very next).  n <= 0 disarms that class.
void fs_fail_nth(FsCall call, long nth, int err);
// The nth next call of any class fails with errno err; with `always`,
// every call after it as well.
void fs_fail_any(long nth, int err, bool always);
// Disarms every class.
void fs_fail_clear();
// Arms the switch from TARVO_FS_FAIL and TARVO_FS_FAIL_MARK (see above);
// nothing when they are unset.
void fs_fail_from_environment();

#endif  // TARVO_TESTS_FAULT_FAULT_INJECTION_H_
