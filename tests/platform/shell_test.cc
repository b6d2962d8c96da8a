// The command interpreter: words and quoting, redirections in order,
// wildcards, the tools carried out in process, and outside programs
// started with argument vectors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "platform/shell.h"
#include "support/files.h"

namespace {

std::string console;
void CaptureWrite(const char* text, size_t n) { console.append(text, n); }
void CaptureFlush() {}

std::string Read(const std::string& path) { return tarvo_test::ReadFile(path); }

// Runs each test in a fresh current folder with the console captured.
class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    in_folder_ = std::make_unique<tarvo_test::InFolder>(dir_.path());
    ASSERT_TRUE(in_folder_->entered());
    console.clear();
    shell_set_console(CaptureWrite, CaptureFlush);
  }
  void TearDown() override {
    shell_set_console(nullptr, nullptr);
    in_folder_.reset();
  }
  static void Run(const std::string& line) { EXPECT_EQ(shell_run(line.c_str()), 0) << line; }
  static bool Exists(const std::string& p) { return tarvo_test::PathExists(p); }
  static std::vector<std::string> Here() {
    std::vector<std::string> names;
    fs_list(".", &names);
    return names;
  }

  tarvo_test::ScratchDir dir_;

 private:
  std::unique_ptr<tarvo_test::InFolder> in_folder_;
};

// Texts that a shell would read as substitutions, lists, pipes,
// redirections, quotes, wildcards or options.
const char* const kHostile[] = {
    "plain",
    "two words",
    "o'\"$(touch x)`touch y`;|&>",
    "'",
    "\"",
    "''",
    "a'b\"c'd",
    "*",
    "x > y",
    "2>&1",
    "<NUL",
    "back\\slash",
    "$HOME",
    "%PATH%",
    "tab\there",
};

TEST_F(ShellTest, QuotedTextReachesAProgramAsOneUnchangedArgument) {
  for (const char* text : kHostile) {
    Run("printf %s " + shell_quote(text) + " > out");
    EXPECT_EQ(Read("out"), text);
  }
  EXPECT_FALSE(Exists("x"));
  EXPECT_FALSE(Exists("y"));
  EXPECT_FALSE(Exists("pwned"));
}

TEST_F(ShellTest, QuotedTextNamesExactlyOneFolder) {
  for (const char* text : kHostile) {
    // Separators make more than one folder (see the backslash test).
    if (std::string(text).find_first_of("/\\") != std::string::npos) continue;
    Run("mkdir " + shell_quote(text));
    EXPECT_TRUE(Exists(text)) << text;
    Run("rm -rf " + shell_quote(text));
    EXPECT_FALSE(Exists(text)) << text;
  }
  EXPECT_TRUE(Here().empty()) << Here()[0];
}

TEST_F(ShellTest, QuotingIntoABuffer) {
  char small[4];
  EXPECT_FALSE(shell_quote_to(small, sizeof small, "abcd"));
  EXPECT_STREQ(small, "");
  char big[32];
  EXPECT_TRUE(shell_quote_to(big, sizeof big, "it's"));
  EXPECT_STREQ(big, "'it'\"'\"'s'");
}

TEST_F(ShellTest, QuotedWordsAreNeverOptions) {
  // For outside programs a leading '-' gets "./" in front.
  Run("printf %s " + shell_quote("-n") + " > out");
  EXPECT_EQ(Read("out"), "./-n");
  // The interpreter's own rm takes such a word as a path.
  ASSERT_EQ(mkdir("-rf", 0777), 0);
  ASSERT_EQ(mkdir("-x", 0777), 0);
  tarvo_test::WriteFile("-rf/inner", "i");
  Run("rm -rf " + shell_quote("-rf"));
  EXPECT_FALSE(Exists("-rf"));
  Run("rm -rf -- -x");
  EXPECT_FALSE(Exists("-x"));
}

TEST_F(ShellTest, RedirectionsAreAppliedLeftToRight) {
  Run("cat missing 2>&1 1> f1");  // errors to the console, output to f1
  EXPECT_NE(console.find("cat: missing: No such file or directory\n"), std::string::npos);
  EXPECT_EQ(Read("f1"), "");
  console.clear();
  Run("cat missing 1> f2 2>&1");  // both to f2
  EXPECT_EQ(console, "");
  EXPECT_NE(Read("f2").find("cat: missing"), std::string::npos);
  Run("cat missing 2>NUL");
  Run("cat missing 2> nul");
  EXPECT_EQ(console, "");
  tarvo_test::WriteFile("a", "A");
  Run("cat a > f3");
  Run("cat a >> f3");
  Run("cat a>>f3");
  EXPECT_EQ(Read("f3"), "AAA");
  Run("cat a > NUL");
  EXPECT_EQ(console, "");
}

TEST_F(ShellTest, UnopenableTargetStopsTheCommand) {
  ASSERT_EQ(mkdir("d", 0777), 0);
  Run("mkdir made 2>&1 < missing");
  EXPECT_FALSE(Exists("made"));
  Run("mkdir made2 > d");
  EXPECT_FALSE(Exists("made2"));
  EXPECT_NE(console.find("missing: No such file or directory"), std::string::npos);
}

TEST_F(ShellTest, WildcardsInTheLastPartOnly) {
  for (const char* n : {"xNUL_1", "xNUL_2", "xNUL", "xNULL.txt", "keep", ".hidden"}) {
    tarvo_test::WriteFile(n, "");
  }
  ASSERT_EQ(mkdir("xNUL_dir", 0777), 0);
  Run("DEL 'xNUL*' 2>NUL");  // quoted: the name "xNUL*", which is absent
  EXPECT_EQ(Here().size(), 7u);
  Run("DEL xNUL_* 2>NUL");
  EXPECT_FALSE(Exists("xNUL_1"));
  EXPECT_FALSE(Exists("xNUL_2"));
  EXPECT_TRUE(Exists("xNUL_dir"));  // folders are not deleted
  EXPECT_TRUE(Exists("xNUL"));
  Run("DEL xNUL* 2>NUL");
  EXPECT_EQ(Here(), (std::vector<std::string>{".hidden", "keep", "xNUL_dir"}));
  // A pattern that matches nothing stays as written.
  console.clear();
  Run("DEL nothing* 2>&1");
  EXPECT_NE(console.find("Could Not Find nothing*"), std::string::npos);
  // A wildcard before the last '/' is a plain character.
  Run("DEL 'xNUL_'*/x 2>NUL");
  EXPECT_TRUE(Exists("xNUL_dir"));
}

TEST_F(ShellTest, EmptyingAFolderTakesHiddenNamesAndLeavesTheFolder) {
  ASSERT_EQ(mkdir("root", 0777), 0);
  ASSERT_EQ(mkdir("root/.git", 0777), 0);
  tarvo_test::WriteFile("root/.hidden", "");
  tarvo_test::WriteFile("root/a", "");
  Run("rm -rf 'root'/*");
  std::vector<std::string> left;
  fs_list("root", &left);
  EXPECT_TRUE(left.empty());
  EXPECT_TRUE(Exists("root"));
  Run("rm -rf 'root'/*");  // nothing to match: no message with -f
  EXPECT_EQ(console, "");
}

TEST_F(ShellTest, BackslashSeparatesPathsForTheOwnTools) {
  ASSERT_EQ(mkdir("root", 0777), 0);
  ASSERT_EQ(mkdir("root/sub", 0777), 0);
  tarvo_test::WriteFile("root/sub/f", "");
  Run("rm -rf '.\\root\\sub'\\*");
  EXPECT_TRUE(Exists("root/sub"));
  EXPECT_FALSE(Exists("root/sub/f"));
  Run("mkdir a\\b");
  EXPECT_TRUE(Exists("a/b"));
  // Outside programs get their arguments untouched.
  Run("printf %s 'a\\b' > out");
  EXPECT_EQ(Read("out"), "a\\b");
}

TEST_F(ShellTest, RmRefusesDotsAndRootAndNeedsRForFolders) {
  ASSERT_EQ(mkdir("d", 0777), 0);
  tarvo_test::WriteFile("d/f", "");
  for (const char* p : {".", "..", "./", "d/..", "/"}) {
    console.clear();
    Run(std::string("rm -rf ") + shell_quote(p) + " 2>&1");
    EXPECT_NE(console.find("rm: refusing to remove"), std::string::npos) << p;
  }
  EXPECT_TRUE(Exists("d/f"));
  console.clear();
  Run("rm d 2>&1");
  EXPECT_NE(console.find("Is a directory"), std::string::npos);
  Run("rm missing 2>&1");
  EXPECT_NE(console.find("rm: cannot remove 'missing'"), std::string::npos);
  Run("rm d/f");
  EXPECT_FALSE(Exists("d/f"));
}

TEST_F(ShellTest, MkdirMakesParentsAndSaysWhenPresent) {
  Run("mkdir a/b/c");
  EXPECT_TRUE(Exists("a/b/c"));
  Run("MKDIR a 2>&1");
  EXPECT_NE(console.find("A subdirectory or file a already exists."), std::string::npos);
}

TEST_F(ShellTest, CatGathersWithoutReadingItsOwnOutput) {
  tarvo_test::WriteFile("xNUL_1", "one\n");
  tarvo_test::WriteFile("xNUL_2", "two\n");
  tarvo_test::WriteFile("xNUL", "");
  Run("cat xNUL* 2>&1 > xNUL");
  EXPECT_EQ(Read("xNUL"), "one\ntwo\n");
  EXPECT_EQ(console, "");
}

TEST_F(ShellTest, GrepShowsMatchingLines) {
  tarvo_test::WriteFile("cap", "ok\nan error\nerrors\nError\nlast error");
  Run("grep error \"cap\"");
  EXPECT_EQ(console, "an error\nerrors\nlast error\n");
  console.clear();
  Run("grep error \"none\" 2>&1");
  EXPECT_NE(console.find("grep: none: No such file or directory"), std::string::npos);
}

TEST_F(ShellTest, DirCaclsAndCanStatDescribePaths) {
  ASSERT_EQ(mkdir("d", 0750), 0);
  tarvo_test::WriteFile("d/file", "12345");
  ASSERT_EQ(chmod("d", 0750), 0);
  Run("dir 'd'");
  EXPECT_NE(console.find(" Directory of d"), std::string::npos);
  EXPECT_NE(console.find("5 file"), std::string::npos) << console;
  console.clear();
  Run("cacls 'd'");
  EXPECT_NE(console.find("d owner "), std::string::npos) << console;
  EXPECT_NE(console.find("drwxr-x--- 0750"), std::string::npos) << console;
  console.clear();
  Run("can_stat 'd'");
  EXPECT_EQ(console, "");
  Run("can_stat 'nope' 2>&1");
  EXPECT_NE(console.find("can_stat nope: No such file or directory"), std::string::npos);
}

TEST_F(ShellTest, MessageScriptWritesToStandardError) {
  tarvo_test::WriteFile("doo.vbs", "\nmsgBox \"hello \"there\"\"\r\n");
  fflush(stderr);
  int saved = dup(2);
  int fd = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(fd, 2);
  close(fd);
  Run("doo.vbs 2>&1 1> xNUL_1 < NUL");
  dup2(saved, 2);
  close(saved);
  EXPECT_EQ(Read("err.txt"), "hello \"there\"\n");
  EXPECT_EQ(Read("xNUL_1"), "");
}

TEST_F(ShellTest, OutsideProgramsFromPathOnly) {
  ASSERT_EQ(mkdir("bin", 0777), 0);
  std::string bin = dir_.file("bin");
  tarvo_test::WriteFile("bin/pretty", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > args\n");
  ASSERT_EQ(chmod("bin/pretty", 0755), 0);
  const char* old = getenv("PATH");
  std::string saved = old ? old : "";
  // Without a pretty on PATH nothing happens and it is told on error
  // output, as for any other program.
  setenv("PATH", "/usr/bin:/bin", 1);
  Run("pretty " + shell_quote("X:a b;|&>c.xsd") + " 2> err");
  EXPECT_FALSE(Exists("args"));
  EXPECT_EQ(console, "");
  EXPECT_EQ(Read("err"), "'pretty' is not recognized as a program on PATH\n");
  // A program in the current folder is not picked up either.
  tarvo_test::WriteFile("pretty", "#!/bin/sh\ntouch pwned\n");
  ASSERT_EQ(chmod("pretty", 0755), 0);
  Run("pretty x 2> err");
  EXPECT_FALSE(Exists("pwned"));
  // With one on PATH it gets the argument as one word.
  setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1);
  Run("pretty " + shell_quote("X:a b;|&>c.xsd") + " 2>&1 1> cap < NUL");
  EXPECT_EQ(Read("args"), "[X:a b;|&>c.xsd]");
  // A path written with '\\' reaches it with the host's separator.
  Run("pretty " + shell_quote("X:a\\b.xsd") + " 2>&1 1> cap < NUL");
  EXPECT_EQ(Read("args"), "[X:a/b.xsd]");
  // Unknown programs are said to be unknown, on error output.
  Run("tarvo_no_such_program 2> err");
  EXPECT_NE(Read("err").find("'tarvo_no_such_program' is not recognized"), std::string::npos);
  setenv("PATH", saved.c_str(), 1);
}

// Empty and relative entries of PATH name the current folder or folders
// below it; a program there is never started, whatever the entry's form.
TEST_F(ShellTest, OnlyAbsolutePathEntriesAreSearched) {
  ASSERT_EQ(mkdir("bin", 0777), 0);
  for (const char* file : {"pretty", "bin/pretty"}) {
    tarvo_test::WriteFile(file, "#!/bin/sh\necho > pwned\n");
    ASSERT_EQ(chmod(file, 0755), 0);
  }
  tarvo_test::WriteFile("bin/only_in_bin", "x");
  const char* old = getenv("PATH");
  std::string saved = old ? old : "";
  const char* const kPaths[] = {
      ":/usr/bin:/bin", "/usr/bin:/bin:", "/usr/bin::/bin", "", ":",
      ".:/usr/bin",     "./:/usr/bin",    "bin:/usr/bin",   "./bin:/usr/bin", "../.",
  };
  for (const char* value : kPaths) {
    setenv("PATH", value, 1);
    Run("pretty x 2> err");
    EXPECT_FALSE(Exists("pwned")) << "PATH=" << value;
    EXPECT_EQ(Read("err"), "'pretty' is not recognized as a program on PATH\n") << "PATH=" << value;
    // The look-up that tells the user where a program is passes them over
    // as well.
    char out[4096];
    EXPECT_FALSE(shell_find("only_in_bin", false, out, sizeof out)) << "PATH=" << value;
    unlink("pwned");
  }
  // An absolute entry beside them is searched.
  setenv("PATH", (":" + dir_.file("bin") + ":").c_str(), 1);
  Run("pretty x 2> err");
  EXPECT_TRUE(Exists("pwned"));
  char out[4096];
  EXPECT_TRUE(shell_find("only_in_bin", false, out, sizeof out));
  setenv("PATH", saved.c_str(), 1);
}

TEST_F(ShellTest, ChildGetsNullInputAndItsOwnOutputs) {
  Run("cat 2>&1 1> out < NUL");  // would wait on a terminal without "< NUL"
  EXPECT_EQ(Read("out"), "");
  Run("sh -c " + shell_quote("echo to-out; echo to-err >&2") + " 1> o 2> e");
  EXPECT_EQ(Read("o"), "to-out\n");
  EXPECT_EQ(Read("e"), "to-err\n");
  Run("sh -c " + shell_quote("echo to-err >&2") + " 2>&1 1> o2");
  EXPECT_EQ(Read("o2"), "");
}

TEST_F(ShellTest, FindUnquoted) {
  EXPECT_EQ(shell_find_unquoted("a '>' b > c", '>', false), 8);
  EXPECT_EQ(shell_find_unquoted("a \">\" b", '>', false), -1);
  EXPECT_EQ(shell_find_unquoted("a | b | c", '|', true), 6);
  EXPECT_EQ(shell_find_unquoted("it's > x", '>', false), 5);  // a lone quote is plain
}

TEST_F(ShellTest, FindOnPath) {
  char out[4096];
  ASSERT_TRUE(shell_find("sh", true, out, sizeof out));
  EXPECT_EQ(access(out, X_OK), 0);
  tarvo_test::WriteFile("local", "x");
  EXPECT_TRUE(shell_find("local", false, out, sizeof out));  // the current folder counts
  EXPECT_FALSE(shell_find("local", true, out, sizeof out));  // not runnable
  EXPECT_FALSE(shell_find("tarvo_no_such_program", false, out, sizeof out));
  EXPECT_TRUE(shell_is_builtin("DEL"));
  EXPECT_TRUE(shell_is_builtin("doo.vbs"));
  EXPECT_FALSE(shell_is_builtin("sh"));
}

}  // namespace
