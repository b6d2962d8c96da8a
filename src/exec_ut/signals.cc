// The one signal handler.  It ends the run as a raise would, but does in
// the signal context only what is safe there: it writes the fatal-error
// block and the error line with write(2) from fixed storage, removes the
// run's scratch files with unlink(2), and leaves with _exit(1).  Unwinding
// out of a handler that may have interrupted the allocator would not be
// safe, so the driver's handler is not reached; the output is the same.
#include <cerrno>
#include <cstring>

#include "exec_ut/exec_ut.h"
#include "platform/chars.h"
#include "platform/host.h"
#include "platform/signals.h"

constexpr const char* kUnit = unit_name::kExecUt;

namespace {

// Async-signal-safe text assembly into fixed storage.
struct Out {
  char buf[8192];
  size_t n = 0;
  void put(const char* s) {
    while (s != nullptr && *s && n < sizeof buf) buf[n++] = *s++;
  }
  void num(long long v) {
    char tmp[24];
    int i = 0;
    bool neg = v < 0;
    unsigned long long u = neg ? 0ULL - (unsigned long long)v : (unsigned long long)v;
    do {
      tmp[i++] = (char)('0' + u % 10);
      u /= 10;
    } while (u != 0);
    if (neg && n < sizeof buf) buf[n++] = '-';
    while (i > 0 && n < sizeof buf) buf[n++] = tmp[--i];
  }
};

}  // namespace

void signals(int sig) {
  // A second occurrence while the run is ending does nothing.
  platform_ignore_signal(sig);

  int code = platform_signal_code(sig);
  errno = code;
  const int line = __LINE__;

  con_flush_from_signal();
  char* m = exut.message();
  if (m[0] == 0) strcpy(m, "faulty code");
  static Out out;
  out.n = 0;
  if (exut.quiet()) {
    // A quiet run's one line on standard error, and nothing on standard
    // output.
    out.put("tarvo: error: ended by signal ");
    out.num(sig);
    out.put(" (");
    out.put(exut.errno_text(code));
    out.put(")\n");
    platform_write_fd(2, out.buf, out.n);
    platform_remove_scratch_files();
    platform_exit_now(1);
  }
  out.put("\n\nfatal error ");
  out.num(line);
  out.put(".");
  out.put(kUnit);
  out.put(", call_nr = ");
  out.num((unsigned)call_nr);
  out.put(", errno = ");
  out.num(code);
  out.put(", ");
  out.put(chars::or_null(last_checkpoint_text));
  out.put("\n[\n\n");
  out.put(m);
  out.put("\n\n]");
  m[0] = 0;
  // The driver's line: the bare error prefix and seven blanks.
  out.put(exut.error_text());
  out.put("       \n");
  platform_write_fd(1, out.buf, out.n);
  platform_remove_scratch_files();
  platform_exit_now(1);
}

namespace {

// A hang-up or an interrupt (Ctrl+C): the run's own files go, then the
// signal ends the process with its default action (a POSIX shell shows 129
// or 130).  No block is written: the user asked for the end, nothing
// failed.
void end_by_signal(int sig) {
  con_flush_from_signal();
  platform_remove_scratch_files();
  platform_end_by_signal(sig);
}

}  // namespace

int signals_install() {
  int refused = platform_install_fatal_handler(signals);
  if (refused != 0) return refused;
  // A closed pipe on standard output is a failed write, not an ending.
  platform_ignore_broken_pipe();
  platform_install_ending_handler(end_by_signal);
  return 0;
}
