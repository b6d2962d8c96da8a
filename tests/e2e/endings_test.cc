// Whole runs of build/tarvo that end before their time: a signal from
// outside at any moment, a file-size limit, memory that runs out, a
// standard output that is a non-blocking pipe, and a lock wait that is no
// number of seconds.  Each ends with exit code 1 and the fatal block, or by
// the signal itself when someone asked for the end, and leaves none of the
// run's own files (the B-tree's spill file, the capture files, the scratch
// base) behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/files.h"
#include "support/tarvo_run.h"
#include "support/text.h"
#include "support/tree_snapshot.h"

namespace {

namespace fs = std::filesystem;
using tarvo_test::ChildResult;
using tarvo_test::DiffSnapshots;
using tarvo_test::ReadUntil;
using tarvo_test::RunOptions;
using tarvo_test::Tail;

const char kSpillRoot[] = "xxfs/spill";

// A design whose type index outgrows the B-tree's page cache (long class
// names make large keys), so that the run makes a spill file, and whose
// trace is megabytes long: a reader that stops reading holds it mid-way.
std::string SpillDesign(int classes) {
  const std::string pad(180, 'x');
  std::string d = "spill\n-  codeRoot ./" + std::string(kSpillRoot) + "\n-  pack,XML big\n\n";
  for (int i = 0; i < classes; ++i) {
    d += "-  ---------------------------  C_T" + std::to_string(i) + pad + "\n";
    d += "   m0  p int32 = 0\n\n";
  }
  return d;
}

// A run's folders: the current folder `work` with the design, and a
// temporary folder of its own whose per-user folder holds the spill file
// and the scratch base while the run lasts.
class Scene {
 public:
  explicit Scene(int classes = 4000)
      : work_(scratch_.path() / "work"),
        own_(scratch_.path() / "tmp" / ("tarvo-" + std::to_string(getuid()))) {
    fs::create_directories(own_);
    fs::permissions(own_, fs::perms::owner_all, fs::perm_options::replace);
    tarvo_test::WriteFile(work_ / "spill.jyn", SpillDesign(classes));
  }
  const fs::path& work() const { return work_; }
  // The per-user temporary folder, where the spill file lives.
  const fs::path& own() const { return own_; }
  // Everything but the code root.
  tarvo_test::TreeSnapshot Outside() const {
    return tarvo_test::SnapshotTree(scratch_.path().string(), {"work/xxfs"});
  }
  // A run of the build's own program: signals and limits are POSIX's.
  ChildResult Run(RunOptions run = {}) const {
    return tarvo_test::RunTarvo(work_, {"spill"},
                                {.program = tarvo_test::BuiltTarvo(), .run = Local(run)});
  }
  // A run of the program under test, whichever host it is built for.
  ChildResult RunUnderTest(RunOptions run = {}) const {
    return tarvo_test::RunTarvo(work_, {"spill"}, {.run = Local(run)});
  }
  // The whole C# file of a run that wrote its tree.
  bool TreeWhole() const {
    std::string cs = tarvo_test::ReadFile(work_ / kSpillRoot / "csharp/big.cs");
    return cs.size() > 100000 && cs.substr(cs.size() - 3) == "\n}\n";
  }

 private:
  // The temporary folder of the run is the scene's own.
  RunOptions Local(RunOptions run) const {
    run.env.push_back("TMPDIR=" + (scratch_.path() / "tmp").string());
    run.env.push_back("TRACE_DIR=");
    return run;
  }

  tarvo_test::ScratchDir scratch_;
  fs::path work_;
  fs::path own_;
};

// As from a shell: every signal starts with its default action and none
// is held, and a signal that dumps core writes none into the test's
// folders.
void AsFromAShell() {
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) signal(sig, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct rlimit no_core = {0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
}

bool HasFiles(const fs::path& folder) {
  return fs::exists(folder) && !fs::is_empty(folder);
}

// Reads the run's output until it has spilled its type index and begun
// the C# tree, so that the spill file and a capture file exist, and then
// stops reading: the run is held mid-way.  Answers whether the spill file
// was there.
bool HoldMidRun(const Scene& scene, int fd, std::string& out) {
  const bool held = ReadUntil(fd, out, [&] {
    return out.find("\n\ncreate cache for Btree ") != std::string::npos &&
           fs::exists(scene.work() / kSpillRoot / "csharp/big.cs");
  });
  return held && HasFiles(scene.own());
}

// The run ended with the signal handler's block for `code` as the last
// thing on standard output.
void ExpectSignalBlock(const ChildResult& r, int code) {
  EXPECT_EQ(r.exit_code(), 1) << "signal " << r.term_signal() << Tail(r.out);
  const size_t block = r.out.rfind("\n\nfatal error ");
  ASSERT_NE(block, std::string::npos) << Tail(r.out);
  const std::string tail = r.out.substr(block);
  EXPECT_NE(tail.find(".exec_ut, call_nr = "), std::string::npos) << tail;
  EXPECT_NE(tail.find(", errno = " + std::to_string(code) + ", "), std::string::npos) << tail;
  const std::string end = "\n\n]\n\nerror -->        \n";
  EXPECT_EQ(tail.substr(tail.size() - std::min(tail.size(), end.size())), end) << tail;
}

// ------------------------------------------------------- signals

// Signals by which someone asks the run to end: it removes its own files
// and ends by the same signal, without a block.
TEST(Endings, RequestsToEndRemoveOwnFilesAndEndByTheSignal) {
  const int signals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGUSR1,   SIGUSR2,      SIGALRM,
                         SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGPWR,       SIGSTKFLT,
                         SIGRTMIN, SIGRTMIN + 7, SIGRTMAX};
  for (int sig : signals) {
    SCOPED_TRACE(strsignal(sig));
    Scene scene;
    const tarvo_test::TreeSnapshot before = scene.Outside();
    bool held = false;
    ChildResult r = scene.Run({.before_exec = AsFromAShell,
                               .while_running = [&](pid_t pid, int fd, std::string& out) {
                                 held = HoldMidRun(scene, fd, out);
                                 kill(pid, sig);
                               }});
    EXPECT_TRUE(held);
    EXPECT_EQ(r.term_signal(), sig) << "exit " << r.exit_code() << Tail(r.out);
    EXPECT_EQ(r.out.find("fatal error"), std::string::npos);
    EXPECT_EQ(DiffSnapshots(before, scene.Outside()), "");
  }
}

// Faults of the program and a termination request end the run with the
// block and exit code 1, sent from outside as well.
TEST(Endings, FaultsAndTerminationEndWithTheBlock) {
  const struct {
    int sig;
    int code;
  } cases[] = {{SIGABRT, 545}, {SIGFPE, 546}, {SIGILL, 547}, {SIGSEGV, 548},
               {SIGTERM, 549}, {SIGBUS, 550}, {SIGSYS, 550}, {SIGTRAP, 550}};
  for (const auto& c : cases) {
    SCOPED_TRACE(strsignal(c.sig));
    Scene scene;
    const tarvo_test::TreeSnapshot before = scene.Outside();
    ChildResult r = scene.Run({.before_exec = AsFromAShell,
                               .while_running = [&](pid_t pid, int fd, std::string& out) {
                                 EXPECT_TRUE(HoldMidRun(scene, fd, out));
                                 kill(pid, c.sig);
                               }});
    ExpectSignalBlock(r, c.code);
    EXPECT_EQ(DiffSnapshots(before, scene.Outside()), "");
  }
}

// A closed pipe and a file-size limit make failed writes, not endings: sent
// from outside they change nothing.
TEST(Endings, WriteSignalsFromOutsideAreIgnored) {
  for (int sig : {SIGPIPE, SIGXFSZ}) {
    SCOPED_TRACE(strsignal(sig));
    Scene scene;
    const tarvo_test::TreeSnapshot before = scene.Outside();
    ChildResult r = scene.Run({.before_exec = AsFromAShell,
                               .while_running = [&](pid_t pid, int fd, std::string& out) {
                                 EXPECT_TRUE(HoldMidRun(scene, fd, out));
                                 kill(pid, sig);
                               }});
    EXPECT_EQ(r.exit_code(), 0) << "signal " << r.term_signal() << Tail(r.out);
    EXPECT_TRUE(scene.TreeWhole());
    EXPECT_EQ(DiffSnapshots(before, scene.Outside()), "");
  }
}

// A termination request at any moment of a run, from the first moment the
// handler is there to the last stretch of the output, ends it with the
// block: the reader takes a share of the output, growing from none to
// nearly all, and then the signal goes.
TEST(Endings, TerminationAtSpreadOutMomentsAlwaysEndsWithTheBlock) {
  size_t total = 0;
  {
    Scene scene;
    ChildResult whole = scene.Run({.before_exec = AsFromAShell});
    ASSERT_EQ(whole.exit_code(), 0) << Tail(whole.out);
    total = whole.out.size();
  }
  // Less than what a blocked run may still hold in its buffer and the pipe.
  const size_t last = total - std::min(total, size_t{1} << 19);
  constexpr int kMoments = 24;
  for (int k = 0; k < kMoments; ++k) {
    const size_t at = last * k / (kMoments - 1);
    SCOPED_TRACE("after " + std::to_string(at) + " of " + std::to_string(total) + " bytes");
    Scene scene;
    const tarvo_test::TreeSnapshot before = scene.Outside();
    ChildResult r = scene.Run({.before_exec = AsFromAShell,
                               .while_running = [&](pid_t pid, int fd, std::string& out) {
                                 ASSERT_TRUE(tarvo_test::WaitForSignalMask(pid, "SigCgt", SIGTERM));
                                 ASSERT_TRUE(ReadUntil(fd, out, [&] { return out.size() >= at; }));
                                 kill(pid, SIGTERM);
                               }});
    ExpectSignalBlock(r, 549);
    EXPECT_EQ(DiffSnapshots(before, scene.Outside()), "");
  }
}

// ------------------------------------------------------- limits

// A file-size limit: the write that passes it fails and is raised as a
// failed write (the run is not ended by SIGXFSZ), and the run's own files
// go.
TEST(Endings, FileSizeLimitIsAFailedWrite) {
  Scene scene;
  const tarvo_test::TreeSnapshot before = scene.Outside();
  ChildResult r = scene.Run({.before_exec = [] {
    AsFromAShell();
    struct rlimit small = {256 << 10, 256 << 10};
    setrlimit(RLIMIT_FSIZE, &small);
  }});
  EXPECT_EQ(r.exit_code(), 1) << "signal " << r.term_signal() << Tail(r.out);
  EXPECT_NE(r.out.find("\n\nfatal error "), std::string::npos) << Tail(r.out);
  EXPECT_NE(r.out.find(", errno = " + std::to_string(EFBIG) + ", "), std::string::npos)
      << Tail(r.out);
  EXPECT_EQ(DiffSnapshots(before, scene.Outside()), "");
}

#if defined(__SANITIZE_ADDRESS__)
#define TARVO_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARVO_ADDRESS_SANITIZER 1
#endif
#endif

// Memory that runs out, wherever in the run: each limit of the address
// space either lets the run finish or ends it with the block "System: out
// of memory" (never an abort, never a message of the C++ runtime), and the
// run's own files go either way.
TEST(Endings, MemoryThatRunsOutEndsWithTheBlock) {
#ifdef TARVO_ADDRESS_SANITIZER
  GTEST_SKIP() << "the address sanitizer reserves more address space than any limit here";
#endif
  int out_of_memory = 0;
  for (rlim_t mb = 6; mb <= 40; mb += 2) {
    SCOPED_TRACE(std::to_string(mb) + " MB");
    Scene scene;
    const tarvo_test::TreeSnapshot before = scene.Outside();
    ChildResult r = scene.Run({.before_exec = [mb] {
      struct rlimit limit = {mb << 20, mb << 20};
      setrlimit(RLIMIT_AS, &limit);
    }});
    // Too little to load the program at all.
    if (r.exit_code() == 127 && r.err.find("shared libraries") != std::string::npos) continue;
    EXPECT_EQ(r.err.find("terminate called"), std::string::npos) << r.err;
    if (r.exit_code() == 0) {
      EXPECT_TRUE(scene.TreeWhole());
    } else {
      EXPECT_EQ(r.exit_code(), 1) << "signal " << r.term_signal() << Tail(r.out);
      EXPECT_NE(r.out.find("\n\nfatal error "), std::string::npos) << Tail(r.out);
      if (r.out.find("[\n\nSystem: out of memory\n\n]") != std::string::npos) ++out_of_memory;
    }
    EXPECT_EQ(DiffSnapshots(before, scene.Outside()), "");
  }
  EXPECT_GT(out_of_memory, 0) << "no limit made the run run out of memory";
}

// A design is measured by its lines, not by its bytes: a sparse design of
// 256 MB (one class, then zero bytes) is read and written within an address
// space of 640 MB, which its text alone takes 256 MB of.
TEST(Endings, SparseDesignCostsItsTextAndLittleMore) {
#ifdef TARVO_ADDRESS_SANITIZER
  GTEST_SKIP() << "the address sanitizer reserves more address space than any limit here";
#endif
  tarvo_test::ScratchDir scratch;
  const fs::path design = scratch.path() / "sparse.jyn";
  ASSERT_TRUE(tarvo_test::WriteFile(design, "t\n-  pack p\n\n-  ---  C_A\n   n  p int32\n\n"));
  fs::resize_file(design, uintmax_t{256} << 20);
  ChildResult r = tarvo_test::RunTarvo(
      scratch.path(), {"-q", "sparse"},
      {.program = tarvo_test::BuiltTarvo(),
       .run = {.env = {"TMPDIR=" + scratch.path().string(), "TRACE_DIR="},
               .before_exec = [] {
                 struct rlimit limit = {rlim_t{640} << 20, rlim_t{640} << 20};
                 setrlimit(RLIMIT_AS, &limit);
               }}});
  EXPECT_EQ(r.exit_code(), 0) << Tail(r.out) << r.err;
  EXPECT_NE(tarvo_test::ReadFile(scratch.path() / "xxfs/oo/csharp/p.cs").find("class A"),
            std::string::npos);
}

// Names in `folder` that are a run's own spill files (digits only) or
// capture files ("xNUL_" and digits).
std::vector<std::string> LeftoverNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) {
    std::string n = e.path().filename().string();
    std::string digits = n.rfind("xNUL_", 0) == 0 ? n.substr(5) : n;
    if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos) {
      names.push_back(n);
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Runs ended by SIGKILL leave their spill file and their capture file
// behind; a later run, sharing the temporary folder and the current folder,
// removes them.  It never removes those of a run that is still alive (one
// waiting for its pretty-printer), nor a user's file of the same shape.
TEST(Endings, LeftoversOfKilledRunsAreReclaimed) {
  Scene scene;
  const fs::path bin = scene.work().parent_path() / "bin";
  tarvo_test::WriteFile(bin / "pretty", "#!/bin/sh\necho $$ > \"$PWD/pretty.pid\"\nexec sleep 120\n");
  fs::permissions(bin / "pretty", fs::perms::owner_all);
  tarvo_test::WriteFile(scene.work() / "other.jyn",
                        "o\n-  codeRoot ./xxfs/other\n-  pack p\n\n-  ---  C_A\n\n");
  const std::vector<std::string> env = {"TMPDIR=" + (scene.own().parent_path()).string(),
                                        "TRACE_DIR=", "PATH=" + bin.string() + ":/usr/bin:/bin"};
  // A user's files of the runs' shapes, of no run's: they stay.
  tarvo_test::WriteFile(scene.work() / "xNUL_123450001", "the user's\n");
  tarvo_test::WriteFile(scene.own() / "987650001", "the user's\n");
  const std::vector<std::string> planted_work = LeftoverNames(scene.work());
  const std::vector<std::string> planted_own = LeftoverNames(scene.own());
  auto other_run = [&] {
    ChildResult r = tarvo_test::RunTarvo(
        scene.work(), {"-q", "other"},
        {.program = tarvo_test::BuiltTarvo(), .run = {.env = env}});
    EXPECT_EQ(r.exit_code(), 0) << r.err;
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    fs::remove(scene.work() / "pretty.pid");
    const std::string log = (scene.work().parent_path() / "log").string();
    pid_t pid = tarvo_test::StartProgram({tarvo_test::BuiltTarvo(), "-q", "spill"},
                                         scene.work().string(), env, log);
    ASSERT_GT(pid, 0);
    for (int i = 0; i < 1200 && !fs::exists(scene.work() / "pretty.pid"); ++i) usleep(50000);
    ASSERT_TRUE(fs::exists(scene.work() / "pretty.pid")) << tarvo_test::ReadFile(log);
    usleep(100000);  // the pid is written
    const pid_t pretty = std::stoi(tarvo_test::ReadFile(scene.work() / "pretty.pid"));
    const std::vector<std::string> live_work = LeftoverNames(scene.work());
    const std::vector<std::string> live_own = LeftoverNames(scene.own());
    EXPECT_EQ(live_work.size(), planted_work.size() + 1) << "a capture file while pretty runs";
    EXPECT_GT(live_own.size(), planted_own.size()) << "a spill file while the tree lives";
    // Another run meanwhile leaves the live run's files alone.
    other_run();
    EXPECT_EQ(LeftoverNames(scene.work()), live_work);
    EXPECT_EQ(LeftoverNames(scene.own()), live_own);
    kill(pid, SIGKILL);
    kill(pretty, SIGKILL);
    int status = 0;
    tarvo_test::WaitForChild(pid, &status);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(LeftoverNames(scene.work()), live_work) << "the killed run removed nothing";
    EXPECT_EQ(LeftoverNames(scene.own()), live_own);
    // The next run reclaims them: only the user's files stay.
    other_run();
    EXPECT_EQ(LeftoverNames(scene.work()), planted_work);
    EXPECT_EQ(LeftoverNames(scene.own()), planted_own);
    EXPECT_EQ(tarvo_test::ReadFile(scene.work() / "xNUL_123450001"), "the user's\n");
    EXPECT_FALSE(fs::exists(scene.own() / ("run-" + std::to_string(pid))));
  }
}

// ------------------------------------------------------- streams

// Every run of digits as one '#': what differs between two runs of one
// design is the numbers of their own files.
std::string Masked(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (!isdigit((unsigned char)c)) {
      out += c;
    } else if (out.empty() || out.back() != '#') {
      out += '#';
    }
  }
  return out;
}

// Standard output a non-blocking pipe: a reader that is behind is waited
// for, and the output is the same as into a blocking pipe; a reader that
// goes away still ends the run with exit code 1 once the tree is whole.
TEST(Endings, NonBlockingStandardOutputIsWaitedFor) {
  Scene scene(300);
  ChildResult blocking = scene.Run();
  ASSERT_EQ(blocking.exit_code(), 0) << Tail(blocking.out);
  ASSERT_GT(blocking.out.size(), size_t{1} << 18);
  auto non_blocking = [] { fcntl(1, F_SETFL, fcntl(1, F_GETFL) | O_NONBLOCK); };

  ChildResult slow = scene.Run({.before_exec = non_blocking,
                                .while_running = [](pid_t, int fd, std::string& out) {
                                  char buf[4096];
                                  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) {
                                    out.append(buf, (size_t)n);
                                    usleep(1000);
                                  }
                                }});
  EXPECT_EQ(slow.exit_code(), 0) << Tail(slow.out);
  EXPECT_EQ(Masked(slow.out), Masked(blocking.out));
  EXPECT_TRUE(scene.TreeWhole());

  fs::remove_all(scene.work() / "xxfs");
  ChildResult gone = scene.Run({.before_exec = non_blocking,
                                .while_running = [](pid_t, int fd, std::string& out) {
                                  char buf[4096];
                                  ssize_t n = read(fd, buf, sizeof buf);
                                  if (n > 0) out.append(buf, (size_t)n);
                                  close(fd);
                                }});
  EXPECT_EQ(gone.exit_code(), 1) << "signal " << gone.term_signal();
  EXPECT_TRUE(scene.TreeWhole());
}

// ------------------------------------------------------- lock wait

// TARVO_LOCK_WAIT is a whole number of seconds up to a week; any other
// value is refused before anything is removed.
TEST(Endings, LockWaitOtherThanWholeSecondsUpToAWeekIsRefused) {
  Scene scene(3);
  ChildResult first = scene.RunUnderTest();
  ASSERT_EQ(first.exit_code(), 0) << Tail(first.out);
  const auto tree = tarvo_test::FileTree(scene.work() / kSpillRoot);
  for (const char* value : {"-1", "abc", "9223372036854775807", "604801", "1.5", " 5", "5s",
                            "+5", "0x10", "99999999999999999999999"}) {
    SCOPED_TRACE(value);
    ChildResult r = scene.RunUnderTest({.env = {std::string("TARVO_LOCK_WAIT=") + value}});
    EXPECT_EQ(r.exit_code(), 1) << Tail(r.out);
    EXPECT_NE(r.out.find("[\n\nUser: TARVO_LOCK_WAIT must be a whole number of seconds from 0 "
                         "to 604800 (one week), not \"" +
                         std::string(value) + "\"\n\n]"),
              std::string::npos)
        << Tail(r.out);
    EXPECT_TRUE(tarvo_test::FileTree(scene.work() / kSpillRoot) == tree);
  }
  for (const char* value : {"0", "604800", "0007", ""}) {
    SCOPED_TRACE(value);
    ChildResult r = scene.RunUnderTest({.env = {std::string("TARVO_LOCK_WAIT=") + value}});
    EXPECT_EQ(r.exit_code(), 0) << Tail(r.out);
  }
}

}  // namespace
