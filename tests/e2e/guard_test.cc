// Runs of build/tarvo that try to make it remove or change what it does
// not own: code roots that are, or hold, the current folder or the design
// through links and other spellings; designs that are no regular files;
// designs whose refusal the model alone decides (package files that
// coincide, static members, paths too long), which must be refused before
// the earlier output is removed; and many runs on one code root at once.
// Every refused run ends with the fatal block and exit code 1, and a
// listing with contents of the whole test folder is the same before and
// after it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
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

using tarvo_test::kErrorLine;
using tarvo_test::kRule;

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Runs of the build's own program: links, FIFOs and the lock are POSIX's.
ChildResult Tarvo(const fs::path& dir, const std::string& word,
                  const std::vector<std::string>& env = {}) {
  return tarvo_test::RunTarvo(dir, {word},
                              {.program = tarvo_test::BuiltTarvo(), .run = {.env = env}});
}

void ExpectRefused(const ChildResult& r, const std::string& message) {
  EXPECT_EQ(r.exit_code(), 1) << Tail(r.out);
  EXPECT_NE(r.out.find("\n\nfatal error "), std::string::npos) << Tail(r.out);
  EXPECT_NE(r.out.find("[\n\n" + message), std::string::npos) << Tail(r.out);
  EXPECT_TRUE(EndsWith(r.out, kErrorLine)) << Tail(r.out);
}

// A design with the code root `root` and one class in package a.
std::string DesignWithRoot(const std::string& root) {
  return "t\n-  codeRoot " + root + "\n-  pack a\n\n" + kRule + "C_A\n   x  p int32\n\n";
}

// Every test runs in a folder of its own; the runs mostly in its "work"
// folder, which holds files of the user's own beside the design.
class Guard : public ::testing::Test {
 protected:
  void SetUp() override {
    s_ = dir_.path();
    tarvo_test::WriteFile(s_ / "work/mine.txt", "mine\n");
    tarvo_test::WriteFile(s_ / "work/sub/keep.txt", "keep\n");
    tarvo_test::WriteFile(s_ / "other/keep.txt", "other\n");
  }
  fs::path Work() const { return s_ / "work"; }
  TreeSnapshot Snapshot(const std::vector<std::string>& skip = {}) const {
    return SnapshotTree(s_.string(), skip);
  }

  tarvo_test::ScratchDir dir_;
  fs::path s_;
};

// ---------------------------------------------------------------- the guard

struct GuardCase {
  const char* name;
  // Lays out the case in the test folder `s`; answers the folder to run
  // in (relative to s), the word, the environment and the message.
  std::function<void(const fs::path& s, std::string* cwd, std::string* word,
                     std::vector<std::string>* env, std::string* message)>
      setup;
};

std::vector<GuardCase> GuardCases() {
  return {
      {"link_to_the_current_folder",
       [](const fs::path& s, std::string* cwd, std::string* word, auto*, std::string* message) {
         fs::create_directory_symlink(".", s / "work/zz");
         tarvo_test::WriteFile(s / "work/d.jyn", DesignWithRoot("zz"));
         *cwd = "work", *word = "d";
         *message = "User: code root zz is the current folder;";
       }},
      {"absolute_root_through_a_linked_folder",
       [](const fs::path& s, std::string* cwd, std::string* word, auto*, std::string* message) {
         fs::create_directory_symlink(s / "work", s / "alias");
         std::string root = (s / "alias").string();
         tarvo_test::WriteFile(s / "work/d.jyn", DesignWithRoot(root));
         *cwd = "work", *word = "d";
         *message = "User: code root " + root + " is the current folder;";
       }},
      {"parent_through_a_linked_folder",
       [](const fs::path& s, std::string* cwd, std::string* word, auto*, std::string* message) {
         fs::create_directory_symlink(s / "work", s / "other/alias");
         std::string root = (s / "other/alias/..").string();  // s itself, not s/other
         tarvo_test::WriteFile(s / "work/d.jyn", DesignWithRoot(root));
         *cwd = "work", *word = "d";
         *message = "User: code root " + root + " holds the current folder;";
       }},
      {"design_inside_its_root_run_from_the_parent",
       [](const fs::path& s, std::string* cwd, std::string* word, auto*, std::string* message) {
         tarvo_test::WriteFile(s / "work/d.jyn", DesignWithRoot("./work"));
         *cwd = ".", *word = "work/d";
         *message = "User: code root ./work is the folder work of the design;";
       }},
      {"root_of_the_file_system",
       [](const fs::path& s, std::string* cwd, std::string* word, auto*, std::string* message) {
         tarvo_test::WriteFile(s / "work/d.jyn", DesignWithRoot("/"));
         *cwd = "work", *word = "d";
         *message = "User: code root / holds the current folder;";
       }},
      {"home_folder_through_the_environment",
       [](const fs::path& s, std::string* cwd, std::string* word,
          std::vector<std::string>* env, std::string* message) {
         tarvo_test::WriteFile(s / "work/d.jyn", DesignWithRoot("%HOME%"));
         env->push_back("HOME=" + s.string());
         *cwd = "work", *word = "d";
         *message = "User: code root %HOME% holds the current folder;";
       }},
      {"design_linked_from_inside_the_root",
       [](const fs::path& s, std::string* cwd, std::string* word, auto*, std::string* message) {
         std::string root = (s / "other").string();
         tarvo_test::WriteFile(s / "other/real.jyn", DesignWithRoot(root));
         fs::create_symlink(s / "other/real.jyn", s / "work/d.jyn");
         *cwd = "work", *word = "d";
         *message = "User: code root " + root + " holds the design d.jyn;";
       }},
      {"root_is_the_design_file",
       [](const fs::path& s, std::string* cwd, std::string* word, auto*, std::string* message) {
         tarvo_test::WriteFile(s / "work/d.jyn", DesignWithRoot("d.jyn"));
         *cwd = "work", *word = "d";
         *message = "User: code root d.jyn is the design d.jyn;";
       }},
      // "new" does not exist; once made, "new/.." is the current folder.
      {"folder_still_to_be_made_and_back",
       [](const fs::path& s, std::string* cwd, std::string* word, auto*, std::string* message) {
         tarvo_test::WriteFile(s / "work/d.jyn", DesignWithRoot("new/.."));
         *cwd = "work", *word = "d";
         *message = "User: code root new/.. is the current folder;";
       }},
      {"backslash_spelling",
       [](const fs::path& s, std::string* cwd, std::string* word, auto*, std::string* message) {
         tarvo_test::WriteFile(s / "work/d.jyn", DesignWithRoot("sub\\..\\..\\work"));
         *cwd = "work", *word = "d";
         *message = "User: code root sub\\..\\..\\work is the current folder;";
       }},
  };
}

class GuardRefuses : public Guard, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(GuardRefuses, NothingIsRemovedOrMade) {
  std::string cwd, word, message;
  std::vector<std::string> env;
  GetParam().setup(s_, &cwd, &word, &env, &message);
  TreeSnapshot before = Snapshot();
  ChildResult r = Tarvo(s_ / cwd, word, env);
  ExpectRefused(r, message);
  EXPECT_EQ(DiffSnapshots(before, Snapshot()), "");
}

INSTANTIATE_TEST_SUITE_P(CodeRoots, GuardRefuses, ::testing::ValuesIn(GuardCases()),
                         [](const auto& info) { return info.param.name; });

// A root that is itself a link is emptied and written through the link;
// a link on the way to a root still to be made is followed.  Nothing
// beside the root changes.
TEST_F(Guard, RootsReachedThroughLinksAreWritten) {
  tarvo_test::WriteFile(s_ / "other/target/csharp/old.cs", "old\n");
  fs::create_directory_symlink(s_ / "other/target", Work() / "out");
  tarvo_test::WriteFile(Work() / "d.jyn", DesignWithRoot("out"));
  TreeSnapshot before = Snapshot({"other/target"});
  ChildResult r = Tarvo(Work(), "d");
  ASSERT_EQ(r.exit_code(), 0) << Tail(r.out);
  EXPECT_EQ(DiffSnapshots(before, Snapshot({"other/target"})), "");
  EXPECT_EQ(tarvo_test::FileTree(s_ / "other/target").count("csharp/old.cs"), 0u);
  EXPECT_EQ(tarvo_test::FileTree(s_ / "other/target").count("csharp/a.cs"), 1u);

  fs::create_directory_symlink(".", Work() / "zz");
  tarvo_test::WriteFile(Work() / "d.jyn", DesignWithRoot("zz/oo"));
  before = Snapshot({"work/oo"});
  r = Tarvo(Work(), "d");
  ASSERT_EQ(r.exit_code(), 0) << Tail(r.out);
  EXPECT_EQ(DiffSnapshots(before, Snapshot({"work/oo"})), "");
  EXPECT_EQ(tarvo_test::FileTree(Work() / "oo").count("csharp/a.cs"), 1u);
}

// ---------------------------------------------------------------- the design

TEST_F(Guard, DesignThatIsNoRegularFileIsNeverOpened) {
  ASSERT_EQ(mkfifo((Work() / "fifo.jyn").c_str(), 0600), 0);
  fs::create_symlink(Work() / "fifo.jyn", Work() / "tofifo.jyn");
  fs::create_symlink("/dev/zero", Work() / "zero.jyn");
  fs::create_directory(Work() / "folder.jyn");
  TreeSnapshot before = Snapshot();
  // A FIFO without a writer would block an open for ever, /dev/zero would
  // be read without end; the child's alarm ends a run that hangs.
  for (const char* word : {"fifo", "tofifo", "zero", "folder"}) {
    SCOPED_TRACE(word);
    ChildResult r = Tarvo(Work(), word);
    EXPECT_EQ(r.term_signal(), 0);
    ExpectRefused(r, std::string("User: ") + word + ".jyn is not a regular file");
  }
  EXPECT_EQ(DiffSnapshots(before, Snapshot()), "");
}

// ---------------------------------------------------------------- refusals
// that the model decides: made before the earlier output is removed.

struct ModelRefusal {
  const char* name;
  std::string body;  // the design behind its code-root line
  std::string message;
  const char* dump;  // a dump that must be shown, or ""
};

std::vector<ModelRefusal> ModelRefusals() {
  const std::string a = kRule + "C_A\n\n";
  const std::string b = kRule + "C_B\n\n";
  return {
      {"dots_collapse", "-  pack a.b\n\n" + a + "-  pack a..b\n\n" + b,
       "User: packages a..b and a.b would write the same file ./out/csharp/a/b.cs", ""},
      {"dot_and_slash", "-  pack a.b\n\n" + a + "-  pack a/b\n\n" + b,
       "User: packages a.b and a/b would write the same file ./out/csharp/a/b.cs", ""},
      {"dot_and_backslash", "-  pack a.b\n\n" + a + "-  pack a\\b\n\n" + b,
       "User: packages a.b and a\\b would write the same file ./out/csharp/a\\b.cs", ""},
      {"leading_dot", "-  pack a\n\n" + a + "-  pack .a\n\n" + b,
       "User: packages .a and a would write the same file ./out/csharp/a.cs", ""},
      {"schemas_slash_and_backslash", "-  pack,XML p/q\n-  pack,XML p\\q\n-  pack z\n\n" + a,
       "User: packages p/q and p\\q would write the same file ./out/p\\q.xsd", ""},
      {"schema_where_a_folder_is_needed", "-  pack,XML q\n\n" + a + "-  pack,XML q.xsd/z\n\n" + b,
       "User: packages q and q.xsd/z cannot both be written: the file of q stands where "
       "q.xsd/z needs the folder out/q.xsd",
       ""},
      {"static_member_in_a_class", "-  pack a\n\n" + kRule + "C_A\n   n  p int32\n   count  t int32\n\n",
       "faulty code", "me -> Art = 't' = 116"},
      {"static_member_in_an_interface",
       "-  pack a\n\n" + kRule + "I_F\n   count  t int32\n\n\n", "faulty code",
       "me -> Art = 't' = 116"},
      {"schema_path_too_long", "-  pack,XML " + std::string(600, 'p') + "\n-  pack z\n\n" + a,
       "faulty code",
       "x = [./out/ppp"},
      {"class_without_package", a, "faulty code", "x = [./out/csharp/(null).cs]"},
      {"package_climbing_out", "-  pack,XML ../x\n\n" + a,
       "User: package ../x would place output files outside the code root", ""},
  };
}

class ModelRefused : public Guard, public ::testing::WithParamInterface<ModelRefusal> {};

TEST_P(ModelRefused, EarlierOutputStaysAsItWas) {
  const ModelRefusal& c = GetParam();
  tarvo_test::WriteFile(Work() / "d.jyn",
                  "t\n-  codeRoot ./out\n-  pack,XML shop\n\n" + kRule + "C_Kept\n   n  p int32\n\n");
  ChildResult first = Tarvo(Work(), "d");
  ASSERT_EQ(first.exit_code(), 0) << Tail(first.out);
  ASSERT_EQ(tarvo_test::FileTree(Work() / "out").size(), 2u);

  tarvo_test::WriteFile(Work() / "d.jyn", "t\n-  codeRoot ./out\n" + c.body);
  TreeSnapshot before = Snapshot();
  ChildResult r = Tarvo(Work(), "d");
  ExpectRefused(r, c.message);
  if (c.dump[0] != 0) {
    EXPECT_NE(r.out.find(c.dump), std::string::npos) << Tail(r.out);
  }
  EXPECT_EQ(r.out.find("system: rm "), std::string::npos);  // never came to emptying
  EXPECT_EQ(DiffSnapshots(before, Snapshot()), "");
}

INSTANTIATE_TEST_SUITE_P(Designs, ModelRefused, ::testing::ValuesIn(ModelRefusals()),
                         [](const auto& info) { return info.param.name; });

// The same package twice among the schemas is one file, not a collision;
// "a" and "a.b" are two files.
TEST_F(Guard, DistinctFilesAreNoCollision) {
  tarvo_test::WriteFile(Work() / "d.jyn", "t\n-  codeRoot ./out\n-  pack a\n\n" + kRule +
                                        "C_A\n\n-  pack a.b\n\n" + kRule +
                                        "C_B\n\n-  pack,XML p\n-  pack,XML p\n-  pack,XML p.q\n");
  ChildResult r = Tarvo(Work(), "d");
  ASSERT_EQ(r.exit_code(), 0) << Tail(r.out);
  auto files = tarvo_test::FileTree(Work() / "out");
  for (const char* name : {"csharp/a.cs", "csharp/a/b.cs", "p.xsd", "p.q.xsd"}) {
    EXPECT_EQ(files.count(name), 1u) << name;
  }
}

// ---------------------------------------------------------------- the lock

// Runs started together on one code root.  Each time one of them exits,
// the test takes the code root's lock itself, the lock every run holds
// from before it empties the root until its last file is closed: the tree
// it finds then is the one the last holder left, and it must be a complete
// tree of one of the designs, never a part or a mix.
class ManyRuns : public Guard {
 protected:
  struct Started {
    pid_t pid;
    fs::path log;
  };

  // The tree a design gives when it runs alone.
  std::map<std::string, std::string> Alone(const std::string& word) {
    ChildResult r = Tarvo(Work(), word);
    EXPECT_EQ(r.exit_code(), 0) << Tail(r.out);
    return tarvo_test::FileTree(Work() / "out");
  }

  // The code root of every design here: one folder, named absolutely.
  std::string Root() const { return (Work() / "out").string(); }
  std::string WaitLine() const { return "\nwaiting: another run is writing into " + Root(); }

  // Each run has a current folder of its own, with a copy of the design:
  // the lock is what is tested here, not the capture files that commands
  // leave in the current folder.
  Started Start(const std::string& word, int n) {
    fs::path here = s_ / ("run" + std::to_string(n));
    fs::create_directories(here);
    fs::copy_file(Work() / (word + ".jyn"), here / (word + ".jyn"),
                  fs::copy_options::overwrite_existing);
    fs::path log = here / "log.txt";
    pid_t pid =
        tarvo_test::StartProgram({tarvo_test::BuiltTarvo(), word}, here.string(), {}, log.string());
    EXPECT_GT(pid, 0);
    return {pid, log};
  }

  // Waits for every run; after each exit checks the tree under the lock.
  void Finish(const std::vector<Started>& runs,
              const std::vector<std::map<std::string, std::string>>& trees) {
    for (size_t left = runs.size(); left > 0; --left) {
      int status = 0;
      pid_t pid = tarvo_test::WaitForChild(-1, &status);
      const Started* run = nullptr;
      for (const Started& r : runs) {
        if (r.pid == pid) run = &r;
      }
      ASSERT_NE(run, nullptr);
      std::string out = tarvo_test::ReadFile(run->log);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << Tail(out);
      EXPECT_LE(Count(out, WaitLine()), 1u);
      int fd = fs_lock_folder((Work() / "out").c_str(), 60000, nullptr);
      ASSERT_GE(fd, 0);
      auto found = tarvo_test::FileTree(Work() / "out");
      fs_close(fd);
      bool complete = false;
      for (const auto& tree : trees) complete = complete || found == tree;
      EXPECT_TRUE(complete) << "after run " << pid << " the tree holds " << found.size()
                            << " files";
    }
  }
};

TEST_F(ManyRuns, EightRunsOfOneDesign) {
  tarvo_test::WriteFile(Work() / "d.jyn",
                  tarvo_test::ReadFile(fs::path(TARVO_SOURCE_DIR) / "examples/shop.jyn"));
  // The sample names ./xxfs/shop; this test's root is ./out.
  std::string text = tarvo_test::ReadFile(Work() / "d.jyn");
  size_t at = text.find("codeRoot ");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, text.find('\n', at) - at, "codeRoot " + Root());
  tarvo_test::WriteFile(Work() / "d.jyn", text);
  const auto tree = Alone("d");
  ASSERT_EQ(tree.size(), 4u);

  // First round: all eight start while the test holds the lock, so each
  // announces its wait once; then they go one by one.
  int held = fs_lock_folder((Work() / "out").c_str(), 0, nullptr);
  ASSERT_GE(held, 0);
  std::vector<Started> runs;
  for (int i = 0; i < 8; ++i) runs.push_back(Start("d", i));
  for (const Started& run : runs) {
    std::string out;
    for (int tries = 0; tries < 3000; ++tries) {
      out = tarvo_test::ReadFile(run.log);
      if (out.find("\nwaiting: ") != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(Count(out, WaitLine()), 1u) << Tail(out);
  }
  fs_close(held);
  Finish(runs, {tree});

  for (int round = 0; round < 3; ++round) {
    runs.clear();
    for (int i = 0; i < 8; ++i) runs.push_back(Start("d", i));
    Finish(runs, {tree});
  }
}

TEST_F(ManyRuns, TwoDesignsOnOneRoot) {
  tarvo_test::WriteFile(Work() / "a.jyn", "t\n-  codeRoot " + Root() + "\n-  pack,XML a\n\n" +
                                        kRule + "C_One\n   n  p int32\n\n" + kRule +
                                        "C_Two\n\n");
  tarvo_test::WriteFile(Work() / "b.jyn", "t\n-  codeRoot " + Root() + "\n-  pack b.c\n\n" + kRule +
                                        "C_Three\n\n-  pack,XML d\n\n" + kRule +
                                        "C_Four\n\n");
  const auto tree_a = Alone("a");
  const auto tree_b = Alone("b");
  ASSERT_EQ(tree_a.size(), 2u);
  ASSERT_EQ(tree_b.size(), 3u);
  for (int round = 0; round < 4; ++round) {
    std::vector<Started> runs;
    for (int i = 0; i < 8; ++i) runs.push_back(Start(i % 2 ? "a" : "b", i));
    Finish(runs, {tree_a, tree_b});
  }
}

TEST_F(Guard, WaitForTheLockRunsOut) {
  tarvo_test::WriteFile(Work() / "d.jyn", DesignWithRoot("./out"));
  tarvo_test::WriteFile(Work() / "out/old.cs", "old\n");
  int held = fs_lock_folder((Work() / "out").c_str(), 0, nullptr);
  ASSERT_GE(held, 0);
  TreeSnapshot before = Snapshot();
  ChildResult r = Tarvo(Work(), "d", {"TARVO_LOCK_WAIT=1"});
  fs_close(held);
  ExpectRefused(r, "System: another run kept ./out locked for 1 seconds");
  EXPECT_EQ(Count(r.out, "\nwaiting: another run is writing into ./out"), 1u);
  EXPECT_EQ(DiffSnapshots(before, Snapshot()), "");
}

}  // namespace
