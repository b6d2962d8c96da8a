// Failing disks: the whole program runs on the sample design while the
// test-only fault switch makes its nth file-system call fail, for
// n = 1, 2, ... until a run no longer reaches the nth call.  Each run must
// end either with the fatal-error block and exit code 1, or with exit code
// 0 and exactly the output tree of a run without faults; never with a
// signal, a hang, or a success that left files missing or short.  (A raise
// in the exit handlers, after the driver has returned, prints the block
// without the driver's error line; the block is what counts.)  Files of the
// user's under the names of the run's own files stay as they were in every
// run.
//
// The sweep counts every call of the platform layer, the opening and the
// locking of the code root's lock among them.
//
// The runs are of tarvo_fault, the program with the test-only fault switch
// (fault_injection.h) armed from TARVO_FS_FAIL="any:<n>[:<errno>][:always]"
// and TARVO_FS_FAIL_MARK=<path>, a file made when the fault fires.  "once"
// runs fail the one call (a transient fault), "always" runs fail that call
// and every later one (a full disk, a revoked permission).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fault/fault_injection.h"
#include "platform/fs.h"
#include "support/files.h"
#include "support/tarvo_run.h"
#include "support/text.h"

namespace {

namespace fs = std::filesystem;
using tarvo_test::Tail;

// A file in the code root before every run, of the kind a run writes (a
// root holding anything else is refused): a complete run removes it.
constexpr char kStale[] = "stale.xsd";
// A run that needs more than this has hung.
constexpr unsigned kRunSeconds = 60;
// Far more calls than a run of the sample makes; reaching it is a fault
// of the test's end condition.
constexpr long kMaxCalls = 20000;

// Files of the user's under the names of the run's own files (its write
// probe, scratch base and capture files): whatever fails, they stay.
const char* const kPlanted[] = {"_", "app_1", "xNUL", "xNUL_1"};

struct Outcome {
  int status = 0;  // as waitpid reports it
  bool fired = false;
  bool planted_intact = true;
  std::string out;
  std::map<std::string, std::string> files;  // the code root after the run
};

class FaultRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    design_ = tarvo_test::ReadFile(fs::path(TARVO_SOURCE_DIR) / "examples/shop.jyn");
    ASSERT_FALSE(design_.empty());
  }

  // One run of `program` in a fresh folder; `fault` is the value of
  // TARVO_FS_FAIL or empty for none.
  Outcome Run(const std::string& fault, const char* program = TARVO_FAULT_EXE) {
    tarvo_test::ScratchDir dir;
    const fs::path root = dir.path() / "xxfs/shop";
    tarvo_test::WriteFile(dir.path() / "shop.jyn", design_);
    tarvo_test::WriteFile(root / kStale, "left from an earlier run\n");
    for (const char* name : kPlanted) tarvo_test::WriteFile(dir.path() / name, name);
    const fs::path mark = dir.path() / ".fault-fired";
    std::vector<std::string> env;
    if (!fault.empty()) env = {"TARVO_FS_FAIL=" + fault, "TARVO_FS_FAIL_MARK=" + mark.string()};
    const tarvo_test::ChildResult run = tarvo_test::RunTarvo(
        dir.path(), {"shop"},
        {.program = program,
         .run = {.env = env, .out_to_file = true, .seconds = kRunSeconds}});
    Outcome o;
    o.status = run.status;
    o.fired = fs::exists(mark);
    o.out = run.out + run.err;
    o.files = tarvo_test::FileTree(root);
    for (const char* name : kPlanted) {
      o.planted_intact = o.planted_intact && tarvo_test::ReadFile(dir.path() / name) == name;
    }
    return o;
  }

  // Checks one run with a fault; answers false when the fault never fired
  // (the run then must equal the run without faults).
  bool Check(const std::string& fault, const Outcome& ok) {
    Outcome o = Run(fault);
    SCOPED_TRACE("TARVO_FS_FAIL=" + fault);
    EXPECT_TRUE(WIFEXITED(o.status)) << "status " << o.status << "\n" << Tail(o.out);
    EXPECT_TRUE(o.planted_intact) << Tail(o.out);
    int code = WIFEXITED(o.status) ? WEXITSTATUS(o.status) : -1;
    EXPECT_FALSE(WIFSIGNALED(o.status) && WTERMSIG(o.status) == SIGALRM)
        << "the run hung\n" << Tail(o.out);
    if (code == 1) {
      EXPECT_TRUE(o.fired) << "failed without a fault\n" << Tail(o.out);
      EXPECT_NE(o.out.find("\n\nfatal error "), std::string::npos) << Tail(o.out);
    } else {
      EXPECT_EQ(code, 0) << Tail(o.out);
      // A success is a success only with every file whole.
      EXPECT_EQ(Listing(o.files), Listing(ok.files)) << Tail(o.out);
      EXPECT_TRUE(o.files == ok.files) << "file contents differ\n" << Tail(o.out);
      EXPECT_EQ(o.out.find("fatal error"), std::string::npos) << Tail(o.out);
    }
    return o.fired;
  }

  // Names and sizes, one per line: readable where whole contents are not.
  static std::string Listing(const std::map<std::string, std::string>& files) {
    std::string s;
    for (const auto& [name, bytes] : files) s += name + " " + std::to_string(bytes.size()) + "\n";
    return s;
  }

  // Runs n = 1, 2, ... until the fault no longer fires; answers the number
  // of runs in which it fired.
  long Sweep(const std::string& errno_and_mode) {
    Outcome ok = Run("");
    EXPECT_EQ(ok.status, 0) << Tail(ok.out);
    EXPECT_FALSE(ok.files.empty());
    EXPECT_EQ(ok.files.count(kStale), 0u);
    long n = 1;
    for (; n < kMaxCalls; ++n) {
      if (!Check("any:" + std::to_string(n) + errno_and_mode, ok)) break;
      if (HasFailure()) break;  // one broken run tells enough
    }
    EXPECT_LT(n, kMaxCalls);
    return n - 1;
  }

  std::string design_;
};

TEST_F(FaultRuns, TransientFaultAtEveryCall) {
  long fired = Sweep(":5");  // EIO, once
  RecordProperty("calls", (int)fired);
  EXPECT_GT(fired, 10);
}

TEST_F(FaultRuns, PersistentFaultFromEveryCallOn) {
  long fired = Sweep(":28:always");  // ENOSPC from the nth call on
  RecordProperty("calls", (int)fired);
  EXPECT_GT(fired, 10);
}

// The code root's lock, failing to be taken: the run ends before the root
// is emptied, so the file of the earlier run is still there.
TEST_F(FaultRuns, LockThatCannotBeTakenEndsTheRunBeforeEmptying) {
  Outcome o = Run("lock:1:37");  // ENOLCK
  EXPECT_TRUE(o.fired);
  EXPECT_TRUE(WIFEXITED(o.status) && WEXITSTATUS(o.status) == 1) << Tail(o.out);
  EXPECT_NE(o.out.find("System: cannot lock the folder ./xxfs/shop (errno 37)"),
            std::string::npos)
      << Tail(o.out);
  EXPECT_EQ(o.files.size(), 1u);
  EXPECT_EQ(o.files.count(kStale), 1u);
}

// The program users run has no switch: the setting that fails the first
// call of the test program changes nothing in a run of the program, and
// the program does not even hold its name.
TEST_F(FaultRuns, ProgramItselfHasNoSwitch) {
  Outcome ok = Run("");
  Outcome o = Run("any:1:5:always", TARVO_EXE);
  EXPECT_EQ(o.status, 0) << Tail(o.out);
  EXPECT_FALSE(o.fired);
  EXPECT_TRUE(o.files == ok.files);
  EXPECT_EQ(tarvo_test::ReadFile(TARVO_EXE).find("TARVO_FS_FAIL"), std::string::npos);
}

// The switch itself, in this process: the nth call of any class fails,
// once or from then on, and disarming ends it.
TEST(FaultSwitch, NthCallOfAnyClass) {
  tarvo_test::ScratchDir dir;
  const std::string f = (dir.path() / "f").string();
  const std::string d = (dir.path() / "d").string();
  fs_fail_any(3, ENOSPC, false);
  int fd = fs_open(f.c_str(), FsMode::kCreate, FsKind::kBytes);  // 1
  ASSERT_GE(fd, 0);
  EXPECT_EQ(fs_write(fd, "ab", 2), 2);    // 2
  errno = 0;
  EXPECT_EQ(fs_mkdir(d.c_str()), -1);     // 3: fails
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(fs_mkdir(d.c_str()), 0);      // transient: the next one works

  fs_fail_any(2, EACCES, true);
  EXPECT_EQ(fs_write(fd, "c", 1), 1);
  for (int i = 0; i < 3; ++i) {
    errno = 0;
    EXPECT_EQ(fs_write(fd, "c", 1), 0);
    EXPECT_EQ(errno, EACCES);
  }
  EXPECT_EQ(fs_unlink(f.c_str()), -1);
  fs_fail_clear();
  EXPECT_EQ(fs_close(fd), 0);
  EXPECT_EQ(tarvo_test::ReadFile(f), "abc");
}

}  // namespace
