// The host's side of the signal handlers: what the run holds back while it
// makes and registers a file of its own.
#include "platform/signal_host.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

namespace {

volatile sig_atomic_t arrived = 0;

void note_arrival(int) { arrived = arrived + 1; }

// Counts the arrivals of `sig` while it lives, then puts the old handler
// back.
class Arrivals {
 public:
  explicit Arrivals(int sig) : sig_(sig) {
    struct sigaction act;
    std::memset(&act, 0, sizeof act);
    act.sa_handler = note_arrival;
    installed_ = sigaction(sig_, &act, &old_) == 0;
    arrived = 0;
  }
  ~Arrivals() {
    if (installed_) sigaction(sig_, &old_, nullptr);
  }
  bool installed() const { return installed_; }

 private:
  int sig_;
  struct sigaction old_;
  bool installed_ = false;
};

// An ending request sent while the run is between making a file and
// registering it arrives only once that step is over, and it does arrive.
TEST(SignalsHeldBack, EndingRequestsWaitForTheStepAndThenArrive) {
  for (int sig : {SIGTERM, SIGUSR1, SIGHUP}) {
    Arrivals arrivals(sig);
    ASSERT_TRUE(arrivals.installed()) << sig;
    {
      SignalsHeldBack held;
      raise(sig);
      EXPECT_EQ(arrived, 0) << sig;
    }
    EXPECT_EQ(arrived, 1) << sig;
  }
}

// Faults are never held: the program's own steps raise them, and a held
// fault would end the process without its handler.
TEST(SignalsHeldBack, FaultsAreNotHeld) {
  Arrivals arrivals(SIGFPE);
  ASSERT_TRUE(arrivals.installed());
  SignalsHeldBack held;
  raise(SIGFPE);
  EXPECT_EQ(arrived, 1);
}

}  // namespace
