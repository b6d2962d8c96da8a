// Whole runs of build/tarvo that show that a run removes, opens or changes
// nothing it did not make outside its code root: files and links planted
// under the names of its own files (the write probe "_", the scratch base
// "app_1", the capture files "xNUL", "xNUL_<n>") in the current folder and
// in the trace folder, with every fallback of the trace folder to "."; a
// neighbouring run in the same folder; and runs that end early because
// their standard output is gone or full, or by a hang-up or interrupt.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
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
using tarvo_test::SnapshotTree;
using tarvo_test::Tail;

using tarvo_test::kRule;
// The sample design's code root, relative to the folder it runs in.
const char kRoot[] = "xxfs/shop";
const char* const kPlantedNames[] = {"_", "app_1", "xNUL", "xNUL_1", "xNUL_2"};

std::string Design() {
  return tarvo_test::ReadFile(fs::path(TARVO_SOURCE_DIR) / "examples/shop.jyn");
}

// A design whose run writes megabytes of trace after the code root is
// emptied, so that a reader that stops reading holds it in the middle.
std::string LargeDesign(int classes) {
  std::string d = "large\n-  codeRoot ./xxfs/shop\n-  pack big\n\n";
  for (int i = 0; i < classes; ++i) {
    d += kRule + "C_T" + std::to_string(i) + "\n";
    for (int m = 0; m < 6; ++m) {
      d += "   m" + std::to_string(m) + "x" + std::to_string(i) + "  p int32 = 0\n";
    }
    d += "\n";
  }
  return d;
}

// Plants a file or a link (to a file outside) under each name of the run's
// own files in `folder`.
void Plant(const fs::path& folder, bool links, const fs::path& outside) {
  fs::create_directories(folder);
  fs::create_directories(outside);
  for (const char* name : kPlantedNames) {
    if (links) {
      fs::path target = outside / (folder.filename().string() + "-" + name);
      tarvo_test::WriteFile(target, std::string("target of ") + name + "\n");
      fs::create_symlink(target, folder / name);
    } else {
      tarvo_test::WriteFile(folder / name, std::string("the user's ") + name + "\n");
    }
  }
}

// Names in `folder` that begin with one of the run's own stems.
std::vector<std::string> OwnShapedNames(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator(folder)) {
    std::string n = e.path().filename().string();
    bool planted = false;
    for (const char* p : kPlantedNames) planted = planted || n == p;
    if (!planted && (n.rfind("xNUL", 0) == 0 || n.rfind("app_", 0) == 0 || n.rfind("_", 0) == 0)) {
      found.push_back(n);
    }
  }
  return found;
}

// Runs of the build's own program: links, signals and /dev/full are
// POSIX's.
ChildResult Tarvo(const fs::path& dir, const std::vector<std::string>& env,
                  const std::string& word = "shop", tarvo_test::RunOptions run = {}) {
  run.env = env;
  return tarvo_test::RunTarvo(dir, {word}, {.program = tarvo_test::BuiltTarvo(), .run = run});
}

// The same with the test-only fault switch armed from `env`.
ChildResult TarvoWithFaults(const fs::path& dir, const std::vector<std::string>& env) {
  tarvo_test::RunOptions run;
  run.env = env;
  return tarvo_test::RunTarvo(dir, {"shop"}, {.program = TARVO_FAULT_EXE, .run = run});
}

// ------------------------------------------------------- planted names

struct TraceCase {
  const char* name;
  // Sets up the environment in `base` (the test's folder); answers the
  // variables to set and the trace folder that the run will use ("." for
  // the current folder).
  std::vector<std::string> (*setup)(const fs::path& base, fs::path* trace);
};

const TraceCase kTraceCases[] = {
    {"trace_dir_of_its_own",
     [](const fs::path& base, fs::path* trace) {
       *trace = base / "trace";
       return std::vector<std::string>{"TRACE_DIR=" + trace->string()};
     }},
    {"tmpdir_a_regular_file",
     [](const fs::path& base, fs::path* trace) {
       tarvo_test::WriteFile(base / "tmpfile", "not a folder\n");
       *trace = ".";
       return std::vector<std::string>{"TRACE_DIR=", "TMPDIR=" + (base / "tmpfile").string()};
     }},
    {"per_user_folder_a_link",
     [](const fs::path& base, fs::path* trace) {
       fs::create_directories(base / "tmp");
       fs::create_directories(base / "elsewhere");
       fs::create_symlink(base / "elsewhere",
                          base / "tmp" / ("tarvo-" + std::to_string(getuid())));
       *trace = ".";
       return std::vector<std::string>{"TRACE_DIR=", "TMPDIR=" + (base / "tmp").string()};
     }},
    {"trace_dir_that_cannot_be_made",
     [](const fs::path& base, fs::path* trace) {
       tarvo_test::WriteFile(base / "plain", "a file\n");
       *trace = ".";
       return std::vector<std::string>{"TRACE_DIR=" + (base / "plain/sub").string()};
     }},
};

class PlantedNames : public ::testing::TestWithParam<std::tuple<TraceCase, bool>> {};

TEST_P(PlantedNames, StayByteIdenticalAndTheirTargetsToo) {
  const TraceCase& c = std::get<0>(GetParam());
  const bool links = std::get<1>(GetParam());
  tarvo_test::ScratchDir scratch;
  const fs::path base = scratch.path();
  const fs::path work = base / "work";
  fs::path trace;
  std::vector<std::string> env = c.setup(base, &trace);
  tarvo_test::WriteFile(work / "shop.jyn", Design());
  Plant(work, links, base / "outside");
  if (trace != ".") Plant(trace, links, base / "outside");
  const tarvo_test::TreeSnapshot before = SnapshotTree(base.string(), {"work/xxfs"});

  for (int round = 0; round < 2; ++round) {  // the second run meets the first one's leftovers
    ChildResult r = Tarvo(work, env);
    ASSERT_EQ(r.exit_code(), 0) << Tail(r.out);
    EXPECT_EQ(DiffSnapshots(before, SnapshotTree(base.string(), {"work/xxfs"})), "")
        << "round " << round;
    EXPECT_TRUE(fs::exists(work / kRoot / "shop.xsd"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    TraceFolders, PlantedNames,
    ::testing::Combine(::testing::ValuesIn(kTraceCases), ::testing::Bool()),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) ? "_links" : "_files");
    });

// ------------------------------------------------------- neighbours

TEST(Neighbours, TwoRunsInOneFolderKeepEachOthersCaptureFiles) {
  tarvo_test::ScratchDir scratch;
  const fs::path work = scratch.path();
  tarvo_test::WriteFile(work / "large.jyn", LargeDesign(3000));
  tarvo_test::WriteFile(work / "other.jyn",
                  "o\n-  codeRoot ./xxfs/other\n-  pack,XML o\n\n" + kRule + "C_A\n\n");
  std::vector<std::string> held_captures;
  ChildResult held = Tarvo(
      work, {}, "large",
      {.while_running = [&](pid_t, int fd, std::string& out) {
        ASSERT_TRUE(ReadUntil(fd, out, [&] { return fs::exists(work / kRoot / "csharp/big.cs"); }));
        for (const auto& e : fs::directory_iterator(work)) {
          std::string n = e.path().filename().string();
          if (n.rfind("xNUL_", 0) == 0) held_captures.push_back(n);
        }
        // The neighbour runs whole while the first one is held.
        ChildResult other = Tarvo(work, {}, "other");
        EXPECT_EQ(other.exit_code(), 0) << Tail(other.out);
        for (const std::string& n : held_captures) {
          EXPECT_TRUE(fs::exists(work / n)) << n << " of the held run was deleted";
        }
      }});
  EXPECT_EQ(held.exit_code(), 0) << Tail(held.out);
  EXPECT_EQ(held_captures.size(), 1u);
  EXPECT_EQ(OwnShapedNames(work), std::vector<std::string>{});
}

// ------------------------------------------------------- streams

// The whole output tree of the large design is there: one C# file closed
// with its namespace's brace.
void ExpectLargeTreeWhole(const fs::path& work) {
  std::string cs = tarvo_test::ReadFile(work / kRoot / "csharp/big.cs");
  EXPECT_GT(cs.size(), 100000u);
  EXPECT_EQ(cs.substr(cs.size() - 3), "\n}\n");
}

TEST(Streams, ReaderThatGoesAwayEndsTheRunWithExitCode1) {
  tarvo_test::ScratchDir scratch;
  const fs::path work = scratch.path();
  tarvo_test::WriteFile(work / "large.jyn", LargeDesign(2000));
  const tarvo_test::TreeSnapshot before = SnapshotTree(work.string(), {"xxfs"});
  // As `tarvo large | head -1`: the reader takes one line and leaves.
  // The program's path is handed to the shell as "$0".
  ChildResult r = tarvo_test::RunProgram(
      {"/bin/bash", "-c", "\"$0\" large 2>/dev/null | head -1 > /dev/null; exit ${PIPESTATUS[0]}",
       tarvo_test::BuiltTarvo()},
      work.string());
  ASSERT_TRUE(r.exited()) << r.status;
  EXPECT_EQ(r.exit_code(), 1);
  ExpectLargeTreeWhole(work);
  EXPECT_EQ(DiffSnapshots(before, SnapshotTree(work.string(), {"xxfs"})), "");
}

TEST(Streams, FullStandardOutputEndsTheRunWithExitCode1) {
  tarvo_test::ScratchDir scratch;
  const fs::path work = scratch.path();
  tarvo_test::WriteFile(work / "large.jyn", LargeDesign(200));
  tarvo_test::WriteFile(work / "shop.jyn", Design());
  const tarvo_test::TreeSnapshot before = SnapshotTree(work.string(), {"xxfs"});
  for (const char* word : {"shop", "large"}) {
    SCOPED_TRACE(word);
    ChildResult r = Tarvo(work, {}, word, {.before_exec = [] {
                            int full = open("/dev/full", O_WRONLY);
                            if (full < 0) _exit(125);
                            dup2(full, 1);
                          }});
    EXPECT_EQ(r.exit_code(), 1) << "signal " << r.term_signal();
    EXPECT_EQ(DiffSnapshots(before, SnapshotTree(work.string(), {"xxfs"})), "");
    // The output tree is done all the same.
    if (std::string(word) == "shop") {
      EXPECT_TRUE(fs::exists(work / kRoot / "shop.xsd"));
    } else {
      ExpectLargeTreeWhole(work);
    }
  }
}

TEST(Streams, HangUpAndInterruptRemoveOwnFilesAndEndByTheSignal) {
  for (int sig : {SIGHUP, SIGINT}) {
    SCOPED_TRACE(sig);
    tarvo_test::ScratchDir scratch;
    const fs::path work = scratch.path();
    tarvo_test::WriteFile(work / "large.jyn", LargeDesign(3000));
    Plant(work, true, work / "outside");
    const tarvo_test::TreeSnapshot before = SnapshotTree(work.string(), {"xxfs"});
    std::vector<std::string> held_captures;
    ChildResult r = Tarvo(
        work, {}, "large",
        {.before_exec =
             [] {
               // As from a shell: the signals start with their default actions.
               signal(SIGHUP, SIG_DFL);
               signal(SIGINT, SIG_DFL);
             },
         .while_running =
             [&](pid_t pid, int fd, std::string& out) {
               ASSERT_TRUE(ReadUntil(
                   fd, out, [&] { return fs::exists(work / kRoot / "csharp/big.cs"); }));
               held_captures = OwnShapedNames(work);
               kill(pid, sig);
             }});
    EXPECT_EQ(r.term_signal(), sig) << "exit " << r.exit_code() << Tail(r.out);
    EXPECT_EQ(r.out.find("fatal error"), std::string::npos);
    EXPECT_EQ(held_captures.size(), 1u);
    EXPECT_EQ(DiffSnapshots(before, SnapshotTree(work.string(), {"xxfs"})), "");
  }
}

// Every close fails in turn.  A run never ends with exit code 0 unless
// its tree is the tree of a run without the fault (a close of a file that
// was only read may fail harmlessly), and the failed close of each file
// the run wrote ends it with the fatal block.
TEST(Streams, FailingCloseOfAWrittenFileEndsTheRun) {
  tarvo_test::ScratchDir scratch;
  const fs::path work = scratch.path();
  tarvo_test::WriteFile(work / "shop.jyn", Design());
  ChildResult ok = Tarvo(work, {});
  ASSERT_EQ(ok.exit_code(), 0);
  const auto whole = tarvo_test::FileTree(work / kRoot);
  const fs::path mark = work / ".fired";
  int written_closes = 0;
  for (int n = 1; n < 200; ++n) {
    fs::remove(mark);
    ChildResult r = TarvoWithFaults(work, {"TARVO_FS_FAIL=close:" + std::to_string(n) + ":5",
                                    "TARVO_FS_FAIL_MARK=" + mark.string()});
    if (!fs::exists(mark)) break;
    SCOPED_TRACE("close " + std::to_string(n));
    if (r.exit_code() == 0) {
      EXPECT_TRUE(tarvo_test::FileTree(work / kRoot) == whole);
    } else {
      EXPECT_EQ(r.exit_code(), 1) << Tail(r.out);
      EXPECT_NE(r.out.find("\n\nfatal error "), std::string::npos) << Tail(r.out);
    }
    if (r.out.find("[\n\nSystem: cannot close file in line ") != std::string::npos) {
      ++written_closes;
    }
    EXPECT_EQ(OwnShapedNames(work), std::vector<std::string>{});
  }
  // Three C# files and one schema.
  EXPECT_GE(written_closes, 4);
}

}  // namespace
