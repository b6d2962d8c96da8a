// The one signal handler: every handled signal ends the run with the
// fatal-error block, the error line and exit code 1.  Each case runs in a
// child process.
#include <signal.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "exut_fixture.h"
#include "platform/host.h"
#include "support/child_process.h"
#include "support/files.h"

// Sanitizer runtimes take over SEGV, FPE and BUS themselves; the program
// insists on finding the default dispositions, so ask them to keep out.
extern "C" const char* __asan_default_options() {
  return "handle_segv=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0:handle_sigbus=0";
}
extern "C" const char* __ubsan_default_options() {
  return "handle_segv=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0:handle_sigbus=0";
}

using tarvo_test::ChildResult;
using tarvo_test::RunInChild;
using tarvo_test::WaitForBlockedWrite;
using tarvo_test::WaitForSignalMask;

namespace {

class SignalsTest : public ExutTest {
 protected:
  void SetUp() override {
    ExutTest::SetUp();
    con_set_capture(nullptr);  // children write to their own descriptor 1
  }
};

// Checks `out` is `before`, the fatal-error block of the handler with
// `code` and `message`, and the driver's error line.
void ExpectSignalBlock(const std::string& out, const std::string& before, int code,
                       const std::string& message = "faulty code") {
  const std::string head = before + "\n\nfatal error ";
  const std::string tail = ".exec_ut, call_nr = 2, errno = " + std::to_string(code) +
                           ", prog\n[\n\n" + message + "\n\n]\n\nerror -->        \n";
  ASSERT_GT(out.size(), head.size() + tail.size()) << out;
  EXPECT_EQ(head, out.substr(0, head.size())) << out;
  EXPECT_EQ(tail, out.substr(out.size() - tail.size())) << out;
  std::string line = out.substr(head.size(), out.size() - head.size() - tail.size());
  EXPECT_FALSE(line.empty());
  EXPECT_EQ(std::string::npos, line.find_first_not_of("0123456789")) << line;
}

// Fills the pipe behind descriptor 1 with 'f' bytes, so that the next
// write blocks until the parent reads.
void FillOutputPipe() {
  fcntl(1, F_SETFL, fcntl(1, F_GETFL) | O_NONBLOCK);
  char fill[4096];
  memset(fill, 'f', sizeof fill);
  while (write(1, fill, sizeof fill) > 0) {
  }
  fcntl(1, F_SETFL, fcntl(1, F_GETFL) & ~O_NONBLOCK);
}

// Starts a child that installs the handler, leaves some output in the
// writer's buffer and then runs `fault`.
ChildResult RunFault(const std::function<void()>& fault) {
  return RunInChild([&] {
    if (signals_install() != 0) {
      con_puts("install failed");
      con_flush();
      _exit(3);
    }
    con_puts("before");
    fault();
    con_puts("survived");
    con_flush();
  });
}

#if defined(__x86_64__) || defined(__i386__)
volatile int divisor = 0;
volatile int quotient = 0;
__attribute__((noinline, no_sanitize("undefined"))) void DivideByZero() {
  quotient = 100 / divisor;
}
#endif

volatile int depth_seen = 0;
__attribute__((noinline)) int Recurse(int depth) {
  if (depth < 0) return 0;  // never: the stack runs out first
  volatile char frame[512];
  frame[depth % 512] = (char)depth;
  depth_seen = depth;
  return Recurse(depth + 1) + frame[0];
}

TEST_F(SignalsTest, EachSignalEndsTheRunWithItsCode) {
  struct Case {
    const char* name;
    int code;
    std::function<void()> fault;
  } cases[] = {
      {"abort", 545, [] { abort(); }},
      {"raise SIGFPE", 546, [] { raise(SIGFPE); }},
#if defined(__x86_64__) || defined(__i386__)
      {"division by zero", 546, [] { DivideByZero(); }},
      {"trap instruction", 547, [] { __builtin_trap(); }},
#endif
      {"raise SIGILL", 547, [] { raise(SIGILL); }},
      {"invalid memory access", 548,
       [] {
         void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
         *static_cast<volatile int*>(page) = 1;
       }},
      {"stack overflow", 548, [] { Recurse(0); }},
      {"raise SIGTERM", 549, [] { raise(SIGTERM); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChildResult r = RunFault(c.fault);
    EXPECT_EQ(1, r.exit_code()) << "signal " << r.term_signal();
    ExpectSignalBlock(r.out, "before", c.code);
  }
}

// Called where no exception may leave (a destructor, a noexcept
// function): through a pointer, so that the compiler sees no throw there.
void (*volatile thrower)() = nullptr;
void MayNotThrow() noexcept { thrower(); }

TEST_F(SignalsTest, LastResortEndsTheRunWithTheBlock) {
  struct Case {
    const char* name;
    int code;
    const char* message;
    void (*fault)();
  } cases[] = {
      {"memory that ran out", ENOMEM, "System: out of memory",
       [] {
         thrower = [] { throw std::bad_alloc(); };
         MayNotThrow();
       }},
      {"a library's exception", 521, "System: unexpected exception: boom",
       [] {
         thrower = [] { throw std::runtime_error("boom"); };
         MayNotThrow();
       }},
      {"an exception of no standard kind", 521, "System: unexpected exception",
       [] {
         thrower = [] { throw 7; };
         MayNotThrow();
       }},
      {"terminate without an exception", 545, "faulty code", [] { std::terminate(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChildResult r = RunFault(c.fault);
    EXPECT_EQ(1, r.exit_code()) << "signal " << r.term_signal();
    ExpectSignalBlock(r.out, "before", c.code, c.message);
  }
}

TEST_F(SignalsTest, LastResortAfterARaiseAddsOnlyTheDriversLine) {
  ChildResult r = RunFault([] {
    thrower = [] {
      errno = 0;
      exut.append_msg("System: raised where no exception may leave");
      exut.throw_error(12, "unit");
    };
    MayNotThrow();
  });
  EXPECT_EQ(1, r.exit_code()) << "signal " << r.term_signal();
  EXPECT_EQ(r.out,
            "before\n\nfatal error 12.unit, call_nr = 2, errno = 0, prog\n[\n\n"
            "System: raised where no exception may leave\n\n]\n\nerror -->        \n");
}

TEST_F(SignalsTest, TerminationRequestFromOutside) {
  ChildResult r = RunInChild(
      [] {
        // Written before the handler exists: the parent sends the signal as
        // soon as it sees the handler, which may be before a later line.
        con_puts("waiting");
        if (signals_install() != 0) _exit(3);
        for (;;) pause();
      },
      [](pid_t pid, int, std::string&) {
        ASSERT_TRUE(WaitForSignalMask(pid, "SigCgt", SIGTERM));
        kill(pid, SIGTERM);
      });
  EXPECT_EQ(1, r.exit_code()) << "signal " << r.term_signal();
  ExpectSignalBlock(r.out, "waiting", 549);
}

TEST_F(SignalsTest, BlockShowsPendingMessagesAndCallNr) {
  ChildResult r = RunFault([] {
    exut.append_msg("System: pending");
    call_nr = 7;
    raise(SIGABRT);
  });
  EXPECT_EQ(1, r.exit_code());
  EXPECT_NE(std::string::npos,
            r.out.find(".exec_ut, call_nr = 7, errno = 545, prog\n[\n\nSystem: pending\n\n]"
                       "\n\nerror -->        \n"))
      << r.out;
}

TEST_F(SignalsTest, FurtherSignalsWhileEndingHaveNoEffect) {
  // The child fills its output pipe so that the handler blocks while
  // writing the block; two more signals arrive while it is blocked.
  for (int second : {SIGABRT, SIGTERM, SIGSEGV}) {
    SCOPED_TRACE(second);
    ChildResult r = RunInChild(
        [] {
          if (signals_install() != 0) _exit(3);
          FillOutputPipe();
          abort();
        },
        [second](pid_t pid, int, std::string&) {
          ASSERT_TRUE(WaitForSignalMask(pid, "SigIgn", SIGABRT));
          kill(pid, second);
          kill(pid, second);
        });
    EXPECT_EQ(1, r.exit_code()) << "signal " << r.term_signal();
    size_t first = r.out.find("\n\nfatal error ");
    ASSERT_NE(std::string::npos, first);
    EXPECT_EQ(std::string::npos, r.out.find("\n\nfatal error ", first + 1));
    ExpectSignalBlock(r.out.substr(first), "", 545);
  }
}

// True once the pipe behind `fd` holds `bytes` unread bytes.
bool WaitForUnread(int fd, int bytes) {
  for (int i = 0; i < 10000; ++i) {
    int unread = 0;
    if (ioctl(fd, FIONREAD, &unread) == 0 && unread >= bytes) return true;
    usleep(1000);
  }
  return false;
}

TEST_F(SignalsTest, SignalDuringAPartlyDoneFlushWritesEveryByteOnce) {
  // The child's flush is blocked on a full pipe after part of the buffer
  // has gone out; the block written by the handler must continue where the
  // flush stood, not write that part again.
  std::string text;
  for (int i = 0; text.size() < 40000; ++i) text += "\nLine " + std::to_string(i);
  ChildResult r = RunInChild(
      [&] {
        if (signals_install() != 0) _exit(3);
        FillOutputPipe();
        con_write(text.data(), text.size());
        con_flush();
        _exit(4);
      },
      [&](pid_t pid, int fd, std::string& out) {
        int capacity = fcntl(fd, F_GETPIPE_SZ);
        ASSERT_TRUE(WaitForUnread(fd, capacity));  // the flush now waits
        char part[12288];
        ssize_t n = read(fd, part, sizeof part);
        ASSERT_GT(n, 0);
        out.append(part, (size_t)n);
        ASSERT_TRUE(WaitForUnread(fd, capacity));  // and waits again, mid-way
        // A full pipe alone may mean that the piece filling it has just
        // gone out and the flush has yet to note it; a signal then would
        // write that piece again.  Waiting in the next write, it has.
        ASSERT_TRUE(WaitForBlockedWrite(pid));
        kill(pid, SIGTERM);
        // Reading on before the handler runs could let the blocked write
        // finish first; that narrow window is not what is tested here.
        ASSERT_TRUE(WaitForSignalMask(pid, "SigIgn", SIGTERM));
      });
  EXPECT_EQ(1, r.exit_code()) << "signal " << r.term_signal();
  std::string rest = r.out.substr(std::min(r.out.find_first_not_of('f'), r.out.size()));
  ASSERT_GE(rest.size(), text.size());
  size_t diff = 0;
  while (diff < text.size() && rest[diff] == text[diff]) ++diff;
  EXPECT_EQ(text.size(), diff) << "console text damaged from byte " << diff;
  ExpectSignalBlock(rest.substr(text.size()), "", 549);
}

// Hang-up and interrupt remove the run's own files and then end the
// process by the same signal's default action, without the block; a
// signal ignored from the start stays ignored, and a closed pipe is no
// ending at all.
TEST_F(SignalsTest, HangUpAndInterruptRemoveOwnFilesAndEndByTheSignal) {
  tarvo_test::ScratchDir dir;
  for (int sig : {SIGHUP, SIGINT}) {
    SCOPED_TRACE(sig);
    const std::string own = dir.file("own_scratch");
    const std::string foreign = dir.file("foreign");
    tarvo_test::WriteFile(foreign, "keep");
    ChildResult r = RunInChild([&] {
      con_set_capture(nullptr);
      signal(sig, SIG_DFL);
      if (signals_install() != 0) _exit(3);
      tarvo_test::WriteFile(own, "x");
      platform_register_scratch(own.c_str(), ScratchKind::kFile);
      con_puts("buffered before the signal");
      raise(sig);
      _exit(5);
    });
    EXPECT_EQ(sig, r.term_signal()) << "exit " << r.exit_code();
    EXPECT_EQ(std::string::npos, r.out.find("fatal error"));
    EXPECT_NE(std::string::npos, r.out.find("buffered before the signal"));
    EXPECT_FALSE(tarvo_test::PathExists(own));
    EXPECT_TRUE(tarvo_test::PathExists(foreign));
  }
  ChildResult ignored = RunInChild([] {
    signal(SIGHUP, SIG_IGN);
    if (signals_install() != 0) _exit(3);
    raise(SIGHUP);
    raise(SIGPIPE);
    _exit(7);
  });
  EXPECT_EQ(7, ignored.exit_code()) << "signal " << ignored.term_signal();
}

TEST_F(SignalsTest, InstallationReportsTheFirstSignalWithoutDefaultDisposition) {
  struct Case {
    int ignored;  // 0: none
    int want;
  } cases[] = {{0, 0}, {SIGABRT, 1}, {SIGFPE, 2}, {SIGILL, 3}, {SIGSEGV, 4}, {SIGTERM, 5}};
  for (const Case& c : cases) {
    ChildResult r = RunInChild([&] {
      if (c.ignored != 0) signal(c.ignored, SIG_IGN);
      _exit(signals_install());
    });
    EXPECT_EQ(c.want, r.exit_code()) << "ignored " << c.ignored;
  }
  // A second installation finds the handler itself in place.
  ChildResult twice = RunInChild([] {
    if (signals_install() != 0) _exit(9);
    _exit(signals_install());
  });
  EXPECT_EQ(1, twice.exit_code());
}

}  // namespace
