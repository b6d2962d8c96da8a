// The host's side of the signal handlers: what the run holds back while it
// makes and registers a file of its own.
#include "platform/signal_host.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

namespace {

volatile sig_atomic_t arrived = 0;

void note_arrival(int) { arrived = arrived + 1; }

// An ending request sent while the run is between making a file and
// registering it arrives only once that step is over, and it does arrive.
TEST(SignalsHeldBack, EndingRequestsWaitForTheStepAndThenArrive) {
  for (int sig : {SIGTERM, SIGUSR1, SIGHUP}) {
    struct sigaction act;
    struct sigaction old;
    std::memset(&act, 0, sizeof act);
    act.sa_handler = note_arrival;
    ASSERT_EQ(sigaction(sig, &act, &old), 0);
    arrived = 0;
    {
      SignalsHeldBack held;
      raise(sig);
      EXPECT_EQ(arrived, 0) << sig;
    }
    EXPECT_EQ(arrived, 1) << sig;
    sigaction(sig, &old, nullptr);
  }
}

// Faults are never held: the program's own steps raise them, and a held
// fault would end the process without its handler.
TEST(SignalsHeldBack, FaultsAreNotHeld) {
  struct sigaction act;
  struct sigaction old;
  std::memset(&act, 0, sizeof act);
  act.sa_handler = note_arrival;
  ASSERT_EQ(sigaction(SIGFPE, &act, &old), 0);
  arrived = 0;
  {
    SignalsHeldBack held;
    raise(SIGFPE);
    EXPECT_EQ(arrived, 1);
  }
  sigaction(SIGFPE, &old, nullptr);
}

}  // namespace
