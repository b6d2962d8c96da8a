// The POSIX side of the signal handlers: see signals.h.
#include "platform/signals.h"

#include <unistd.h>

#include <csignal>
#include <cstring>

namespace {

// Room for the handlers to run on when the fault is a stack overflow.
char alt_stack[1 << 16];

const int kEnding[] = {SIGHUP, SIGINT};

// Every handler that ends the run holds all the others while it runs: the
// run ends inside it, so they are never delivered, and its output is
// written once rather than interleaved with another.
void hold_all(sigset_t* mask) {
  sigemptyset(mask);
  for (int sig : kFatalSignals) sigaddset(mask, sig);
  for (int sig : kEnding) sigaddset(mask, sig);
}

void set_handler(int sig, void (*handler)(int)) {
  struct sigaction act;
  memset(&act, 0, sizeof act);
  act.sa_handler = handler;
  sigaction(sig, &act, nullptr);
}

}  // namespace

int platform_install_fatal_handler(void (*handler)(int)) {
  stack_t ss;
  memset(&ss, 0, sizeof ss);
  ss.ss_sp = alt_stack;
  ss.ss_size = sizeof alt_stack;
  sigaltstack(&ss, nullptr);

  for (int i = 0; i < kFatalSignalCount; ++i) {
    struct sigaction act, old;
    memset(&act, 0, sizeof act);
    act.sa_handler = handler;
    act.sa_flags = SA_ONSTACK;
    hold_all(&act.sa_mask);
    if (sigaction(kFatalSignals[i], &act, &old) != 0) return i + 1;
    if (old.sa_handler != SIG_DFL) return i + 1;
  }
  return 0;
}

void platform_install_ending_handler(void (*handler)(int)) {
  for (int sig : kEnding) {
    struct sigaction act, old;
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    memset(&act, 0, sizeof act);
    act.sa_handler = handler;
    act.sa_flags = SA_ONSTACK;
    hold_all(&act.sa_mask);
    sigaction(sig, &act, nullptr);
  }
}

void platform_ignore_broken_pipe() { set_handler(SIGPIPE, SIG_IGN); }

void platform_end_by_signal(int sig) {
  set_handler(sig, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  raise(sig);
  // The signal is held while its handler runs; let it through now.
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  _exit(128 + sig);
}

void platform_ignore_signal(int sig) { set_handler(sig, SIG_IGN); }
