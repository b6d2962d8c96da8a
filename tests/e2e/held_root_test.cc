// Runs of the program whose code root changes meaning while they run, or
// whose tree reaches the user's files by a way no walk up from those files
// finds: a bind mount of a folder inside the root, a link re-pointed while
// the run waits for the lock, a link flipped between a harmless folder and
// the current folder, links inside the root that lead out of it, and a
// root the host's path operations cannot write below.  Each run either is
// refused with the fatal block before anything is removed, or writes its
// tree into the one folder it opened; the rest of the test folder is the
// same before and after, byte for byte.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/tarvo_run.h"
#include "support/text.h"
#include "support/tree_snapshot.h"

namespace {

namespace fs = std::filesystem;
using tarvo_test::ChildResult;
using tarvo_test::DiffSnapshots;
using tarvo_test::SnapshotTree;
using tarvo_test::Tail;
using tarvo_test::TreeSnapshot;

using tarvo_test::kRule;

// A design with the code root `root` and one class in package a; no
// schema, so that no outside program runs and leaves captured output.
std::string DesignWithRoot(const std::string& root) {
  return "t\n-  codeRoot " + root + "\n-  pack a\n\n" + kRule + "C_A\n   x  p int32\n\n";
}

void ExpectRefused(const ChildResult& r, const std::string& message) {
  EXPECT_EQ(r.exit_code(), 1) << Tail(r.out);
  EXPECT_NE(r.out.find("\n\nfatal error "), std::string::npos) << Tail(r.out);
  EXPECT_NE(r.out.find("[\n\n" + message), std::string::npos) << Tail(r.out);
  EXPECT_EQ(r.out.find("system: rm "), std::string::npos) << Tail(r.out);
}

class HeldRoot : public ::testing::Test {
 protected:
  void SetUp() override { s_ = dir_.path(); }
  fs::path Work() const { return s_ / "work"; }
  TreeSnapshot Snapshot(const std::vector<std::string>& skip = {}) const {
    return SnapshotTree(s_.string(), skip);
  }
  ChildResult Native(const fs::path& dir, const std::string& word,
                     const tarvo_test::RunOptions& run = {}) {
    return tarvo_test::RunTarvo(dir, {word}, {.program = tarvo_test::BuiltTarvo(), .run = run});
  }

  tarvo_test::ScratchDir dir_;
  fs::path s_;
};

// ---------------------------------------------------------------- bind mounts

// True when this process may make a private mount namespace and bind a
// folder in it (root, or a user namespace that allows it).
bool BindMountsWork(const fs::path& scratch) {
  fs::create_directories(scratch / "from");
  fs::create_directories(scratch / "to");
  ChildResult probe = tarvo_test::RunInChild([&] {
    bool ok = unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
              mount((scratch / "from").c_str(), (scratch / "to").c_str(), nullptr, MS_BIND, nullptr) == 0;
    _exit(ok ? 0 : 3);
  });
  return probe.exit_code() == 0;
}

// The run's child binds `from` onto `onto` in a mount namespace of its own
// (the test process and the machine never see the mount), then enters
// `enter` again so that a current folder below the mount is the mount.
std::function<void()> BindThenEnter(const fs::path& from, const fs::path& onto,
                                    const fs::path& enter) {
  return [=] {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(from.c_str(), onto.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        chdir(enter.c_str()) != 0) {
      _exit(97);
    }
  };
}

struct BindCase {
  const char* name;
  const char* run_in;  // relative to the test folder
  const char* word;
  const char* message;  // behind "User: code root <root> "
};

class BindMounts : public HeldRoot, public ::testing::WithParamInterface<BindCase> {};

// The design lies in root/sub, but is named through a bind mount of
// root/sub: the walk up from the design's real path (work/view) never meets
// the root; only the walk down the root's tree finds "sub".
TEST_P(BindMounts, RootHoldingTheMountedFolderIsRefused) {
  if (!BindMountsWork(s_ / "probe")) GTEST_SKIP() << "no private mount namespace here";
  const BindCase& c = GetParam();
  const std::string root = (Work() / "out").string();
  tarvo_test::WriteFile(Work() / "out/sub/d.jyn", DesignWithRoot(root));
  tarvo_test::WriteFile(Work() / "out/sub/mine.txt", "mine\n");
  tarvo_test::WriteFile(Work() / "out/csharp/old.cs", "old\n");
  fs::create_directories(Work() / "view");
  TreeSnapshot before = Snapshot();
  ChildResult r = Native(s_ / c.run_in, c.word,
                         {.before_exec = BindThenEnter(Work() / "out/sub", Work() / "view",
                                                       s_ / c.run_in)});
  ASSERT_NE(r.exit_code(), 97) << "the mount could not be made";
  ExpectRefused(r, "User: code root " + root + " " + c.message);
  EXPECT_EQ(DiffSnapshots(before, Snapshot()), "");
}

INSTANTIATE_TEST_SUITE_P(
    Views, BindMounts,
    ::testing::Values(BindCase{"design_named_through_the_mount", "work", "view/d",
                               "holds the folder view of the design as sub;"},
                      BindCase{"current_folder_is_the_mount", "work/view", "d",
                               "holds the current folder as sub;"}),
    [](const auto& info) { return info.param.name; });

// A folder above the current folder, mounted inside the root.
TEST_F(HeldRoot, RootHoldingAFolderAboveTheCurrentFolderIsRefused) {
  if (!BindMountsWork(s_ / "probe")) GTEST_SKIP() << "no private mount namespace here";
  const std::string root = (s_ / "out").string();
  tarvo_test::WriteFile(Work() / "deep/d.jyn", DesignWithRoot(root));
  fs::create_directories(s_ / "out/view");
  TreeSnapshot before = Snapshot();
  ChildResult r = Native(Work() / "deep", "d",
                         {.before_exec = BindThenEnter(Work(), s_ / "out/view", Work() / "deep")});
  ASSERT_NE(r.exit_code(), 97) << "the mount could not be made";
  ExpectRefused(r, "User: code root " + root + " holds a folder above the current folder as view;");
  EXPECT_EQ(DiffSnapshots(before, Snapshot()), "");
}

// A folder mounted inside the root's tree, of the same file system (a bind
// mount) or of another one (a folder of the tmpfs /dev/shm, bound): the
// walk never crosses into it; the run is refused before anything is
// removed, and the mounted files, which tarvo could have written, stay.
TEST_F(HeldRoot, FolderMountedInsideTheRootIsRefused) {
  if (!BindMountsWork(s_ / "probe")) {
    GTEST_SKIP() << "no private mount namespace here (unshare -m is not allowed)";
  }
  std::vector<fs::path> sources = {s_ / "data"};
  char shm[] = "/dev/shm/tarvo-mount-XXXXXX";
  struct stat here, there;
  const bool other_device = mkdtemp(shm) != nullptr;
  if (other_device && stat(s_.c_str(), &here) == 0 && stat(shm, &there) == 0 &&
      here.st_dev != there.st_dev) {
    sources.push_back(shm);
  } else {
    std::printf("no folder of another file system: /dev/shm is not one here\n");
  }
  tarvo_test::WriteFile(Work() / "d.jyn", DesignWithRoot("out"));
  ChildResult first = Native(Work(), "d");
  ASSERT_EQ(first.exit_code(), 0) << Tail(first.out);
  fs::create_directories(Work() / "out/csharp/sub");
  for (const fs::path& from : sources) {
    SCOPED_TRACE(from.string());
    tarvo_test::WriteFile(from / "kept.cs", "kept\n");
    const TreeSnapshot before = Snapshot(), mounted = SnapshotTree(from.string());
    ChildResult r = Native(Work(), "d",
                           {.before_exec = BindThenEnter(from, Work() / "out/csharp/sub", Work())});
    ASSERT_NE(r.exit_code(), 97) << "the mount could not be made";
    ExpectRefused(r, "User: code root out holds csharp/sub (a mount point");
    EXPECT_EQ(DiffSnapshots(before, Snapshot()), "");
    EXPECT_EQ(DiffSnapshots(mounted, SnapshotTree(from.string())), "");
  }
  if (other_device) fs::remove_all(shm);
}

// ---------------------------------------------------------------- hard links

// The design file itself, hard-linked into the root's tree (by file index
// on Windows).
TEST_F(HeldRoot, RootHoldingTheDesignByAHardLinkIsRefused) {
  tarvo_test::WriteFile(Work() / "d.jyn", DesignWithRoot("out"));
  fs::create_directories(Work() / "out/old");
  fs::create_hard_link(Work() / "d.jyn", Work() / "out/old/copy.jyn");
  TreeSnapshot before = Snapshot();
  ChildResult r = tarvo_test::RunTarvo(Work(), {"d"});
  ExpectRefused(r, "User: code root out holds the design d.jyn as old/copy.jyn;");
  EXPECT_EQ(DiffSnapshots(before, Snapshot()), "");
}

// ---------------------------------------------------------------- the lock

// The root P is a link to X; the run waits for X's lock.  Meanwhile P is
// re-pointed to W, which another holder locks and writes.  Once X is free
// the run empties and writes X, the folder it opened and locked; W stays
// as its holder left it.
TEST_F(HeldRoot, LinkRepointedWhileTheRunWaitsForTheLock) {
  tarvo_test::WriteFile(Work() / "d.jyn", DesignWithRoot("P"));
  tarvo_test::WriteFile(s_ / "X/csharp/old.cs", "old\n");
  tarvo_test::WriteFile(s_ / "W/csharp/theirs.cs", "theirs\n");
  fs::create_directory_symlink(s_ / "X", Work() / "P");
  int x_lock = fs_lock_folder((s_ / "X").c_str(), 0, nullptr);
  ASSERT_GE(x_lock, 0);
  const fs::path log = s_ / "log.txt";
  pid_t pid = tarvo_test::StartProgram({tarvo_test::BuiltTarvo(), "d"}, Work().string(), {},
                                       log.string());
  ASSERT_GT(pid, 0);
  bool waiting = false;
  for (int tries = 0; tries < 3000 && !waiting; ++tries) {
    waiting = tarvo_test::ReadFile(log).find("\nwaiting: ") != std::string::npos;
    if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(waiting) << tarvo_test::ReadFile(log);
  fs::remove(Work() / "P");
  fs::create_directory_symlink(s_ / "W", Work() / "P");
  int w_lock = fs_lock_folder((s_ / "W").c_str(), 0, nullptr);
  ASSERT_GE(w_lock, 0);
  TreeSnapshot before = Snapshot({"X", "log.txt"});
  fs_close(x_lock);
  int status = 0;
  tarvo_test::WaitForChild(pid, &status);
  fs_close(w_lock);
  const std::string out = tarvo_test::ReadFile(log);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Tail(out);
  EXPECT_EQ(DiffSnapshots(before, Snapshot({"X", "log.txt"})), "");
  auto x = tarvo_test::FileTree(s_ / "X");
  EXPECT_EQ(x.count("csharp/old.cs"), 0u);
  EXPECT_EQ(x.count("csharp/a.cs"), 1u);
}

// ---------------------------------------------------------------- a flipping link

// A thread flips the link P between a harmless folder and the current
// folder, atomically, every few hundred microseconds, while the program
// runs again and again with P as its root.  A run either is refused (it opened the current
// folder) or writes into the harmless folder; the current folder never
// loses or gains a file.
TEST_F(HeldRoot, LinkFlippedBetweenAHarmlessFolderAndTheCurrentFolder) {
  tarvo_test::WriteFile(Work() / "d.jyn", DesignWithRoot("P"));
  tarvo_test::WriteFile(Work() / "mine.txt", "mine\n");
  fs::create_directories(s_ / "harmless");
  fs::create_directory_symlink(s_ / "harmless", Work() / "P");
  const std::vector<std::string> skip = {"harmless", "work/P", "work/P.next"};
  const TreeSnapshot before = Snapshot(skip);
  std::atomic<bool> stop{false};
  std::thread flipper([&] {
    const std::string next = (Work() / "P.next").string();
    const std::string link = (Work() / "P").string();
    const std::string targets[] = {(s_ / "harmless").string(), "."};
    // Paced, so that a run's several looks at the path sometimes agree
    // (a run that is refused at once tests nothing) and sometimes do not.
    for (unsigned i = 0; !stop.load(); ++i) {
      unlink(next.c_str());
      if (symlink(targets[i % 2].c_str(), next.c_str()) == 0) rename(next.c_str(), link.c_str());
      std::this_thread::sleep_for(std::chrono::microseconds(100 + 200 * (i % 7)));
    }
  });
  int refused = 0, written = 0;
  for (int run = 0; run < 300 && !HasFailure(); ++run) {
    ChildResult r = Native(Work(), "d");
    if (r.exit_code() == 1) {
      ++refused;
      // Which of the places the path named at which moment is the flip's.
      EXPECT_NE(r.out.find("[\n\nUser: code root P "), std::string::npos) << Tail(r.out);
    } else {
      ++written;
      EXPECT_EQ(r.exit_code(), 0) << Tail(r.out);
    }
    EXPECT_EQ(DiffSnapshots(before, Snapshot(skip)), "") << "run " << run << Tail(r.out);
  }
  stop = true;
  flipper.join();
  EXPECT_GT(written, 0);
  RecordProperty("refused", refused);
  RecordProperty("written", written);
}

// ---------------------------------------------------------------- links out of the root

// Links inside the root that lead out of it, to a file and to a folder:
// the root holds what no run writes, and the run is refused before
// anything is removed, neither the links nor what they lead to.  (Wine
// does not report them as links: they are then a file and a folder of
// files that no run writes, refused all the same.)
TEST_F(HeldRoot, LinksLeadingOutOfTheRootAreRefused) {
  tarvo_test::WriteFile(Work() / "d.jyn", DesignWithRoot("out"));
  tarvo_test::WriteFile(s_ / "outside/file.txt", "keep\n");
  tarvo_test::WriteFile(s_ / "outside/folder/inner.txt", "keep too\n");
  tarvo_test::WriteFile(Work() / "out/csharp/old.cs", "old\n");
  fs::create_symlink(s_ / "outside/file.txt", Work() / "out/to_file");
  fs::create_directory_symlink(s_ / "outside/folder", Work() / "out/to_folder");
  const TreeSnapshot before = Snapshot();
  ChildResult r = tarvo_test::RunTarvo(Work(), {"d"});
  ExpectRefused(r, "User: code root out holds to_file (");
  EXPECT_EQ(DiffSnapshots(before, Snapshot()), "") << Tail(r.out);
}

// ---------------------------------------------------------------- verbatim roots

// A root in the host's verbatim or device form is refused before anything
// is removed, on every host.
TEST_F(HeldRoot, VerbatimAndDeviceRootsAreRefused) {
  tarvo_test::WriteFile(Work() / "out/old.cs", "old\n");
  const std::string out = tarvo_test::ProgramPath(Work() / "out");
  for (const std::string& root : {"\\\\?\\" + out, "\\\\.\\" + out, "//?/" + out}) {
    SCOPED_TRACE(root);
    tarvo_test::WriteFile(Work() / "d.jyn", DesignWithRoot(root));
    const TreeSnapshot before = Snapshot();
    ChildResult r = tarvo_test::RunTarvo(Work(), {"d"});
    ExpectRefused(r, "User: code root " + root + " is a verbatim or device path");
    EXPECT_EQ(DiffSnapshots(before, Snapshot()), "");
  }
}

}  // namespace
