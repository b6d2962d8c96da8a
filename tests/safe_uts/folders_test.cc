// Folders: making, removing, renewing and numbering.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "safe_fixture.h"

using FoldersTest = SafeUtTest;

// The path mixes a backslash and a slash. With show_commands_flag set, the utility prints one
// "mkdir" line for each level it makes. The test checks that all three lines are there, outermost
// first, and that the innermost level ends up as a folder.
TEST_F(FoldersTest, MkdirMakesEveryMissingLevel) {
  show_commands_flag = 1;
  safe_ut.ok_mkdir("one\\two/three");
  std::string out = Take();
  size_t a = out.find("\nmkdir one"), b = out.find("\nmkdir one/two"),
         c = out.find("\nmkdir one/two/three");
  ASSERT_NE(a, std::string::npos) << out;
  ASSERT_NE(b, std::string::npos);
  ASSERT_NE(c, std::string::npos);
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  EXPECT_EQ(safe_ut.ok_is_a("one/two/three"), 'd');
  // An absolute path works the same way.
  safe_ut.ok_mkdir(dir_.file("abs/x").c_str());
  EXPECT_EQ(safe_ut.ok_is_a("abs/x"), 'd');
}

TEST_F(FoldersTest, MkdirOfExistingFolderLeavesNoProbeBehind) {
  ASSERT_EQ(mkdir("have", 0777), 0);
  Write("have/keep", "k");
  // Making a folder that already exists must leave errno at 0. It must not leave the "_" probe
  // behind, and it must not touch what the folder already holds.
  safe_ut.ok_mkdir("have");
  EXPECT_EQ(errno, 0);
  EXPECT_FALSE(Exists("have/_"));
  EXPECT_EQ(Read("have/keep"), "k");
}

TEST_F(FoldersTest, MkdirRefusesBadPaths) {
  // An empty path returns quietly, while a null path raises.
  safe_ut.ok_mkdir("");  // nothing at all
  EXPECT_THROW(safe_ut.ok_mkdir(nullptr), char*);
  EXPECT_THROW(safe_ut.ok_mkdir("ab:/x"), char*);  // ':' before '/' not second
  // The refusal dumps the path under the label "pf", and nothing named "ab:" is made.
  EXPECT_NE(Take().find("\npf = [ab:/x]"), std::string::npos);
  EXPECT_FALSE(Exists("ab:"));
  EXPECT_THROW(safe_ut.ok_mkdir("--x"), char*);
  // A path that starts with "--" is refused with a dump under the label "pa".
  EXPECT_NE(Take().find("\npa = [--x]"), std::string::npos);
  // A file in the way of a level.
  Write("plain", "p");
  // A plain file where a level should be makes the whole call raise.
  EXPECT_THROW(safe_ut.ok_mkdir("plain/sub"), char*);
}

TEST_F(FoldersTest, RemoveMissingFileAndTree) {
  // Removing a path that does not exist is not an error and leaves errno at 0.
  safe_ut.ok_remove("nothing/here");
  EXPECT_EQ(errno, 0);
  Write("f", "x");
  safe_ut.ok_remove("f");
  EXPECT_FALSE(Exists("f"));
  safe_ut.ok_mkdir("t/a/b");
  Write("t/a/b/deep", "d");
  Write("t/.hidden", "h");
  // The tree has nested levels and a file whose name starts with a dot, and all of it must go.
  safe_ut.ok_remove("t");
  EXPECT_FALSE(Exists("t"));
  // Unlike ok_mkdir, an empty path raises here.
  EXPECT_THROW(safe_ut.ok_remove(""), char*);
  EXPECT_THROW(safe_ut.ok_remove(nullptr), char*);
}

TEST_F(FoldersTest, RemoveRefusesTheCurrentFolderParentsAndRoot) {
  safe_ut.ok_mkdir("sub");
  Write("keep", "k");
  // Inside "sub", "." and "./" name "sub" itself, ".." and "../sub/.." name the scratch folder,
  // and "/" is the root. Every one of them must be refused.
  ASSERT_EQ(chdir("sub"), 0);
  for (const char* p : {".", "./", "..", "../sub/..", "/"}) {
    EXPECT_THROW(safe_ut.ok_remove(p), char*) << p;
  }
  ASSERT_EQ(chdir(".."), 0);
  // Nothing was removed: the file next to "sub" and "sub" itself are still there.
  EXPECT_EQ(Read("keep"), "k");
  EXPECT_EQ(safe_ut.ok_is_a("sub"), 'd');
}

TEST_F(FoldersTest, RemoveRunsTheFolderRemovalThroughTheRunner) {
  safe_ut.ok_mkdir("t");
  safe_ut.ok_remove("t");
  std::string out = Take();
  // A folder is removed by a shell line run through the runner, with the path in single quotes. No
  // warning banner may appear.
  EXPECT_NE(out.find("\nsystem: rm -rf 't' 2>&1 > NUL\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("W a r n i n g"), std::string::npos);
}

TEST_F(FoldersTest, RemoveOfALinkRemovesTheLinkOnly) {
  safe_ut.ok_mkdir("target");
  Write("target/precious", "p");
  ASSERT_EQ(symlink("target", "link"), 0);
  // Only the link goes; the folder it points to and the file in it stay.
  safe_ut.ok_remove("link");
  EXPECT_FALSE(Exists("link"));
  EXPECT_EQ(Read("target/precious"), "p");
}

TEST_F(FoldersTest, NewDirGivesAnEmptyFolder) {
  safe_ut.ok_mkdir("out/old");
  Write("out/file", "f");
  // The folder exists afterwards, but neither its old subfolder nor its file is left.
  safe_ut.ok_new_dir("out");
  EXPECT_EQ(safe_ut.ok_is_a("out"), 'd');
  EXPECT_FALSE(Exists("out/old"));
  EXPECT_FALSE(Exists("out/file"));
  safe_ut.ok_new_dir("");
}

TEST_F(FoldersTest, NewDirRefusesTheCurrentFolderParentsAndRoot) {
  Write("keep", "k");
  // "sub/.." resolves to the current folder. Each of these, and null, must raise, and "keep" must
  // survive every attempt.
  for (const char* p : std::vector<const char*>{".", "./", "..", "sub/..", "/", "a/.", nullptr}) {
    EXPECT_THROW(safe_ut.ok_new_dir(p), char*) << (p ? p : "null");
  }
  EXPECT_TRUE(Exists("keep"));
}

TEST_F(FoldersTest, ScratchNumberSkipsExistingNumbers) {
  safe_ut.ok_mkdir("base/1");
  safe_ut.ok_mkdir("base/2");
  // Base already holds 1 and 2, so the first answer is at least 3, and no folder of that number
  // exists yet.
  unsigned first = safe_ut.ok_scratch_number("base");
  EXPECT_GE(first, 3u);
  EXPECT_FALSE(Exists("base/" + std::to_string(first)));
  // The second answer is larger even though no folder was made for the first one.
  unsigned second = safe_ut.ok_scratch_number("base");
  EXPECT_GT(second, first);
  // A base that does not exist yet is made.
  safe_ut.ok_scratch_number("fresh/base");
  EXPECT_EQ(safe_ut.ok_is_a("fresh/base"), 'd');
  EXPECT_THROW(safe_ut.ok_scratch_number(nullptr), char*);
}

// The scratch counter is shared by all bases and starts at 0 with the
// object, so the first answer for a base holding "1" and "2" is 3.  Other
// tests of this binary move the counter, so the check runs in a fresh run
// of the binary.
TEST_F(FoldersTest, ScratchNumberIsThreeTheFirstTime) {
  // Child branch: the counter is fresh here, so base with 1 and 2 must give exactly 3.
  if (getenv("TARVO_FRESH_SCRATCH") != nullptr) {
    safe_ut.ok_mkdir("base/1");
    safe_ut.ok_mkdir("base/2");
    EXPECT_EQ(safe_ut.ok_scratch_number("base"), 3u);
    return;
  }
  // The parent runs this same binary again through /proc/self/exe, filtered to this one test, in
  // the scratch folder and with the variable set. It passes only when that child exits with 0.
  tarvo_test::ChildResult r = tarvo_test::RunProgram(
      {"/proc/self/exe", "--gtest_filter=FoldersTest.ScratchNumberIsThreeTheFirstTime"},
      dir_.path(), {.env = {"TARVO_FRESH_SCRATCH=1"}});
  EXPECT_EQ(r.exit_code(), 0) << r.out;
}
