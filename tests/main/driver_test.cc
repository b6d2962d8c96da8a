// The driver end to end: the built program run in a scratch folder, with
// its usage text, its prefixes, its error line and its exit codes.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/tarvo_run.h"
#include "support/text.h"

using tarvo_test::ChildResult;
using tarvo_test::ScratchDir;
using tarvo_test::WriteFile;

namespace {

const std::string kExe = tarvo_test::BuiltTarvo();

// The design file is f.jyn, spelled as the program reads it on a host whose
// file names tell case apart.
const std::string kUsage =
    "\n\n    Syntax:  tarvo   f\n\n             f.jyn must be the path to a file containing JYN -\n"
    "             default code root is ./xxfs/oo\n\n    Effect:  Create C# code for the design "
    "found in f.jyn (= JYN Notation).\n\n\n";

using tarvo_test::kErrorLine;

class DriverTest : public ::testing::Test {
 protected:
  // Runs the program with `words` after its own path.
  ChildResult Run(const std::vector<std::string>& words,
                  const std::function<void()>& before_exec = nullptr) {
    return RunIn(dir_, words, before_exec);
  }
  ChildResult RunIn(const ScratchDir& dir, const std::vector<std::string>& words,
                    const std::function<void()>& before_exec = nullptr) {
    return tarvo_test::RunTarvo(
        dir.path(), words,
        {.program = kExe,
         .run = {.env = {"TRACE_DIR=" + dir.file("trace")}, .before_exec = before_exec}});
  }

  // Checks the run ended with the fatal block naming `message` and the
  // driver's error line.
  void ExpectFailure(const ChildResult& r, const std::string& message) {
    EXPECT_EQ(1, r.exit_code()) << r.out;
    const std::string tail = "\n[\n\n" + message + "\n\n]" + kErrorLine;
    ASSERT_GE(r.out.size(), tail.size()) << r.out;
    EXPECT_EQ(tail, r.out.substr(r.out.size() - tail.size())) << r.out;
    size_t block = r.out.rfind("\n\nfatal error ");
    ASSERT_NE(std::string::npos, block) << r.out;
    // The block's first line ends with the program path as the last
    // checkpoint text.
    size_t eol = r.out.find('\n', block + 2);
    std::string head = r.out.substr(block + 2, eol - block - 2);
    EXPECT_NE(std::string::npos, head.find(", call_nr = ")) << head;
    EXPECT_EQ(", " + kExe, head.substr(head.size() - kExe.size() - 2)) << head;
  }

  ScratchDir dir_;
};

TEST_F(DriverTest, UsageTextForNoWordOrQuestionMark) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"?"},
      {"?x"},
      {"showComm.?"},
      {"traceMe.?"},
      {"testMe.?"},
      {"showComm.traceMe.testMe.?"},
      {"?", "further", "words"},
  };
  for (const auto& words : cases) {
    ChildResult r = Run(words);
    std::string shown = words.empty() ? "(none)" : words[0];
    EXPECT_EQ(1, r.exit_code()) << shown;
    EXPECT_EQ(kUsage, r.out) << shown;
  }
}

TEST_F(DriverTest, MissingDesignEndsWithNoSuchFile) {
  ExpectFailure(Run({"missing"}), "System: no such file: missing.jyn");
}

TEST_F(DriverTest, PrefixesAreRemovedInTheirOrder) {
  struct Case {
    const char* word;
    const char* path;
  } cases[] = {
      {"showComm.d", "d.jyn"},
      {"traceMe.d", "d.jyn"},
      {"testMe.d", "d.jyn"},
      {"showComm.traceMe.testMe.d", "d.jyn"},
      {"showComm.testMe.d", "d.jyn"},
      {"traceMe.showComm.d", "showComm.d.jyn"},  // each test sees the word once
      {"testMe.traceMe.d", "traceMe.d.jyn"},
      {"showcomm.d", "showcomm.d.jyn"},  // compared with letter case
      {"showComm", "showComm.jyn"},
      {"", ".jyn"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    ExpectFailure(Run({c.word}), std::string("System: no such file: ") + c.path);
  }
}

TEST_F(DriverTest, WordEndingInJynNamesTheDesignWithItsExtension) {
  WriteFile(dir_.file("d.jyn"), "\n");
  ASSERT_EQ(0, mkdir(dir_.file("sub").c_str(), 0700));
  WriteFile(dir_.file("sub/d.jyn"), "\n");
  for (const char* word : {"d", "d.jyn", "showComm.d.jyn", "testMe.d.jyn", "sub/d.jyn"}) {
    ChildResult r = Run({word});
    EXPECT_EQ(0, r.exit_code()) << word << "\n" << r.out;
    EXPECT_EQ(std::string::npos, r.out.find("fatal error")) << word;
  }
  struct Case {
    const char* word;
    const char* path;
  } missing[] = {
      {"x.jyn", "x.jyn"},
      {"x.JYN", "x.JYN.jyn"},  // compared with letter case, as the prefixes
      {"x.jyn.bak", "x.jyn.bak.jyn"},
      {".jyn", ".jyn.jyn"},  // the extension alone names no design
  };
  for (const Case& c : missing) {
    SCOPED_TRACE(c.word);
    ExpectFailure(Run({c.word}), std::string("System: no such file: ") + c.path);
  }
}

TEST_F(DriverTest, HelpAndVersionAnswerOnStandardOutputAndSucceed) {
  ChildResult help = Run({"--help"});
  EXPECT_EQ(0, help.exit_code());
  EXPECT_EQ(0u, help.out.find("Usage: tarvo [options]")) << help.out;
  EXPECT_EQ("", help.err);
  ChildResult version = Run({"--version"});
  EXPECT_EQ(0, version.exit_code());
  EXPECT_EQ(0u, version.out.find(std::string("tarvo ") + TARVO_VERSION)) << version.out;
  // Behind a prefix the word names a design like any other word.
  ChildResult r = Run({"showComm.--help"});
  EXPECT_EQ(1, r.exit_code());
  EXPECT_NE(std::string::npos, r.out.find("System: no such file: --help.jyn")) << r.out;
}

TEST_F(DriverTest, RefusedSignalInstallationEndsTheRunBeforeTheWordIsRead) {
  // An ignored disposition is inherited through exec: the program does not
  // find the default and stops before it looks at its argument.  The block
  // names the line of the signal that was refused.
  struct Case {
    int sig;
    const char* head;
  } cases[] = {
      {SIGABRT, "\n\nfatal error 81.main, call_nr = 2, "},
      {SIGFPE, "\n\nfatal error 82.main, call_nr = 2, "},
      {SIGILL, "\n\nfatal error 83.main, call_nr = 2, "},
      {SIGSEGV, "\n\nfatal error 84.main, call_nr = 2, "},
      {SIGTERM, "\n\nfatal error 85.main, call_nr = 2, "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sig);
    int sig = c.sig;
    ChildResult r = Run({"?"}, [sig] { signal(sig, SIG_IGN); });
    ExpectFailure(r, "faulty code");
    EXPECT_EQ(0u, r.out.find(c.head)) << r.out;
    EXPECT_EQ(std::string::npos, r.out.find("Syntax")) << r.out;
  }
  // With two refused, the first in install order is named.
  ChildResult r = Run({"?"}, [] {
    signal(SIGTERM, SIG_IGN);
    signal(SIGILL, SIG_IGN);
  });
  EXPECT_EQ(0u, r.out.find("\n\nfatal error 83.main, ")) << r.out;
}

// Whole runs of the sample design.
class SampleRunTest : public DriverTest {
 protected:
  void SetUp() override { CopySample(dir_); }
  static void CopySample(const ScratchDir& dir) {
    WriteFile(dir.file("shop.jyn"),
              tarvo_test::ReadFile(std::string(TARVO_SOURCE_DIR) + "/examples/shop.jyn"));
  }
};

TEST_F(SampleRunTest, CompleteRunExitsZeroWithoutExitLine) {
  ChildResult r = Run({"shop"});
  EXPECT_EQ(0, r.exit_code()) << tarvo_test::Tail(r.out);
  EXPECT_EQ(std::string::npos, r.out.find("\nexit ")) << r.out;
  EXPECT_EQ(std::string::npos, r.out.find("fatal error"));
}

TEST_F(SampleRunTest, ShowCommandsAndTraceMePrintTheExitLine) {
  for (const char* word : {"showComm.shop", "traceMe.shop"}) {
    ChildResult r = Run({word});
    EXPECT_EQ(0, r.exit_code()) << word;
    EXPECT_NE(std::string::npos, r.out.find("\nexit " + kExe + "\n")) << word;
  }
}

// The lock is taken on the code root itself, so a root that is missing is
// made (and shown) before the command that empties it; a root that is
// there already is not made again.
TEST_F(SampleRunTest, ShowCommandsShowsTheCodeRootMadeBeforeItIsEmptied) {
  const std::string rm = "system: rm -rf './xxfs/shop'/*";
  std::string missing;
  ChildResult fresh = Run({"showComm.shop"});
  EXPECT_EQ(0, fresh.exit_code()) << tarvo_test::Tail(fresh.out);
  EXPECT_NE(tarvo_test::FindInOrder(fresh.out, {"\nmkdir ./xxfs\n", "mkdir ./xxfs/shop\n", rm},
                                    &missing),
            std::string::npos)
      << missing;
  ChildResult again = Run({"showComm.shop"});
  EXPECT_EQ(0, again.exit_code()) << tarvo_test::Tail(again.out);
  const size_t emptied = again.out.find(rm);
  ASSERT_NE(emptied, std::string::npos);
  EXPECT_EQ(again.out.substr(0, emptied).find("\nmkdir ./xxfs"), std::string::npos);
}

// The output names the run's folder and the capture files' free numbers;
// everything else must be the same.
std::string Normalized(std::string out, const std::string& dir) {
  for (size_t at; (at = out.find(dir)) != std::string::npos;) out.replace(at, dir.size(), "<dir>");
  for (size_t at = 0; (at = out.find("xNUL_", at)) != std::string::npos;) {
    at += 5;
    size_t end = at;
    while (end < out.size() && isdigit((unsigned char)out[end])) ++end;
    out.replace(at, end - at, "<n>");
  }
  return out;
}

TEST_F(SampleRunTest, TestMeBehavesExactlyLikeThePlainWord) {
  ScratchDir other;
  CopySample(other);
  ChildResult plain = Run({"shop"});
  ChildResult test_me = RunIn(other, {"testMe.shop"});
  EXPECT_EQ(0, test_me.exit_code());
  EXPECT_EQ(plain.exit_code(), test_me.exit_code());
  EXPECT_TRUE(Normalized(plain.out, dir_.path().string()) ==
              Normalized(test_me.out, other.path().string()))
      << "outputs differ";
}

}  // namespace
