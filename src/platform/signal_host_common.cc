// The signal parts that are the same on every host: which signals are
// fatal to the run, in which order their handler is installed, and the
// run's code for each.
#include <csignal>

#include "platform/signal_host.h"

const int kFatalSignals[kFatalSignalCount] = {SIGABRT, SIGFPE, SIGILL, SIGSEGV, SIGTERM};

int platform_signal_code(int sig) {
  for (int i = 0; i < kFatalSignalCount; ++i) {
    if (kFatalSignals[i] == sig) return 545 + i;
  }
  return 550;
}
