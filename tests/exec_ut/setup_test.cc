// The trace set-up that construction performs: SHOW_AT and FROM_PROC, the
// trace folder, the application name and the error-file ring.  Each test
// reruns the set-up with its own environment.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "exut_fixture.h"
#include "support/child_process.h"
#include "support/files.h"

using tarvo_test::PathExists;
using tarvo_test::RunInChild;
using tarvo_test::ScratchDir;
using tarvo_test::WriteFile;

namespace {

const char* const kVariables[] = {"SHOW_AT", "FROM_PROC", "TRACE_DIR", "show_at",
                                  "from_proc", "trace_dir", "Trace_Dir"};

class SetupTest : public ExutTest {
 protected:
  void SetUp() override {
    ExutTest::SetUp();
    for (const char* name : kVariables) {
      const char* v = getenv(name);
      if (v != nullptr) saved_.push_back({name, v});
      unsetenv(name);
    }
    setenv("TRACE_DIR", dir_.path().c_str(), 1);
  }
  void TearDown() override {
    for (const char* name : kVariables) unsetenv(name);
    for (const auto& s : saved_) setenv(s.first.c_str(), s.second.c_str(), 1);
    exut.setup_traces("app");
    ExutTest::TearDown();
  }
  std::string ErrFile(int n) const { return dir_.file("app_" + std::to_string(n) + ".err"); }

  ScratchDir dir_;
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(SetupTest, ShowAtAndFromProcRules) {
  const int32_t kMax = 2147483647;
  struct Case {
    const char* show_at;    // null: unset
    const char* from_proc;  // null: unset
    int32_t want_show_at;
    int32_t want_from_proc;
  } cases[] = {
      {nullptr, nullptr, kMax, kMax},
      {"500", nullptr, 500, 300},
      {"0", nullptr, 1, -199},
      {"-5", nullptr, 1, -199},
      {nullptr, "0", kMax, 0},
      {nullptr, "1000", kMax, 1000},
      {"500", "100", 500, 100},    // FROM_PROC already below SHOW_AT
      {"500", "500", 500, 500},
      {"500", "1000", 500, 300},
      {"99999999999", nullptr, kMax, kMax},  // held at the range's end
      {"-99999999999", nullptr, 1, -199},
      {"abc", nullptr, 1, -199},  // no number reads as 0
  };
  for (const Case& c : cases) {
    unsetenv("SHOW_AT");
    unsetenv("FROM_PROC");
    if (c.show_at) setenv("SHOW_AT", c.show_at, 1);
    if (c.from_proc) setenv("FROM_PROC", c.from_proc, 1);
    exut.setup_traces("app");
    EXPECT_EQ(c.want_show_at, SHOW_AT) << (c.show_at ? c.show_at : "-") << " "
                                       << (c.from_proc ? c.from_proc : "-");
    EXPECT_EQ(c.want_from_proc, FROM_PROC) << (c.show_at ? c.show_at : "-") << " "
                                           << (c.from_proc ? c.from_proc : "-");
  }
}

TEST_F(SetupTest, EnvironmentNamesMatchWithoutRegardToCase) {
  setenv("show_at", "500", 1);
  exut.setup_traces("app");
  EXPECT_EQ(500, SHOW_AT);
  EXPECT_EQ(300, FROM_PROC);
}

TEST_F(SetupTest, ShowAtStartsByteDumpsAfterCallNr300) {
  setenv("SHOW_AT", "500", 1);
  exut.setup_traces("app");
  call_nr = 300;
  exut.dump_bytes("b", "xy", 2);
  EXPECT_EQ("", Take());
  call_nr = 301;
  exut.dump_bytes("b", "xy", 2);
  EXPECT_EQ("b = ...[xy]...\n", Take());
}

TEST_F(SetupTest, ScratchBaseIsFolderApplicationNameAndOne) {
  struct Case {
    const char* app;
    std::string name;
  } cases[] = {
      {"app", "app"},       {"tarvo", "tarvo"}, {"abcdefgh", "abcde"},
      {"ab.cd", "ab"},      {"abcde.f", "abcde"}, {"", "app"},
      {".x", "app"},
  };
  for (const Case& c : cases) {
    exut.setup_traces(c.app);
    // The number is the run's own, so that no folder of another run or of
    // the user's is ever taken for the run's scratch base.
    EXPECT_TRUE(std::regex_match(exut.scratch_base(),
                                 std::regex(dir_.path().string() + "/" + c.name + "_[0-9]+")))
        << c.app << " " << exut.scratch_base();
    EXPECT_EQ(dir_.path().string(), exut.trace_folder());
  }
}

TEST_F(SetupTest, MissingTraceFolderIsMade) {
  std::string nested = dir_.file("a/b");
  setenv("TRACE_DIR", nested.c_str(), 1);
  exut.setup_traces("app");
  struct stat st;
  ASSERT_EQ(0, stat(nested.c_str(), &st));
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(nested, exut.trace_folder());
  EXPECT_TRUE(std::regex_match(exut.scratch_base(), std::regex(nested + "/app_[0-9]+")));
  EXPECT_EQ(0, errno);
}

TEST_F(SetupTest, TraceFolderThatCannotBeMadeFallsBackToCurrentFolder) {
  std::string file = dir_.file("plain");
  WriteFile(file, "x");
  for (std::string bad : {file, file + "/sub"}) {
    setenv("TRACE_DIR", bad.c_str(), 1);
    exut.setup_traces("app");
    EXPECT_STREQ(".", exut.trace_folder()) << bad;
    EXPECT_TRUE(std::regex_match(exut.scratch_base(), std::regex("\\./app_[0-9]+"))) << bad;
  }
}

TEST_F(SetupTest, UnsetTraceDirUsesThePerUserFolder) {
  unsetenv("TRACE_DIR");
  exut.setup_traces("app");
  std::string folder = exut.trace_folder();
  std::string want_tail = "/tarvo-" + std::to_string(getuid());
  ASSERT_GE(folder.size(), want_tail.size());
  EXPECT_EQ(want_tail, folder.substr(folder.size() - want_tail.size()));
  struct stat st;
  ASSERT_EQ(0, lstat(folder.c_str(), &st));
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(0u, st.st_mode & 077);
}

TEST_F(SetupTest, RingDeletesFiftyAheadAndStopsAtFirstFreeNumber) {
  for (int n : {1, 2, 50, 51, 52, 53, 99}) WriteFile(ErrFile(n), "e");
  errno = 5;
  exut.setup_traces("app");
  EXPECT_EQ(0, errno);
  EXPECT_TRUE(PathExists(ErrFile(1)));
  EXPECT_TRUE(PathExists(ErrFile(2)));
  EXPECT_FALSE(PathExists(ErrFile(50)));
  EXPECT_FALSE(PathExists(ErrFile(51)));
  EXPECT_FALSE(PathExists(ErrFile(52)));
  EXPECT_TRUE(PathExists(ErrFile(53)));  // the walk stopped at number 3
  EXPECT_TRUE(PathExists(ErrFile(99)));
  EXPECT_FALSE(PathExists(ErrFile(3)));
  EXPECT_EQ("", Take());
}

TEST_F(SetupTest, RingWithoutFirstFileDeletesNothing) {
  for (int n : {2, 50}) WriteFile(ErrFile(n), "e");
  exut.setup_traces("app");
  EXPECT_TRUE(PathExists(ErrFile(2)));
  EXPECT_TRUE(PathExists(ErrFile(50)));
}

TEST_F(SetupTest, RingFullOfFilesStopsAtTheFirstNumberItFreed) {
  // Numbers 1..99 taken: deletion runs fifty ahead of the walk, so the walk
  // stops at 50.
  for (int n = 1; n <= 99; ++n) WriteFile(ErrFile(n), "e");
  exut.setup_traces("app");
  for (int n = 1; n <= 49; ++n) EXPECT_TRUE(PathExists(ErrFile(n))) << n;
  for (int n = 50; n <= 99; ++n) EXPECT_FALSE(PathExists(ErrFile(n))) << n;
}

TEST_F(SetupTest, RingWrapsFrom99ToZero) {
  // Folders cannot be deleted as files: with every number but 1 and 2 held
  // by one, the walk passes 99 and 0 and stops at 1, which it freed on the
  // way round.
  for (int n = 0; n <= 99; ++n) {
    if (n == 1 || n == 2) {
      WriteFile(ErrFile(n), "e");
    } else {
      ASSERT_EQ(0, mkdir(ErrFile(n).c_str(), 0700));
    }
  }
  exut.setup_traces("app");
  EXPECT_FALSE(PathExists(ErrFile(1)));
  EXPECT_FALSE(PathExists(ErrFile(2)));
  EXPECT_TRUE(PathExists(ErrFile(0)));
  EXPECT_EQ("", Take());
}

TEST_F(SetupTest, RingThatCannotBeFreedStopsTheProgram) {
  // Folders in place of error files cannot be deleted as files, so every
  // number stays taken and the walk gives up after 120 probes.
  for (int n = 0; n <= 99; ++n) ASSERT_EQ(0, mkdir(ErrFile(n).c_str(), 0700));
  con_set_capture(nullptr);
  auto r = RunInChild([] {
    con_puts("before");
    exut.setup_traces("app");
    con_puts("not reached");
    con_flush();
  });
  EXPECT_EQ(1, r.exit_code());
  EXPECT_EQ("before\nerror: Too many files in TRACE_DIR, cannot create " + ErrFile(20), r.out);
}

TEST_F(SetupTest, StatusQueryFailingForAnotherReasonStopsTheProgram) {
  // A link to itself cannot be resolved: the query fails, but not because
  // the path is missing.
  ASSERT_EQ(0, symlink(ErrFile(1).c_str(), ErrFile(1).c_str()));
  con_set_capture(nullptr);
  auto r = RunInChild([] { exut.setup_traces("app"); });
  EXPECT_EQ(1, r.exit_code());
  EXPECT_EQ("\nerror: Too many files in TRACE_DIR, cannot create " + ErrFile(1), r.out);
}

}  // namespace
