// signal_host: the host side of the signal handlers.  The handlers themselves,
// and what the run shows when they fire, are exec_ut's; this seam only
// tells the host when to call them.
//
// Signal numbers are those of <csignal>.  On a host whose faults are not
// signals (Windows: access violations, stack overflows, illegal
// instructions and arithmetic faults are exceptions), the implementation
// turns those faults into calls of the fatal handler with SIGSEGV, SIGILL
// or SIGFPE, so that they end the run the same way.
#ifndef TARVO_PLATFORM_SIGNAL_HOST_H_
#define TARVO_PLATFORM_SIGNAL_HOST_H_

// The signals fatal to the run, in the order their handler is installed:
// abort, floating-point error, illegal instruction, segmentation
// violation, termination request.
constexpr int kFatalSignalCount = 5;
extern const int kFatalSignals[kFatalSignalCount];

// The run's error code for a signal its fatal handler received: 545 to 549
// for the fatal signals in the order above, 550 for any other.
// Async-signal-safe.
int platform_signal_code(int sig);

// Installs `handler` for each of the fatal signals, in that order, and on
// POSIX also for the other faults of the program itself (bus error, bad
// system call, trace trap), which it receives with their own numbers.  The
// handler runs on a stack of its own, so that a stack overflow
// still reaches it, and while it runs every other handled signal (fatal
// or ending, below) waits.  Returns 0, or the 1-based position of the
// first of the five fatal signals whose installation failed or found a
// handler other than the default one; the other faults are taken over
// whatever the run started with, since the host delivers a fault even when
// it is ignored.
int platform_install_fatal_handler(void (*handler)(int));

// Installs `handler` for the signals by which someone asks the run to end
// rather than reports a fault in it: on POSIX hang-up, interrupt, quit,
// the two user signals, the three timers (real, virtual, profiling), the
// CPU-time limit, input/output possible, power failure, stack fault and the
// real-time signals, every signal whose default action ends the process;
// on Windows Ctrl+C (SIGINT) and Ctrl+Break (SIGBREAK).  Only a signal
// whose disposition is still the default is taken: one the run started
// with ignored (nohup, a background job) stays ignored.  While the handler
// runs every other handled signal waits.
void platform_install_ending_handler(void (*handler)(int));

// From now on a write to a closed pipe fails (EPIPE) and a write beyond the
// file-size limit fails (EFBIG) instead of ending the process: both are
// failed writes of the run, reported as such.  Programs the run starts get
// the default actions back.
void platform_ignore_write_signals();

// Ends the process by `sig` with the host's default action for it, as if
// no handler had been installed.  Async-signal-safe.
[[noreturn]] void platform_end_by_signal(int sig);

// From now on the host ignores `sig`.  Async-signal-safe.
void platform_ignore_signal(int sig);

// Holds back, while it lives, the signals sent from outside to end the run
// (termination and every ending signal; never the faults, which the
// program's own steps raise), so that a file the run makes and registers
// as its own is never left made but not yet registered when the run is
// ended: a held signal arrives once the registration is done.  Windows
// delivers such requests on another thread, which waits for the handler's
// turn anyway: nothing is held there.
class SignalsHeldBack {
 public:
  SignalsHeldBack();
  ~SignalsHeldBack();
  SignalsHeldBack(const SignalsHeldBack&) = delete;
  SignalsHeldBack& operator=(const SignalsHeldBack&) = delete;

 private:
  unsigned char saved_[128];  // the host's previous mask
};

#endif  // TARVO_PLATFORM_SIGNAL_HOST_H_
