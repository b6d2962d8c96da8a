// The command runner: echo lines, capture files, redirections, the search-
// path check and the "error" scan; hostile folder names; links inside a
// folder being emptied; the message box; the gathering at exit.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "safe_fixture.h"

namespace {

// Names in the current folder that begin with "xNUL".
std::vector<std::string> CaptureFiles() {
  std::vector<std::string> names, found;
  fs_list(".", &names);
  for (const std::string& n : names) {
    if (n.compare(0, 4, "xNUL") == 0) found.push_back(n);
  }
  return found;
}

// The line the runner handed to the interpreter, from its dump.
std::string RunLine(const std::string& out) {
  std::smatch m;
  std::regex re("\ncm\\+11-11 = \\[([^\\]]*)\\]");
  return std::regex_search(out, m, re) ? m[1].str() : "<none>";
}

// Standard error of the process, caught in a file while alive.
class StderrCatcher {
 public:
  explicit StderrCatcher(const std::string& path) : path_(path) {
    fflush(stderr);
    saved_ = dup(2);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 2);
    close(fd);
  }
  ~StderrCatcher() { Restore(); }
  void Restore() {
    if (saved_ < 0) return;
    fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    saved_ = -1;
  }

 private:
  std::string path_;
  int saved_ = -1;
};

}  // namespace

class CommandsTest : public SafeUtTest {};

TEST_F(CommandsTest, CommandWithoutRedirectionGetsCaptureAndNullInput) {
  safe_ut.ok_mkdir("root/sub");
  safe_ut.ok_system("rm -rf 'root'/*");
  std::string out = Take();
  EXPECT_NE(out.find("\nsystem: rm -rf 'root'/*\n"), std::string::npos) << out;
  std::string line = RunLine(out);
  EXPECT_TRUE(std::regex_match(line, std::regex("rm -rf 'root'/\\* 2>&1 1> xNUL_[0-9]+ < NUL")))
      << line;
  EXPECT_EQ(safe_ut.ok_is_a("root"), 'd');
  EXPECT_EQ(safe_ut.ok_is_a("root/sub"), 'n');
  // The capture file the line names is the one left in the folder.
  std::vector<std::string> captures = CaptureFiles();
  ASSERT_EQ(captures.size(), 1u);
  EXPECT_NE(line.find(captures[0]), std::string::npos);
}

TEST_F(CommandsTest, CommandWithItsOwnRedirectionGetsErrorCaptureOnly) {
  safe_ut.ok_system("mkdir made > NUL");
  std::string line = RunLine(Take());
  EXPECT_TRUE(std::regex_match(line, std::regex("mkdir made > NUL 2> xNUL_[0-9]+"))) << line;
  EXPECT_EQ(safe_ut.ok_is_a("made"), 'd');
}

TEST_F(CommandsTest, LeadingMinusIsDroppedBeforeRunning) {
  safe_ut.ok_mkdir("t/inner");
  safe_ut.ok_system("-rm -rf 't'/* 2>&1 > NUL");
  std::string out = Take();
  EXPECT_NE(out.find("\nsystem: -rm -rf 't'/* 2>&1 > NUL\n"), std::string::npos);
  EXPECT_TRUE(std::regex_match(RunLine(out), std::regex("rm -rf 't'/\\* 2>&1 > NUL 2> xNUL_[0-9]+")))
      << RunLine(out);
  EXPECT_FALSE(Exists("t/inner"));
}

TEST_F(CommandsTest, DirRunsUnchangedWithoutCaptureButOwnOldCapturesGo) {
  // Files of the capture files' shape that this run did not make (a
  // user's, a neighbouring run's) are never deleted.
  Write("xNUL_old", "old");
  Write("xNULother", "old");
  safe_ut.ok_system("mkdir made");
  std::vector<std::string> before = CaptureFiles();
  ASSERT_EQ(before.size(), 3u);
  Take();
  safe_ut.ok_mkdir("listed");
  Write("listed/entry.txt", "e");
  safe_ut.ok_system("dir 'listed'");
  std::string out = Take();
  EXPECT_NE(out.find("\nsystem: dir 'listed'\n"), std::string::npos);
  EXPECT_EQ(RunLine(out), "<none>");
  EXPECT_NE(out.find("entry.txt"), std::string::npos) << out;  // on the console
  EXPECT_EQ(CaptureFiles(), (std::vector<std::string>{"xNUL_old", "xNULother"}));
  EXPECT_EQ(Read("xNUL_old"), "old");
}

TEST_F(CommandsTest, EachCommandRemovesThePreviousCaptureFile) {
  safe_ut.ok_system("mkdir a");
  std::vector<std::string> first = CaptureFiles();
  safe_ut.ok_system("mkdir b");
  std::vector<std::string> second = CaptureFiles();
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_NE(first[0], second[0]);
  EXPECT_TRUE(std::regex_match(second[0], std::regex("xNUL_[0-9]+")));
}

TEST_F(CommandsTest, ErrorLinesOfTheCapturedOutputAreShown) {
  Write("report.txt", "fine\nan error here\nalso fine\nerror again\n");
  safe_ut.ok_system("cat report.txt");
  std::string out = Take();
  size_t dump = out.find("\ncm+11-11 = [");
  ASSERT_NE(dump, std::string::npos);
  std::string after = out.substr(dump);
  EXPECT_NE(after.find("an error here\nerror again\n"), std::string::npos) << after;
  EXPECT_EQ(after.find("fine"), std::string::npos);
}

TEST_F(CommandsTest, SearchPathCheck) {
  // The pretty-printer is an outside program like any other: its absence
  // is told the same way.
  const char* old_path = getenv("PATH");
  std::string saved_path = old_path ? old_path : "";
  setenv("PATH", "/usr/bin:/bin", 1);
  std::string out;
  for (const char* program : {"tarvo_no_such_program", "pretty"}) {
    safe_ut.ok_system((std::string(program) + " arg").c_str());
    out = Take();
    EXPECT_NE(out.find("\nexe/bat/cmd " + std::string(program) +
                       " not found on PATH = /usr/bin:/bin\n"),
              std::string::npos)
        << out;
    // It is run all the same: the interpreter says it does not know it.
    EXPECT_NE(out.find("'" + std::string(program) + "' is not recognized"), std::string::npos)
        << out;
  }
  setenv("PATH", saved_path.c_str(), 1);

  safe_ut.ok_system("mkdir x");
  EXPECT_EQ(Take().find("not found on PATH"), std::string::npos);

  show_commands_flag = 1;
  safe_ut.ok_system("true");
  out = Take();
  EXPECT_TRUE(std::regex_search(out, std::regex("\nexe/bat/cmd true = [^\n]*/true\n"))) << out;
  EXPECT_NE(out.find("\n( char * ) getcwd( 0, 400 ) = ["), std::string::npos);
  EXPECT_NE(out.find("\nsystem: true 2>&1 1> xNUL_"), std::string::npos) << out;
}

TEST_F(CommandsTest, RefusedCommands) {
  EXPECT_THROW(safe_ut.ok_system(nullptr), char*);
  EXPECT_THROW(safe_ut.ok_system("cannot run"), char*);
  EXPECT_NE(Take().find("\ncomm = [cannot run]"), std::string::npos);
  EXPECT_THROW(safe_ut.ok_system(""), char*);
}

TEST_F(CommandsTest, QuestionMarkKeepsTheCapturedOutput) {
  Write("data.txt", "kept text\n");
  safe_ut.ok_system("?cat data.txt");
  EXPECT_STREQ(safe_ut.captured_text(), "kept text\n");
}

TEST_F(CommandsTest, ChildProgramsGetTheirArgumentsAsWritten) {
  // A program from PATH, with outside text that a shell would read.
  std::string hostile = "a b'\"$(touch pwned)`touch pwned2`;|&>c";
  std::string line = "printf %s " + safe_uts::ok_quote(hostile.c_str());
  safe_ut.ok_system(line.c_str());
  std::vector<std::string> captures = CaptureFiles();
  ASSERT_EQ(captures.size(), 1u);
  EXPECT_EQ(Read(captures[0]), hostile);
  EXPECT_FALSE(Exists("pwned"));
  EXPECT_FALSE(Exists("pwned2"));
}

TEST_F(CommandsTest, OnPath) {
  std::string sh = safe_ut.ok_on_path("sh", 0, 0);
  EXPECT_EQ(sh.substr(sh.size() - 3), "/sh");
  EXPECT_STREQ(safe_ut.ok_on_path("tarvo_no_such_program", 0, 0), "");
  EXPECT_NE(Take().find("\nError: Not on PATH: tarvo_no_such_program\n"), std::string::npos);
  Write("local_tool", "0123456789");
  EXPECT_NE(std::string(safe_ut.ok_on_path("local_tool", 0, 10)).find("/local_tool"),
            std::string::npos);
  EXPECT_THROW(safe_ut.ok_on_path("local_tool", 0, 11), char*);
  EXPECT_NE(Take().find("zError: wrong version: "), std::string::npos);
  EXPECT_THROW(safe_ut.ok_on_path(nullptr, 0, 0), char*);
  tarvo_test::ChildResult r = tarvo_test::RunInChild([] {
    con_set_capture(nullptr);
    safe_ut.ok_on_path("tarvo_no_such_program", 1, 0);
  });
  EXPECT_EQ(r.exit_code(), 1);
}

TEST_F(CommandsTest, MessageBoxShowsTheFirstLineOnStandardError) {
  {
    StderrCatcher catcher(dir_.file("stderr.txt"));
    safe_ut.ok_msg_box("  \t hello box\nsecond line");
    safe_ut.ok_msg_box("");
    safe_ut.ok_msg_box(nullptr);
  }
  EXPECT_EQ(Read("stderr.txt"), "hello box\n");
  EXPECT_FALSE(Exists("doo.vbs"));
  EXPECT_NE(Take().find("\nsystem: doo.vbs\n"), std::string::npos);
}

TEST_F(CommandsTest, DoneShowsTheCodeAndExits) {
  tarvo_test::ChildResult r = tarvo_test::RunInChild([] {
    con_set_capture(nullptr);
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 2);
    safe_ut.ok_done(7);
  });
  EXPECT_EQ(r.exit_code(), 7) << r.out << " signal " << r.term_signal();
  EXPECT_NE(r.out.find("\nsystem: doo.vbs\n"), std::string::npos);
  EXPECT_FALSE(Exists("doo.vbs"));
}

// ---------------------------------------------------------------- gathering

TEST_F(CommandsTest, RunWithoutCapturedOutputLeavesNoCaptureFiles) {
  tarvo_test::ChildResult r = tarvo_test::RunInChild([] {
    con_set_capture(nullptr);
    safe_ut.ok_system("mkdir quiet");
    safe_ut.ok_system("mkdir quiet2");
    exit(0);  // the exit handlers gather
  });
  EXPECT_EQ(r.exit_code(), 0) << r.out << " signal " << r.term_signal();
  EXPECT_TRUE(CaptureFiles().empty());
  EXPECT_EQ(r.out.find("\nxNUL = "), std::string::npos);
  EXPECT_TRUE(Exists("quiet2"));
}

TEST_F(CommandsTest, CapturedOutputIsGatheredIntoXnul) {
  Write("words.txt", "captured words\n");
  tarvo_test::ChildResult r = tarvo_test::RunInChild([] {
    con_set_capture(nullptr);
    safe_ut.ok_system("cat words.txt");
    exit(0);
  });
  EXPECT_EQ(r.exit_code(), 0);
  std::vector<std::string> left = CaptureFiles();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0], "xNUL");
  EXPECT_EQ(Read("xNUL"), "captured words\n");
  EXPECT_NE(r.out.find("\nxNUL = 15\n\n"), std::string::npos) << r.out;
}

// An "xNUL" that is there already (the user's, or a neighbouring run's)
// is never opened: the captured output stays in the run's own capture file
// and the line names that file.  Capture files of other runs stay too.
TEST_F(CommandsTest, GatheringNeverClobbersAnExistingXnul) {
  Write("words.txt", "captured words\n");
  for (bool link : {false, true}) {
    SCOPED_TRACE(link ? "link" : "file");
    for (const std::string& n : CaptureFiles()) fs_unlink(n.c_str());
    Write("target", "target\n");
    if (link) {
      ASSERT_EQ(symlink("target", "xNUL"), 0);
    } else {
      Write("xNUL", "mine\n");
    }
    Write("xNUL_1", "another run's\n");
    tarvo_test::ChildResult r = tarvo_test::RunInChild([] {
      con_set_capture(nullptr);
      safe_ut.ok_system("cat words.txt");
      exit(0);
    });
    EXPECT_EQ(r.exit_code(), 0) << r.out;
    EXPECT_EQ(Read("xNUL"), link ? "target\n" : "mine\n");
    EXPECT_EQ(Read("target"), "target\n");
    EXPECT_EQ(Read("xNUL_1"), "another run's\n");
    std::vector<std::string> left = CaptureFiles();
    ASSERT_EQ(left.size(), 3u);
    std::string kept = left[2];  // "xNUL", "xNUL_1", then the run's own
    EXPECT_EQ(Read(kept), "captured words\n");
    EXPECT_NE(r.out.find("/" + kept + " = 15\n\n"), std::string::npos) << r.out;
  }
}

TEST_F(CommandsTest, ScratchBaseIsRemovedAtExitOnlyWhenTheRunMadeIt) {
  // The child takes a trace folder of its own, so that nothing of tests
  // running beside this one is near.
  const std::string trace = dir_.file("trace");
  for (bool planted : {false, true}) {
    SCOPED_TRACE(planted ? "planted" : "made by the run");
    tarvo_test::ChildResult r = tarvo_test::RunInChild([trace, planted] {
      con_set_capture(nullptr);
      setenv("TRACE_DIR", trace.c_str(), 1);
      exut.setup_traces("app");
      std::string base = exut.scratch_base();
      if (base.compare(0, trace.size() + 5, trace + "/app_") != 0) exit(3);
      // A folder of that name that was there first is not the run's own.
      if (planted) {
        mkdir(base.c_str(), 0777);
        tarvo_test::WriteFile(base + "/keep", "k");
      }
      safe_ut.ok_mkdir((base + "/inner").c_str());
      tarvo_test::WriteFile(trace + "/base", base);
      exit(0);
    });
    EXPECT_EQ(r.exit_code(), 0) << r.out;
    std::string base = Read(trace + "/base");
    ASSERT_FALSE(base.empty());
    EXPECT_EQ(Exists(base), planted);
    if (planted) {
      EXPECT_EQ(Read(base + "/keep"), "k");
    }
  }
}

// ---------------------------------------------------------------- safe form

// Output roots whose names a shell would take for commands, quoting,
// redirections, lists or options.  Emptying them the way the generator
// does and writing into them must touch nothing else and run nothing.
TEST_F(CommandsTest, HostileRootsAreEmptiedAndWrittenAndNothingElseRuns) {
  const std::string hostile[] = {
      std::string("./o'\"$(touch x)`touch y`;|&>"),
      std::string("-o'\"$(touch x)`touch y`;|&>z"),
      std::string("-rf"),
      std::string("./a b;touch y|touch x&touch x>x"),
  };
  safe_ut.ok_mkdir("outside");
  Write("outside/keep", "k");
  for (const std::string& root : hostile) {
    SCOPED_TRACE(root);
    safe_ut.ok_mkdir((root + "/csharp/deep").c_str());
    Write(root + "/csharp/deep/old.cs", "old");
    Write(root + "/.hidden", "h");
    Write(root + "/top.cs", "t");
    std::string command = "rm -rf " + safe_uts::ok_quote(root.c_str()) + "/*";
    safe_ut.ok_system(command.c_str());
    EXPECT_EQ(safe_ut.ok_is_a(root.c_str()), 'd');
    std::vector<std::string> left;
    fs_list(root.c_str(), &left);
    EXPECT_TRUE(left.empty()) << left.size() << " entries left, first " << left[0];

    safe_ut.ok_new_dir((root + "/csharp").c_str());
    std::string file = root + "/csharp/shop.cs";
    FILE* f = safe_ut.ok_create_path(file.data());
    safe_ut.ok_fwrite(f, "namespace shop\n", 15);
    safe_ut.ok_fclose(f, __FILE__, __LINE__);
    EXPECT_EQ(Read(root + "/csharp/shop.cs"), "namespace shop\n");

    safe_ut.ok_remove(root.c_str());
    EXPECT_FALSE(Exists(root));
  }
  EXPECT_FALSE(Exists("x"));
  EXPECT_FALSE(Exists("y"));
  EXPECT_FALSE(Exists("z"));
  EXPECT_FALSE(Exists("outside/x"));
  EXPECT_EQ(Read("outside/keep"), "k");
  std::vector<std::string> names;
  fs_list(".", &names);
  for (const std::string& n : names) {
    EXPECT_TRUE(n == "outside" || n.compare(0, 5, "xNUL_") == 0) << "unexpected entry " << n;
  }
}

TEST_F(CommandsTest, EmptyingARootNeverFollowsLinksOutOfIt) {
  safe_ut.ok_mkdir("outside/folder");
  Write("outside/folder/precious", "p");
  Write("outside/file", "f");
  safe_ut.ok_mkdir("root/sub");
  ASSERT_EQ(symlink("../outside/folder", "root/link_to_folder"), 0);
  ASSERT_EQ(symlink("../../outside/file", "root/sub/link_to_file"), 0);
  ASSERT_EQ(symlink(dir_.path().c_str(), "root/link_to_everything"), 0);
  safe_ut.ok_system("rm -rf 'root'/*");
  std::vector<std::string> left;
  fs_list("root", &left);
  EXPECT_TRUE(left.empty());
  EXPECT_EQ(Read("outside/folder/precious"), "p");
  EXPECT_EQ(Read("outside/file"), "f");

  // The same when the whole folder goes.
  safe_ut.ok_mkdir("root2");
  ASSERT_EQ(symlink("../outside", "root2/out"), 0);
  safe_ut.ok_remove("root2");
  EXPECT_FALSE(Exists("root2"));
  EXPECT_EQ(Read("outside/folder/precious"), "p");
}
