// The POSIX side of the signal handlers: see signal_host.h.
#include "platform/signal_host.h"

#include <unistd.h>

#include <csignal>
#include <cstring>

#include "platform/host.h"

namespace {

// Room for the handlers to run on when the fault is a stack overflow.
char alt_stack[1 << 16];

// Faults of the program itself besides the five of the fatal list: each
// ends the run with the fatal block, like a bad memory access.
const int kFaults[] = {SIGBUS, SIGSYS, SIGTRAP};

// Requests from outside to end the run: each signal whose default action
// ends the process and that no fault of the program raises.  SIGTERM is on
// the fatal list (it has a block of its own); SIGPIPE and SIGXFSZ are
// failed writes (see platform_ignore_write_signals); SIGKILL cannot be
// caught.  The real-time signals follow in install_ending.
const int kEnding[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
#ifdef __linux__
    // Elsewhere SIGIO's default is to ignore it.
    SIGIO,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// Calls `each` for every ending signal, the real-time ones included.
template <typename Each>
void for_each_ending(Each each) {
  for (int sig : kEnding) each(sig);
#ifdef SIGRTMIN
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) each(sig);
#endif
}

// Every handler that ends the run holds all the others while it runs: the
// run ends inside it, so they are never delivered, and its output is
// written once rather than interleaved with another.
void hold_all(sigset_t* mask) {
  sigemptyset(mask);
  for (int sig : kFatalSignals) sigaddset(mask, sig);
  for (int sig : kFaults) sigaddset(mask, sig);
  for_each_ending([mask](int sig) { sigaddset(mask, sig); });
}

void set_handler(int sig, void (*handler)(int)) {
  struct sigaction act;
  memset(&act, 0, sizeof act);
  act.sa_handler = handler;
  sigaction(sig, &act, nullptr);
}

// Installs `handler` for `sig` on the signal stack, holding the others;
// false when the host refuses.  `old` receives the previous disposition.
bool install(int sig, void (*handler)(int), struct sigaction* old) {
  struct sigaction act;
  memset(&act, 0, sizeof act);
  act.sa_handler = handler;
  act.sa_flags = SA_ONSTACK;
  hold_all(&act.sa_mask);
  return sigaction(sig, &act, old) == 0;
}

}  // namespace

int platform_install_fatal_handler(void (*handler)(int)) {
  stack_t ss;
  memset(&ss, 0, sizeof ss);
  ss.ss_sp = alt_stack;
  ss.ss_size = sizeof alt_stack;
  sigaltstack(&ss, nullptr);

  struct sigaction old;
  for (int i = 0; i < kFatalSignalCount; ++i) {
    if (!install(kFatalSignals[i], handler, &old)) return i + 1;
    if (old.sa_handler != SIG_DFL) return i + 1;
  }
  for (int sig : kFaults) install(sig, handler, &old);
  return 0;
}

void platform_install_ending_handler(void (*handler)(int)) {
  for_each_ending([handler](int sig) {
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) {
      install(sig, handler, &old);
    }
  });
}

void platform_ignore_write_signals() {
  set_handler(SIGPIPE, SIG_IGN);
  set_handler(SIGXFSZ, SIG_IGN);
}

PLATFORM_IN_SIGNAL_HANDLER void platform_end_by_signal(int sig) {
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

SignalsHeldBack::SignalsHeldBack() {
  static_assert(sizeof(sigset_t) <= sizeof saved_, "room for the host's signal mask");
  sigset_t held;
  sigemptyset(&held);
  sigaddset(&held, SIGTERM);
  for_each_ending([&held](int sig) { sigaddset(&held, sig); });
  sigprocmask(SIG_BLOCK, &held, reinterpret_cast<sigset_t*>(saved_));
}

SignalsHeldBack::~SignalsHeldBack() {
  sigprocmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(saved_), nullptr);
}
