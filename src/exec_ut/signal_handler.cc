// The one signal handler.  It ends the run as a raise would, but does in
// the signal context only what is safe there: it writes the fatal-error
// block and the error line with write(2) from fixed storage, removes the
// run's scratch files with unlink(2), and leaves with _exit(1).  Unwinding
// out of a handler that may have interrupted the allocator would not be
// safe, so the driver's handler is not reached; the output is the same.
// The last resort for exceptions that cannot reach the driver ends the run
// the same way.
#include <cerrno>
#include <cstring>
#include <exception>

#include "exec_ut/exec_ut.h"
#include "platform/chars.h"
#include "platform/host.h"
#include "platform/signal_host.h"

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

// The driver's line: the bare error prefix and seven blanks.  A quiet
// run has told its error on standard error already.
void write_error_line(Out* out) {
  if (exut.quiet()) return;
  out->put(exut.error_text());
  out->put("       \n");
  platform_write_fd(1, out->buf, out->n);
}

// Writes what the console holds, then the fatal-error block of a raise at
// `line` of this unit with `code`, and the driver's error line behind it;
// `sig` is the signal that ends the run, 0 for none.  Standard error gets
// one line in every run; a quiet run nothing on standard output.
void write_block(int line, int code, int sig) {
  con_flush_from_signal();
  char* m = exut.message();
  if (m[0] == 0) strcpy(m, "faulty code");
  static Out err;
  err.n = 0;
  err.put(con_run_error_lead());
  if (sig != 0) {
    err.put("ended by signal ");
    err.num(sig);
    err.put(" (");
    err.put(exut.errno_text(code));
    err.put(")\n");
  } else {
    // The message less the kind of its cause, as a raise's line has it.
    const char* text = m;
    for (const char* kind : {"System: ", "User: "}) {
      if (exec_ut::starts_with(text, kind)) text += strlen(kind);
    }
    err.put(text);
    err.put("\n");
  }
  if (!exut.quiet()) {
    static Out out;
    out.n = 0;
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
    write_error_line(&out);
  }
  m[0] = 0;
  platform_write_fd(2, err.buf, err.n);
}

}  // namespace

PLATFORM_IN_SIGNAL_HANDLER void signals(int sig) {
  // A second occurrence while the run is ending does nothing.
  platform_ignore_signal(sig);

  int code = platform_signal_code(sig);
  errno = code;
  write_block(__LINE__, code, sig);
  platform_remove_scratch_files();
  platform_exit_now(1);
}

namespace {

// A request from outside to end the run (a hang-up, Ctrl+C, a user or
// timer signal, a CPU-time limit): the run's own files go, then the signal
// ends the process with its default action (a POSIX shell shows 128 plus
// its number).  No block is written: someone asked for the end, nothing
// failed.
PLATFORM_IN_SIGNAL_HANDLER void end_by_signal(int sig) {
  con_flush_from_signal();
  platform_remove_scratch_files();
  platform_end_by_signal(sig);
}

// The last resort, for an exception that left a destructor or a function
// that may not throw, or any other call of std::terminate: the run ends
// as a raise ends it, with the block (or, when the exception is a raise
// whose block is out, the driver's line), its own files removed and exit
// code 1.  It writes from fixed storage, since memory may be what ran out.
[[noreturn]] PLATFORM_IN_SIGNAL_HANDLER void end_unexpectedly() {
  if (!std::current_exception()) {
    write_block(__LINE__, 545, 0);  // abnormal_termination, as the host's abort says
  } else if (exut.note_current_exception()) {
    write_block(__LINE__, errno, 0);
  } else {
    con_flush_from_signal();
    static Out out;
    write_error_line(&out);
  }
  platform_remove_scratch_files();
  platform_exit_now(1);
}

}  // namespace

int signals_install() {
  int refused = platform_install_fatal_handler(signals);
  if (refused != 0) return refused;
  platform_ignore_write_signals();
  platform_install_ending_handler(end_by_signal);
  std::set_terminate(end_unexpectedly);
  return 0;
}
