// The file-system seam: line-end translation, fault injection, tree
// removal without following links, listings.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "fault/fault_injection.h"
#include "platform/fs.h"
#include "support/child_process.h"
#include "support/files.h"

namespace {

// Each test gets its own scratch folder; TearDown disarms any injected fault, so a fault armed but
// never reached cannot fail a call in the next test.
class FsTest : public ::testing::Test {
 protected:
  void TearDown() override { fs_fail_clear(); }
  std::string P(const std::string& name) const { return dir_.file(name); }
  tarvo_test::ScratchDir dir_;
};

// Reads until fs_read answers zero or less, so an error also ends the text; the chunk size decides
// where a CR LF pair may be split between two reads.
std::string ReadWith(int fd, long chunk) {
  std::string text;
  std::vector<char> buf((size_t)chunk);
  for (;;) {
    long n = fs_read(fd, buf.data(), chunk);
    if (n <= 0) break;
    text.append(buf.data(), (size_t)n);
  }
  return text;
}

// CR LF becomes LF and a lone CR stays: "b\r\r\n" reads as "b\r\n", and the final "\r" is kept.
// With chunk 1 the CR and its LF arrive in separate reads, so the text must be the same whichever
// way the bytes are split.
TEST_F(FsTest, TextKindTurnsCrLfIntoLfWhateverTheReadSizes) {
  const std::string raw = "a\r\nb\r\r\nc\rd\r\n\r\n\r";
  const std::string text = "a\nb\r\nc\rd\n\n\r";
  tarvo_test::WriteFile(P("f"), raw);
  for (long chunk : {1L, 2L, 3L, 4L, 64L}) {
    int fd = fs_open(P("f").c_str(), FsMode::kRead, FsKind::kText);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ReadWith(fd, chunk), text) << "chunk " << chunk;
    fs_close(fd);
    // The same file opened as bytes gives the raw text back unchanged.
    fd = fs_open(P("f").c_str(), FsMode::kRead, FsKind::kBytes);
    EXPECT_EQ(ReadWith(fd, chunk), raw) << "chunk " << chunk;
    fs_close(fd);
  }
}

// The kind is kept per descriptor number; once closed and the number handed out again as bytes,
// the CR LF must come back as it is.
TEST_F(FsTest, ReusedDescriptorForgetsItsFormerKind) {
  tarvo_test::WriteFile(P("f"), "x\r\n");
  int fd = fs_open(P("f").c_str(), FsMode::kRead, FsKind::kText);
  fs_close(fd);
  int again = fs_open(P("f").c_str(), FsMode::kRead, FsKind::kBytes);
  ASSERT_EQ(again, fd);  // the lowest free descriptor comes back
  EXPECT_EQ(ReadWith(again, 16), "x\r\n");
  fs_close(again);
}

// Four raw bytes, but after "ab" the next read gives one byte; errno is set beforehand to show
// that fs_at_end leaves it as it was.
TEST_F(FsTest, AtEndOnlyForAPlainFileReadToItsLength) {
  tarvo_test::WriteFile(P("f"), "ab\r\n");
  int fd = fs_open(P("f").c_str(), FsMode::kRead, FsKind::kText);
  ASSERT_GE(fd, 0);
  char buf[8];
  EXPECT_FALSE(fs_at_end(fd));
  EXPECT_EQ(fs_read(fd, buf, 2), 2);
  EXPECT_FALSE(fs_at_end(fd));
  EXPECT_EQ(fs_read(fd, buf, 2), 1);  // CR LF reads as one LF
  errno = 7;
  EXPECT_TRUE(fs_at_end(fd));
  EXPECT_EQ(errno, 7);
  fs_close(fd);
  // An empty file is at its end from the start.
  tarvo_test::WriteFile(P("empty"), "");
  // Bytes kind here, so the empty-file rule does not depend on line-end translation.
  fd = fs_open(P("empty").c_str(), FsMode::kRead, FsKind::kBytes);
  EXPECT_TRUE(fs_at_end(fd));
  fs_close(fd);
  // A pipe shows its end only by a read that answers nothing.
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[1]);
  // The writer is already closed, yet fs_at_end stays false, since only a plain file read to its
  // length counts as at its end.
  EXPECT_FALSE(fs_at_end(ends[0]));
  close(ends[0]);
}

// Modes and kinds outside their enums are refused, kCreateNew refuses an existing file, and
// kCreate gives the owner read and write.
TEST_F(FsTest, OpenModes) {
  tarvo_test::WriteFile(P("f"), "abc");
  EXPECT_EQ(fs_open(P("f").c_str(), static_cast<FsMode>(-1), FsKind::kBytes), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(fs_open(P("f").c_str(), FsMode::kRead, static_cast<FsKind>(-1)), -1);
  EXPECT_EQ(fs_open(P("f").c_str(), FsMode::kCreateNew, FsKind::kBytes), -1);
  EXPECT_EQ(errno, EEXIST);
  int fd = fs_open(P("f").c_str(), FsMode::kReadAppend, FsKind::kBytes);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(fs_write(fd, "x", 1), 0);  // read only, appending
  fs_close(fd);
  fd = fs_open(P("new").c_str(), FsMode::kCreate, FsKind::kBytes);
  struct stat st;
  ASSERT_EQ(fstat(fd, &st), 0);
  EXPECT_EQ(st.st_mode & 0600, 0600u);
  fs_close(fd);
}

// Opening a folder as a stream fails with EISDIR rather than giving a stream.
TEST_F(FsTest, FolderIsNeverAStream) {
  ASSERT_EQ(fs_mkdir(P("d").c_str()), 0);
  EXPECT_EQ(fs_fopen(P("d").c_str(), "r"), nullptr);
  EXPECT_EQ(errno, EISDIR);
}

// The count starts when the fault is armed: the fs_open is call 1 and the fs_fopen is call 2, so
// it is the stream that fails.
TEST_F(FsTest, FaultInjectionFailsTheNthCallOfItsClass) {
  tarvo_test::WriteFile(P("f"), "abc");
  fs_fail_nth(kFsOpen, 2, EMFILE);
  int first = fs_open(P("f").c_str(), FsMode::kRead, FsKind::kBytes);
  EXPECT_GE(first, 0);
  EXPECT_EQ(fs_fopen(P("f").c_str(), "r"), nullptr);  // streams count as opens
  EXPECT_EQ(errno, EMFILE);
  int third = fs_open(P("f").c_str(), FsMode::kRead, FsKind::kBytes);
  EXPECT_GE(third, 0);  // only the one call fails
  fs_close(first);
  fs_close(third);

  int fd = fs_open(P("w").c_str(), FsMode::kCreate, FsKind::kBytes);
  fs_fail_nth(kFsWrite, 1, ENOSPC);
  // A failed fs_write answers 0 with errno set, while fs_read and fs_close answer -1.
  EXPECT_EQ(fs_write(fd, "abc", 3), 0);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(fs_write(fd, "abc", 3), 3);
  fs_fail_nth(kFsRead, 1, EIO);
  char c;
  EXPECT_EQ(fs_read(fd, &c, 1), -1);
  fs_fail_nth(kFsClose, 1, EIO);
  EXPECT_EQ(fs_close(fd), -1);
  // F_GETFD fails on a descriptor that is not open, which shows the close went through despite the
  // injected error.
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);  // gone all the same

  fs_fail_nth(kFsMkdir, 1, EACCES);
  EXPECT_EQ(fs_mkdir(P("m").c_str()), -1);
  fs_fail_nth(kFsRemove, 1, EBUSY);
  // fs_unlink counts in the remove class, and the failure leaves the file in place.
  EXPECT_EQ(fs_unlink(P("w").c_str()), -1);
  EXPECT_TRUE(tarvo_test::PathExists(P("w")));
}

// Writes build "abcdef", then "abXYef", then "abXYefgh"; a read past the end returns only the
// bytes that exist, and a negative offset is refused with EINVAL before any I/O.
TEST_F(FsTest, PositionedRecordsLandWhereAskedAndCountAsReadsAndWrites) {
  int fd = fs_open(P("r").c_str(), FsMode::kCreate, FsKind::kBytes);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(fs_write_at(fd, "abcdef", 6, 0), 6);
  EXPECT_EQ(fs_write_at(fd, "XY", 2, 2), 2);
  EXPECT_EQ(fs_write_at(fd, "gh", 2, 6), 2);  // the end moves on
  char got[8] = {};
  EXPECT_EQ(fs_read_at(fd, got, 3, 1), 3);
  EXPECT_EQ(std::string(got, 3), "bXY");
  EXPECT_EQ(fs_read_at(fd, got, 8, 4), 4) << "a short last record";
  EXPECT_EQ(std::string(got, 4), "efgh");
  EXPECT_EQ(fs_write_at(fd, "z", 1, -1), 0);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(fs_read_at(fd, got, 1, -1), -1);
  EXPECT_EQ(errno, EINVAL);

  // Positioned calls share the read and write fault classes, and the failed write of "Q" at offset
  // 0 leaves the file as it was.
  fs_fail_nth(kFsWrite, 1, ENOSPC);
  EXPECT_EQ(fs_write_at(fd, "Q", 1, 0), 0);
  EXPECT_EQ(errno, ENOSPC);
  fs_fail_nth(kFsRead, 1, EIO);
  EXPECT_EQ(fs_read_at(fd, got, 1, 0), -1);
  EXPECT_EQ(errno, EIO);
  fs_close(fd);
  EXPECT_EQ(tarvo_test::ReadFile(P("r")), "abXYefgh");
}

// The setting is read only when the test-only wrapper is asked to read it
// (tarvo_fault asks before anything else runs); the seam itself pays it no
// heed.  The check runs in a fresh run of this binary with the variable set.
TEST_F(FsTest, FaultInjectionFromTheEnvironment) {
  // Only the child run sees the variable; the two reads before fs_fail_from_environment both
  // succeed, so the variable alone arms nothing.
  if (getenv("TARVO_FS_FAIL") != nullptr) {
    tarvo_test::WriteFile(P("f"), "abc");
    int fd = fs_open(P("f").c_str(), FsMode::kRead, FsKind::kBytes);
    char c;
    EXPECT_EQ(fs_read(fd, &c, 1), 1);
    EXPECT_EQ(fs_read(fd, &c, 1), 1);
    fs_close(fd);
    // Counting starts at this call: the second read after it fails with the errno from the setting
    // and the third succeeds again.
    fs_fail_from_environment();
    fd = fs_open(P("f").c_str(), FsMode::kRead, FsKind::kBytes);
    EXPECT_EQ(fs_read(fd, &c, 1), 1);
    EXPECT_EQ(fs_read(fd, &c, 1), -1);
    EXPECT_EQ(errno, 5);
    EXPECT_EQ(fs_read(fd, &c, 1), 1);
    fs_close(fd);
    return;
  }
  // The parent reruns this same test in a fresh process with the variable set; the child's exit
  // code carries the result of its expectations, and its output is shown if it fails.
  tarvo_test::ChildResult r = tarvo_test::RunProgram(
      {"/proc/self/exe", "--gtest_filter=FsTest.FaultInjectionFromTheEnvironment"}, dir_.path(),
      {.env = {"TARVO_FS_FAIL=read:2:5"}});
  EXPECT_EQ(r.exit_code(), 0) << r.out;
}

// The tree holds a hidden file, a link to a folder, a link to a file and a dangling link; all of
// them go, and the folder outside keeps its file.
TEST_F(FsTest, RemoveTreeRemovesLinksNotTheirTargets) {
  ASSERT_EQ(fs_mkdir(P("outside").c_str()), 0);
  tarvo_test::WriteFile(P("outside/keep"), "k");
  ASSERT_EQ(fs_mkdir(P("tree").c_str()), 0);
  ASSERT_EQ(fs_mkdir(P("tree/sub").c_str()), 0);
  tarvo_test::WriteFile(P("tree/sub/.h"), "h");
  ASSERT_EQ(symlink(P("outside").c_str(), P("tree/sub/to_outside").c_str()), 0);
  ASSERT_EQ(symlink(P("outside/keep").c_str(), P("tree/to_file").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", P("tree/dangling").c_str()), 0);
  ASSERT_EQ(fs_remove_tree(P("tree").c_str()), 0);
  EXPECT_FALSE(tarvo_test::PathExists(P("tree")));
  std::vector<std::string> left;
  ASSERT_EQ(fs_list(P("outside").c_str(), &left), 0);
  EXPECT_EQ(left, std::vector<std::string>{"keep"});

  // A path that is itself a link goes as a link.
  ASSERT_EQ(symlink(P("outside").c_str(), P("link").c_str()), 0);
  // The link itself is removed, and the folder it pointed to keeps its contents.
  ASSERT_EQ(fs_remove_tree(P("link").c_str()), 0);
  EXPECT_TRUE(tarvo_test::PathExists(P("outside/keep")));
  EXPECT_EQ(fs_remove_tree(P("missing").c_str()), -1);
  EXPECT_EQ(errno, ENOENT);
}

// The fault fires on the first removal only, so the call fails with EBUSY, and a second call
// removes what is left.
TEST_F(FsTest, RemoveTreeReportsAnInjectedFailure) {
  ASSERT_EQ(fs_mkdir(P("t").c_str()), 0);
  tarvo_test::WriteFile(P("t/a"), "a");
  fs_fail_nth(kFsRemove, 1, EBUSY);
  EXPECT_EQ(fs_remove_tree(P("t").c_str()), -1);
  EXPECT_EQ(errno, EBUSY);
  EXPECT_EQ(fs_remove_tree(P("t").c_str()), 0);
}

// Dot-files are listed but "." and ".." are not; byte order puts ".a" before "a".
TEST_F(FsTest, ListIsSortedWithoutDots) {
  for (const char* n : {"b", ".a", "a"}) tarvo_test::WriteFile(P(n), "");
  std::vector<std::string> names;
  ASSERT_EQ(fs_list(dir_.path().c_str(), &names), 0);
  EXPECT_EQ(names, (std::vector<std::string>{".a", "a", "b"}));
  // A missing folder makes fs_list fail.
  EXPECT_EQ(fs_list(P("none").c_str(), &names), -1);
}

// True when the last component is "." or "..", with or without a trailing separator, or when the
// path is only separators; names that merely contain dots are false.
TEST_F(FsTest, DotAndRootNames) {
  for (const char* p : {".", "./", "..", "a/..", "/", "//", "a/./", "x/."}) {
    EXPECT_TRUE(fs_is_dot_or_root(p)) << p;
  }
  for (const char* p : {"a", "./a", "..a", "a..", "/tmp", ".hidden"}) {
    EXPECT_FALSE(fs_is_dot_or_root(p)) << p;
  }
}

// fs_stat follows the link to the five-byte file and fs_lstat reports the link; stepping below a
// regular file counts as missing for fs_missing.
TEST_F(FsTest, StatKinds) {
  tarvo_test::WriteFile(P("f"), "12345");
  ASSERT_EQ(symlink(P("f").c_str(), P("l").c_str()), 0);
  FsStat st;
  ASSERT_EQ(fs_stat(P("l").c_str(), &st), 0);
  EXPECT_EQ(st.kind, FsEntry::kFile);
  EXPECT_EQ(st.size, 5);
  ASSERT_EQ(fs_lstat(P("l").c_str(), &st), 0);
  EXPECT_EQ(st.kind, FsEntry::kLink);
  EXPECT_EQ(fs_stat(P("f/below").c_str(), &st), -1);
  EXPECT_TRUE(fs_missing(errno));
  EXPECT_TRUE(fs_same_file(P("l").c_str(), P("f").c_str()));
}

// Identity, not spelling: links, "..", doubled separators and a file all
// compare by device and inode.
TEST_F(FsTest, RelationOfAFolderToAPlace) {
  ASSERT_EQ(fs_mkdir(P("top").c_str()), 0);
  ASSERT_EQ(fs_mkdir(P("top/work").c_str()), 0);
  ASSERT_EQ(fs_mkdir(P("other").c_str()), 0);
  tarvo_test::WriteFile(P("top/work/d.jyn"), "t\n");
  ASSERT_EQ(symlink(P("top/work").c_str(), P("to_work").c_str()), 0);
  ASSERT_EQ(symlink(".", P("top/work/self").c_str()), 0);
  ASSERT_EQ(symlink(P("top/work/d.jyn").c_str(), P("other/d.jyn").c_str()), 0);
  struct Case {
    std::string folder, place;
    FsRelation want;
  } cases[] = {
      {P("top/work"), P("top/work"), FsRelation::kSame},
      {P("to_work"), P("top/work"), FsRelation::kSame},
      {P("top/work/self"), P("top/work"), FsRelation::kSame},
      {P("top//work/"), P("to_work/self"), FsRelation::kSame},
      {P("top"), P("top/work"), FsRelation::kHolds},
      {P("to_work/.."), P("top/work"), FsRelation::kHolds},
      {"/", P("top/work"), FsRelation::kHolds},
      {P("top/work"), P("top/work/d.jyn"), FsRelation::kHolds},
      {P("top/work/d.jyn"), P("top/work/d.jyn"), FsRelation::kSame},
      // A link to the design: the design's real folder holds it.
      {P("top"), P("other/d.jyn"), FsRelation::kHolds},
      {P("other"), P("top/work"), FsRelation::kApart},
      {P("top/work"), P("top"), FsRelation::kApart},
      {P("missing"), P("top/work"), FsRelation::kApart},
      {P("missing/deeper/.."), P("top/work"), FsRelation::kApart},
      // Folders still to be made are real folders: ".." behind them leads
      // back, and a link met after that is followed.
      {P("missing/.."), P("top/work"), FsRelation::kHolds},
      {P("top/new/../work"), P("top/work"), FsRelation::kSame},
      {P("missing/a/../../to_work"), P("top/work"), FsRelation::kSame},
      {P("top/work/d.jyn/x/.."), P("top/work"), FsRelation::kApart},
  };
  // errno is zeroed before each call to show that a successful call leaves it untouched.
  for (const Case& c : cases) {
    FsRelation r = FsRelation::kSame;
    errno = 0;
    ASSERT_EQ(fs_relation(c.folder.c_str(), c.place.c_str(), &r), 0) << c.folder;
    EXPECT_EQ(r, c.want) << c.folder << " / " << c.place;
    EXPECT_EQ(errno, 0) << c.folder;  // left as it was
  }
  FsRelation r;
  // A place that does not exist makes the call fail, unlike a missing folder, which is still
  // resolved.
  EXPECT_EQ(fs_relation(P("top").c_str(), P("gone").c_str(), &r), -1);
}

// The file and a link to it both open and translate CR LF; FIFOs, folders and devices are refused.
TEST_F(FsTest, PlainOpenTakesRegularFilesOnlyAndNeverWaits) {
  tarvo_test::WriteFile(P("f"), "a\r\nb");
  ASSERT_EQ(symlink(P("f").c_str(), P("l").c_str()), 0);
  ASSERT_EQ(mkfifo(P("fifo").c_str(), 0600), 0);
  ASSERT_EQ(fs_mkdir(P("d").c_str()), 0);
  for (const char* name : {"f", "l"}) {
    int fd = fs_open_plain(P(name).c_str(), FsKind::kText);
    ASSERT_GE(fd, 0) << name;
    EXPECT_EQ(ReadWith(fd, 64), "a\nb") << name;
    // The descriptor handed back is in blocking mode, even though the open itself must not wait.
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << name;
    fs_close(fd);
  }
  // A FIFO without a writer would block an ordinary open for ever.
  for (std::string path : {P("fifo"), P("d"), std::string("/dev/null")}) {
    errno = 0;
    EXPECT_EQ(fs_open_plain(path.c_str(), FsKind::kBytes), -1) << path;
    EXPECT_EQ(errno, ENODEV) << path;
  }
  EXPECT_EQ(fs_open_plain(P("none").c_str(), FsKind::kBytes), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(fs_open_plain(P("f").c_str(), static_cast<FsKind>(-1)), -1);
  EXPECT_EQ(errno, EINVAL);
  // fs_open_plain counts as an open for the fault switch.
  fs_fail_nth(kFsOpen, 1, EMFILE);
  EXPECT_EQ(fs_open_plain(P("f").c_str(), FsKind::kBytes), -1);
  EXPECT_EQ(errno, EMFILE);
}

// Separate opens of one folder hold separate locks, in one process as
// between processes, so the waiting is seen here.
TEST_F(FsTest, FolderLockIsExclusiveForEverySpelling) {
  // Timeout 0 on a free folder takes the lock without calling the wait callback.
  ASSERT_EQ(fs_mkdir(P("root").c_str()), 0);
  ASSERT_EQ(symlink(P("root").c_str(), P("alias").c_str()), 0);
  int waits = 0;
  int held = fs_lock_folder(P("root").c_str(), 0, [&] { ++waits; });
  ASSERT_GE(held, 0);
  EXPECT_EQ(waits, 0);
  // Each spelling resolves to the same folder and times out after 50 with ETIMEDOUT; the callback
  // runs once per call, for three in all.
  for (std::string other : {P("alias"), P("root/"), P("alias/../root")}) {
    errno = 0;
    EXPECT_EQ(fs_lock_folder(other.c_str(), 50, [&] { ++waits; }), -1) << other;
    EXPECT_EQ(errno, ETIMEDOUT) << other;
  }
  EXPECT_EQ(waits, 3);  // once per attempt, not once per poll
  EXPECT_EQ(fs_close(held), 0);
  // Closing the held descriptor frees the lock, so a null callback is accepted and the lock is
  // taken at once.
  int again = fs_lock_folder(P("alias").c_str(), 0, nullptr);
  EXPECT_GE(again, 0);
  fs_close(again);
}

TEST_F(FsTest, FolderLockFailures) {
  tarvo_test::WriteFile(P("file"), "");
  EXPECT_EQ(fs_lock_folder(P("missing").c_str(), 0, nullptr), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(fs_lock_folder(P("file").c_str(), 0, nullptr), -1);
  EXPECT_EQ(errno, ENOTDIR);
  fs_fail_nth(kFsOpen, 1, EMFILE);
  EXPECT_EQ(fs_lock_folder(dir_.path().c_str(), 0, nullptr), -1);
  EXPECT_EQ(errno, EMFILE);
  // A lock error other than a held lock is reported as it is, not waited out until the 1000
  // timeout.
  fs_fail_nth(kFsLock, 1, ENOLCK);
  EXPECT_EQ(fs_lock_folder(dir_.path().c_str(), 1000, nullptr), -1);
  EXPECT_EQ(errno, ENOLCK);
  int fd = fs_lock_folder(dir_.path().c_str(), 0, nullptr);
  EXPECT_GE(fd, 0);
  fs_close(fd);
}

// ---------------------------------------------------------------- the held root

class HeldRootTest : public FsTest {
 protected:
  // The root is held through a link spelled with a trailing separator, so later paths are matched
  // by the link's name and not by the real folder's name.
  void SetUp() override {
    ASSERT_EQ(fs_mkdir(P("real").c_str()), 0);
    ASSERT_EQ(symlink(P("real").c_str(), P("root").c_str()), 0);
    held_ = fs_hold_root(P("root/").c_str());
    ASSERT_GE(held_, 0);
  }
  // The root is released before the base fixture disarms faults, so no held root carries over into
  // the next test.
  void TearDown() override {
    fs_release_root();
    FsTest::TearDown();
  }
  std::string R(const std::string& rest) const { return P("root") + rest; }
  int held_ = -1;
};

// Once held, the root's spelling means the folder opened, whatever the
// path comes to name: the link re-pointed, the folder renamed.
TEST_F(HeldRootTest, PathsBelowTheRootReachTheFolderOpened) {
  // The answer is the length of the held spelling; "rootx/a" begins with the same characters but
  // names another entry, so it gives 0.
  EXPECT_EQ(fs_held_prefix(R("/a/b").c_str()), P("root").size());
  EXPECT_EQ(fs_held_prefix(R("").c_str()), P("root").size());
  EXPECT_EQ(fs_held_prefix((P("root") + "x/a").c_str()), 0u);  // another name
  // The link is pointed elsewhere and the real folder renamed, yet the calls below still land in
  // the folder that was opened, now "moved".
  ASSERT_EQ(fs_mkdir(P("elsewhere").c_str()), 0);
  ASSERT_EQ(unlink(P("root").c_str()), 0);
  ASSERT_EQ(symlink(P("elsewhere").c_str(), P("root").c_str()), 0);
  ASSERT_EQ(rename(P("real").c_str(), P("moved").c_str()), 0);

  EXPECT_EQ(fs_mkdir(R("/sub").c_str()), 0);
  FILE* f = fs_fopen(R("/sub/f.cs").c_str(), "w+");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(fs_fwrite("x", 1, f), 1u);
  EXPECT_EQ(fs_fclose(f), 0);
  // Doubled separators and "." steps are resolved below the held root.
  int fd = fs_open(R("//sub/./g").c_str(), FsMode::kCreate, FsKind::kBytes);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(fs_close(fd), 0);
  std::vector<std::string> names;
  ASSERT_EQ(fs_list(R("/sub").c_str(), &names), 0);
  EXPECT_EQ(names, (std::vector<std::string>{"f.cs", "g"}));
  EXPECT_EQ(tarvo_test::ReadFile(P("moved/sub/f.cs")), "x");
  ASSERT_EQ(fs_list(P("elsewhere").c_str(), &names), 0);
  EXPECT_TRUE(names.empty());

  FsStat st;
  ASSERT_EQ(fs_stat(R("").c_str(), &st), 0);
  EXPECT_EQ(st.kind, FsEntry::kFolder);
  EXPECT_EQ(fs_unlink(R("/sub/g").c_str()), 0);
  EXPECT_EQ(fs_remove_tree(R("/sub").c_str()), 0);
  EXPECT_FALSE(tarvo_test::PathExists(P("moved/sub")));
  // The root itself is never removed.
  EXPECT_EQ(fs_remove_tree(R("").c_str()), -1);
  // Removing the held root fails with EBUSY and leaves it in place.
  EXPECT_EQ(errno, EBUSY);
  EXPECT_EQ(fs_unlink(R("/").c_str()), -1);
  EXPECT_EQ(errno, EBUSY);

  FsRelation r;
  // Relations use the held folder, so the root is the same as "moved"; after release, the spelling
  // follows the link again and matches "elsewhere".
  ASSERT_EQ(fs_relation(R("").c_str(), P("moved").c_str(), &r), 0);
  EXPECT_EQ(r, FsRelation::kSame);
  ASSERT_EQ(fs_relation(R("").c_str(), P("elsewhere").c_str(), &r), 0);
  EXPECT_EQ(r, FsRelation::kApart);
  fs_release_root();
  EXPECT_EQ(fs_held_prefix(R("/a").c_str()), 0u);
  ASSERT_EQ(fs_relation(R("").c_str(), P("elsewhere").c_str(), &r), 0);
  EXPECT_EQ(r, FsRelation::kSame);
}

// What an outside program would reach by the path agrees with the held
// root only while the path still leads there.
TEST_F(HeldRootTest, PathAgreesWithTheHeldRootUntilItIsRepointed) {
  // A path under the root agrees while a fresh lookup would reach the same file; a path outside
  // the root always agrees.
  tarvo_test::WriteFile(P("real/f.xsd"), "x");
  tarvo_test::WriteFile(P("elsewhere/f.xsd"), "y");
  EXPECT_TRUE(fs_held_path_agrees(R("/f.xsd").c_str()));
  EXPECT_TRUE(fs_held_path_agrees(P("elsewhere/f.xsd").c_str()));  // not under the root
  ASSERT_EQ(unlink(P("root").c_str()), 0);
  ASSERT_EQ(symlink(P("elsewhere").c_str(), P("root").c_str()), 0);
  errno = 7;
  // After the link is repointed both answers are false, a missing file included, and errno keeps
  // the 7 set before.
  EXPECT_FALSE(fs_held_path_agrees(R("/f.xsd").c_str()));
  EXPECT_FALSE(fs_held_path_agrees(R("/missing").c_str()));
  EXPECT_EQ(errno, 7);
}

// Below the root nothing is reached through a link, and no ".." step
// leaves it.
TEST_F(HeldRootTest, LinksBelowTheRootAreNeverFollowed) {
  // Outside the held root fs_stat follows links, but here it reports the link itself.
  ASSERT_EQ(fs_mkdir(P("outside").c_str()), 0);
  tarvo_test::WriteFile(P("outside/keep"), "keep");
  ASSERT_EQ(symlink(P("outside").c_str(), P("real/to_folder").c_str()), 0);
  ASSERT_EQ(symlink(P("outside/keep").c_str(), P("real/to_file").c_str()), 0);
  FsStat st;
  ASSERT_EQ(fs_stat(R("/to_folder").c_str(), &st), 0);
  EXPECT_EQ(st.kind, FsEntry::kLink);
  EXPECT_EQ(fs_mkdir(R("/to_folder/x").c_str()), -1);
  EXPECT_EQ(fs_fopen(R("/to_folder/new").c_str(), "w"), nullptr);
  EXPECT_EQ(fs_fopen(R("/to_file").c_str(), "w"), nullptr);
  EXPECT_EQ(fs_open(R("/to_file").c_str(), FsMode::kCreate, FsKind::kBytes), -1);
  std::vector<std::string> names;
  EXPECT_EQ(fs_list(R("/to_folder").c_str(), &names), -1);
  // A ".." above the root is refused with EACCES, and nothing is created outside.
  EXPECT_EQ(fs_mkdir(R("/../escaped").c_str()), -1);
  EXPECT_EQ(errno, EACCES);
  EXPECT_FALSE(tarvo_test::PathExists(P("escaped")));
  // Removal acts on the links themselves, so the target file outside keeps its text.
  EXPECT_EQ(fs_remove_tree(R("/to_folder").c_str()), 0);
  EXPECT_EQ(fs_unlink(R("/to_file").c_str()), 0);
  EXPECT_EQ(tarvo_test::ReadFile(P("outside/keep")), "keep");
}

// The walk down finds an identity anywhere in the tree, links not
// followed; every folder it enters and every step below the root counts
// as an open for the fault switch.
TEST_F(HeldRootTest, WalkFindsIdentitiesAndItsOpensAreCounted) {
  // The link "up" points to the scratch folder, which holds the held root, so following it would
  // loop back into the tree.
  tarvo_test::WriteFile(P("real/a/b/c/file"), "f");
  ASSERT_EQ(symlink(P("").c_str(), P("real/a/up").c_str()), 0);
  std::vector<FsId> ids;
  // The chain starts at the file and goes up, so ids[2] is b and ids[4] is real, the held folder
  // itself.
  ASSERT_EQ(fs_id_chain(P("real/a/b/c/file").c_str(), &ids), 0);
  ASSERT_GE(ids.size(), 5u);  // the file, c, b, a, real, ...
  size_t which = 99;
  std::string where;
  ASSERT_EQ(fs_held_find({ids[0]}, &which, &where), 1);
  EXPECT_EQ(which, 0u);
  EXPECT_EQ(where, "a/b/c/file");
  // Both ids are in the tree; the call reports index 0, the held folder, found at ".".
  ASSERT_EQ(fs_held_find({ids[4], ids[2]}, &which, &where), 1);
  EXPECT_EQ(which, 0u);
  EXPECT_EQ(where, ".");
  std::vector<FsId> outside;
  ASSERT_EQ(fs_id_chain(P("").c_str(), &outside), 0);
  // The scratch folder and the folders above it are reachable only through the link "up", so
  // nothing is found.
  EXPECT_EQ(fs_held_find(outside, &which, &where), 0);  // the link "up" is not entered

  fs_fail_nth(kFsOpen, 3, EMFILE);  // the root anew, a, then b fails
  EXPECT_EQ(fs_held_find({ids[0]}, &which, &where), -1);
  EXPECT_EQ(errno, EMFILE);
  fs_fail_nth(kFsOpen, 2, EMFILE);  // the steps a, then b fail
  EXPECT_EQ(fs_fopen(R("/a/b/new").c_str(), "w"), nullptr);
  EXPECT_EQ(errno, EMFILE);
  fs_fail_nth(kFsMkdir, 1, ENOSPC);
  EXPECT_EQ(fs_mkdir(R("/a/new").c_str()), -1);
  EXPECT_EQ(errno, ENOSPC);
  fs_fail_nth(kFsRemove, 1, EIO);
  EXPECT_EQ(fs_unlink(R("/a/b/c/file").c_str()), -1);
  EXPECT_EQ(errno, EIO);
  // The injected remove failure leaves the file and its text untouched.
  EXPECT_EQ(tarvo_test::ReadFile(P("real/a/b/c/file")), "f");
}

}  // namespace
