// The command line end to end: options refused and answered, the code root
// given with -o, the quiet run, "--" and the words behind the design.  Each
// run is the built program in a scratch folder of its own.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "support/files.h"
#include "support/tarvo_run.h"
#include "support/text.h"
#include "support/tree_snapshot.h"

namespace {

namespace fs = std::filesystem;
using tarvo_test::ChildResult;
using tarvo_test::FileTree;
using tarvo_test::ScratchDir;
using tarvo_test::Tail;

using tarvo_test::kRule;
// Every refused option ends standard error with this hint, and the refusal test compares the whole
// of standard error with "tarvo: error: " + problem + kHint, so the hint's spelling must match the
// program's exactly, newline included.
const std::string kHint = "; 'tarvo --help' lists the options\n";

std::string Sample() {
  return tarvo_test::ReadFile(std::string(TARVO_SOURCE_DIR) + "/examples/shop.jyn");
}

// Each test gets a fresh scratch folder holding the sample as shop.jyn, so a run's tree and the
// snapshots start from the same files every time.
class Options : public ::testing::Test {
 protected:
  void SetUp() override { tarvo_test::WriteFile(dir_.path() / "shop.jyn", Sample()); }

  ChildResult Run(const std::vector<std::string>& words, const std::vector<std::string>& env = {}) {
    return RunIn(dir_, words, env);
  }
  static ChildResult RunIn(const ScratchDir& dir, const std::vector<std::string>& words,
                           const std::vector<std::string>& env = {}) {
    // TRACE_DIR always comes first and points into the run's own folder; the caller's variables
    // follow, so a test adds to the environment without restating it.
    std::vector<std::string> all = {"TRACE_DIR=" + dir.file("trace")};
    all.insert(all.end(), env.begin(), env.end());
    return tarvo_test::RunTarvo(dir.path(), words,
                                {.program = tarvo_test::BuiltTarvo(), .run = {.env = all}});
  }
  // The tree the plain run of the sample writes, under its own code root.
  static std::map<std::string, std::string> DefaultTree() {
    ScratchDir other;
    tarvo_test::WriteFile(other.path() / "shop.jyn", Sample());
    ChildResult r = RunIn(other, {"shop"});
    EXPECT_EQ(0, r.exit_code()) << Tail(r.out);
    // A failed run is reported but its tree is still returned; callers that ASSERT the tree is not
    // empty stop there, the others compare against whatever was written.
    return FileTree(other.path() / "xxfs/shop");
  }
  tarvo_test::TreeSnapshot Snapshot() const {
    // The trace folder is left out because every run writes there through TRACE_DIR; only what the
    // program writes elsewhere shows in a diff.
    return tarvo_test::SnapshotTree(dir_.path().string(), {"trace"});
  }

  ScratchDir dir_;
};

TEST_F(Options, UnknownOrIncompleteOptionsAreRefusedBeforeAnythingHappens) {
  struct Case {
    std::vector<std::string> words;
    std::string problem;
  } cases[] = {
      {{"-x"}, "unknown option '-x'"},
      {{"--bogus", "shop"}, "unknown option '--bogus'"},
      {{"--helpx"}, "unknown option '--helpx'"},
      {{"--Version"}, "unknown option '--Version'"},
      {{"-"}, "unknown option '-'"},
      {{"-qx", "shop"}, "unknown option '-x'"},  // short options run together
      {{"-xq", "shop"}, "unknown option '-x'"},
      {{"shop", "-qo"}, "option '-o' needs a folder"},
      {{"shop", "-z"}, "unknown option '-z'"},  // behind the design too
      {{"shop", "-o"}, "option '-o' needs a folder"},
      {{"--out", "", "shop"}, "option '--out' needs a folder"},
      {{"--out=", "shop"}, "option '--out' needs a folder"},
  };
  // One snapshot before all cases: each refusal is checked against it, so a case that made xxfs or
  // any file would show in every later diff too.
  const tarvo_test::TreeSnapshot before = Snapshot();
  // For "-qx", q is taken and x refused; for "shop -qo", -o ends the word with no next word, so it
  // has no folder.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[0]);
    ChildResult r = Run(c.words);
    EXPECT_EQ(1, r.exit_code());
    EXPECT_EQ("", r.out);
    EXPECT_EQ("tarvo: error: " + c.problem + kHint, r.err);
    EXPECT_EQ("", tarvo_test::DiffSnapshots(before, Snapshot()));
  }
}

TEST_F(Options, HelpListsEveryOptionPrefixStreamExitCodeAndVariable) {
  ChildResult help = Run({"--help"});
  ChildResult h = Run({"-h"});
  EXPECT_EQ(0, help.exit_code());
  EXPECT_EQ(0, h.exit_code());
  EXPECT_EQ(help.out, h.out);
  EXPECT_EQ("", help.err);
  // Help wins over a design word and other options: nothing is read.
  ChildResult mixed = Run({"-q", "shop", "--help"});
  EXPECT_EQ(help.out, mixed.out);
  EXPECT_FALSE(tarvo_test::PathExists(dir_.path() / "xxfs"));
  // Leading and trailing blanks in parts such as "  0  " and "  --  " tie each word to its column
  // in the help layout, not to any mention in running text.
  for (const char* part :
       {"-o, --out DIR", "-q, --quiet", "-h, --help", "--version", "  --  ", "showComm.",
        "traceMe.", "testMe.", "standard output", "standard error", "tarvo: error: <message>",
        "Exit codes:", "  0  ", "  1  ", "TRACE_DIR", "SHOW_AT", "FROM_PROC", "TARVO_LOCK_WAIT",
        "PATH", "relative to the current\n                 folder"}) {
    EXPECT_NE(std::string::npos, help.out.find(part)) << part;
  }
}

TEST_F(Options, VersionNamesTheCommitWhenBuiltFromACheckout) {
  ChildResult r = Run({"--version"});
  EXPECT_EQ(0, r.exit_code());
  const std::string version = std::string("tarvo ") + TARVO_VERSION;
  // Dots are escaped so a version such as 1.2 matches only itself; regex_match needs the whole
  // output, so "tarvo 1.2 (commit abc1234)\n" passes while any extra line fails.
  const std::regex shape(std::regex_replace(version, std::regex("\\."), "\\.") +
                         "( \\(commit [0-9a-f]{7,40}\\))?\n");
  EXPECT_TRUE(std::regex_match(r.out, shape)) << r.out;
  // The commit part is required only when the sources are a checkout; a tarball build may leave it
  // out.
  if (fs::exists(fs::path(TARVO_SOURCE_DIR) / ".git")) {
    EXPECT_NE(std::string::npos, r.out.find(" (commit ")) << r.out;
  }
}

TEST_F(Options, DoubleDashEndsTheOptions) {
  // Without "--", "-d" would be taken as an option; the design names no code root, so p.cs from
  // pack p lands under the default xxfs/oo.
  tarvo_test::WriteFile(dir_.path() / "-d.jyn", "t\n-  pack p\n\n" + kRule + "C_A\n\n");
  ChildResult r = Run({"-q", "--", "-d"});
  EXPECT_EQ(0, r.exit_code()) << r.err;
  EXPECT_TRUE(tarvo_test::PathExists(dir_.path() / "xxfs/oo/csharp/p.cs"));
  // Behind "--" an option's spelling is a design's name.
  ChildResult help = Run({"--", "--help"});
  EXPECT_EQ(1, help.exit_code());
  EXPECT_NE(std::string::npos, help.out.find("System: no such file: --help.jyn")) << Tail(help.out);
}

TEST_F(Options, OutDirectoryReplacesTheDesignsCodeRoot) {
  const auto expected = DefaultTree();
  ASSERT_FALSE(expected.empty());
  const std::vector<std::vector<std::string>> spellings = {
      {"-o", "out", "shop"}, {"--out", "out", "shop"}, {"--out=out", "shop"}, {"shop", "-o", "out"}};
  for (const auto& words : spellings) {
    SCOPED_TRACE(words[0] + " " + words[1]);
    ChildResult r = Run(words);
    EXPECT_EQ(0, r.exit_code()) << Tail(r.out);
    EXPECT_TRUE(expected == FileTree(dir_.path() / "out"));
    EXPECT_FALSE(tarvo_test::PathExists(dir_.path() / "xxfs"));
    fs::remove_all(dir_.path() / "out");
  }
}

// Short options run together in one word as getopt takes them: "-o" ends
// the run and takes the rest of the word, or else the next word, for its
// folder.
TEST_F(Options, ShortOptionsRunTogether) {
  const auto expected = DefaultTree();
  ASSERT_FALSE(expected.empty());
  const struct {
    std::vector<std::string> words;
    const char* root;
    bool quiet;
  } cases[] = {
      {{"-qo", "gen", "shop"}, "gen", true},
      {{"-qogen", "shop"}, "gen", true},
      {{"shop", "-qo", "gen"}, "gen", true},
      {{"-oq", "shop"}, "q", false},  // the folder q, not the quiet option
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words[0] + " " + c.words[1]);
    ChildResult r = Run(c.words);
    EXPECT_EQ(0, r.exit_code()) << r.err;
    EXPECT_EQ("", r.err);
    EXPECT_EQ(c.quiet, r.out.empty()) << Tail(r.out);
    EXPECT_TRUE(expected == FileTree(dir_.path() / c.root));
    EXPECT_FALSE(tarvo_test::PathExists(dir_.path() / "xxfs"));
    fs::remove_all(dir_.path() / c.root);
  }
  // -h must answer the same whether it stands alone or behind -q in one word.
  ChildResult together = Run({"-qh"});
  ChildResult apart = Run({"-q", "-h"});
  EXPECT_EQ(apart.exit_code(), together.exit_code());
  EXPECT_EQ(apart.out, together.out);
  EXPECT_EQ(apart.err, together.err);
}

TEST_F(Options, CodeRootAndOutDirectoryAreRelativeToTheCurrentFolder) {
  // The design's codeRoot gen is taken from the current folder, not from sub where the design
  // lies, and -o follows the same rule.
  tarvo_test::WriteFile(dir_.path() / "sub/d.jyn",
                        "t\n-  codeRoot gen\n-  pack p\n\n" + kRule + "C_A\n\n");
  EXPECT_EQ(0, Run({"sub/d"}).exit_code());
  EXPECT_TRUE(tarvo_test::PathExists(dir_.path() / "gen/csharp/p.cs"));
  EXPECT_EQ(0, Run({"-o", "out", "sub/d"}).exit_code());
  EXPECT_TRUE(tarvo_test::PathExists(dir_.path() / "out/csharp/p.cs"));
  EXPECT_FALSE(tarvo_test::PathExists(dir_.path() / "sub/gen"));
  EXPECT_FALSE(tarvo_test::PathExists(dir_.path() / "sub/out"));
}

TEST_F(Options, OutDirectoryMeetsTheGuardsOfACodeRoot) {
  tarvo_test::WriteFile(dir_.path() / "sub/d.jyn", "t\n-  pack p\n\n" + kRule + "C_A\n\n");
  const tarvo_test::TreeSnapshot before = Snapshot();
  // Each of these folders contains either the design or the folder the run is in; the run must
  // fail with the fatal block and leave the tree unchanged.
  for (const char* root : {".", "..", "sub"}) {
    SCOPED_TRACE(root);
    ChildResult r = Run({"-o", root, "sub/d"});
    EXPECT_EQ(1, r.exit_code());
    EXPECT_NE(std::string::npos, r.out.find("\n\nfatal error ")) << Tail(r.out);
    EXPECT_EQ("", tarvo_test::DiffSnapshots(before, Snapshot()));
  }
}

TEST_F(Options, OutDirectoryIsLockedLikeACodeRoot) {
  fs::create_directories(dir_.path() / "out");
  // The test holds the lock itself until the run has ended; TARVO_LOCK_WAIT=1 limits the wait to
  // one second, which the error line repeats.
  int held = fs_lock_folder((dir_.path() / "out").c_str(), 0, nullptr);
  ASSERT_GE(held, 0);
  ChildResult r = Run({"-q", "-o", "out", "shop"}, {"TARVO_LOCK_WAIT=1"});
  fs_close(held);
  EXPECT_EQ(1, r.exit_code());
  EXPECT_EQ("", r.out);
  EXPECT_EQ("tarvo: error: another run kept out locked for 1 seconds\n", r.err);
}

TEST_F(Options, QuietRunWritesTheSameTreeAndNothingOnStandardOutput) {
  const auto expected = DefaultTree();
  // The showComm prefix must not add output in a quiet run, and it writes the same tree as the
  // plain word.
  for (const char* word : {"shop", "showComm.shop"}) {
    SCOPED_TRACE(word);
    ChildResult r = Run({"-q", word});
    EXPECT_EQ(0, r.exit_code()) << r.err;
    EXPECT_EQ("", r.out);
    EXPECT_EQ("", r.err);
    EXPECT_TRUE(expected == FileTree(dir_.path() / "xxfs/shop"));
  }
  ChildResult r = Run({"--quiet", "shop"});
  EXPECT_EQ(0, r.exit_code());
  EXPECT_EQ("", r.out);
}

TEST_F(Options, QuietRunTellsEveryErrorOnStandardErrorInOneLine) {
  fs::create_directories(dir_.path() / "folder.jyn");
  tarvo_test::WriteFile(dir_.path() / "bad.jyn", "t\n-  pack p\n\n" + kRule +
                                                     "C_A\n   f  m void(\n      4, int32 b\n   )\n\n");
  struct Case {
    std::vector<std::string> words;
    std::string err;
  } cases[] = {
      {{"-q", "missing"}, "tarvo: error: no such file: missing.jyn\n"},
      {{"-q", "folder"}, "tarvo: error: folder.jyn is not a regular file\n"},
      {{"-q", "-o", ".", "shop"},
       "tarvo: error: code root . is the current folder; emptying it would remove the design or "
       "the folder tarvo runs in: name a folder of its own\n"},
      // A place in the design is named as without -q, and only there.
      {{"-q", "bad"},
       "bad.jyn:6:7: error: System: is this an in, out, or inout parameter? : 4, int32 b\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[1]);
    ChildResult r = Run(c.words);
    EXPECT_EQ(1, r.exit_code());
    EXPECT_EQ("", r.out);
    EXPECT_EQ(c.err, r.err);
  }
}

TEST_F(Options, QuietRunEndedBySignalSaysSoInOneLine) {
  // Many classes, so that the run is still writing when the signal comes;
  // a run that finished first is tried again with a larger design.
  for (int types = 20000; types <= 320000; types *= 4) {
    std::string design = "t\n-  pack p\n\n";
    for (int i = 0; i < types; ++i) {
      design += kRule + "C_T" + std::to_string(i) + "\n   name" + std::to_string(i) +
                "  p string\n\n";
    }
    tarvo_test::WriteFile(dir_.path() / "large.jyn", design);
    const fs::path root = dir_.path() / "xxfs/oo";
    fs::remove_all(dir_.path() / "xxfs");
    ChildResult r = tarvo_test::RunTarvo(
        dir_.path(), {"-q", "large"},
        {.program = tarvo_test::BuiltTarvo(),
         .run = {.env = {"TRACE_DIR=" + dir_.file("trace")},
                 .while_running = [&](pid_t pid, int, std::string&) {
                   // The code root is made once the design is read.
                   for (int i = 0; i < 60000 && !fs::exists(root); ++i) usleep(1000);
                   kill(pid, SIGTERM);
                 }}});
    // A run that exited 0 had written everything before the signal came, so the next, larger
    // design is tried.
    if (r.exited() && r.exit_code() == 0) continue;
    EXPECT_EQ(1, r.exit_code()) << "signal " << r.term_signal();
    EXPECT_EQ("", r.out);
    EXPECT_EQ(0u, r.err.find("tarvo: error: ended by signal 15 (")) << r.err;
    // Exactly one newline: the signal is told in one line and the quiet run adds nothing else to
    // standard error.
    EXPECT_EQ(1, std::count(r.err.begin(), r.err.end(), '\n')) << r.err;
    return;
  }
  ADD_FAILURE() << "every run ended before the signal";
}

TEST_F(Options, WordsBehindTheDesignAreIgnoredWithAWarning) {
  const auto expected = DefaultTree();
  // The extra words are only warned about: each is quoted on the warning line, and the tree is the
  // one the plain run writes.
  ChildResult r = Run({"shop", "extra", "more words"});
  EXPECT_EQ(0, r.exit_code()) << Tail(r.out);
  EXPECT_EQ("tarvo: warning: words behind the design are ignored: 'extra' 'more words'\n", r.err);
  EXPECT_TRUE(expected == FileTree(dir_.path() / "xxfs/shop"));
}

}  // namespace
