// Failures of the host, made with the file-system seam's fault switch:
// every one must end in a raise with its diagnostic, never in silence.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "fault/fault_injection.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "safe_fixture.h"

class FaultsTest : public SafeUtTest {
 protected:
  void TearDown() override {
    fs_fail_clear();
    SafeUtTest::TearDown();
  }
};

TEST_F(FaultsTest, DeniedOpenReportsAndRaises) {
  Write("f", "x");
  fs_fail_nth(kFsOpen, 1, EACCES);
  EXPECT_THROW(safe_ut.ok_open("f", 'r', 'B'), char*);
  EXPECT_EQ(errno, EACCES);
  std::string out = Take();
  EXPECT_NE(out.find("\nERROR: \nerror: Cannot open dir f as a file.\n"), std::string::npos) << out;
  // Mode 'R' tolerates any failure.
  fs_fail_nth(kFsOpen, 1, EACCES);
  EXPECT_EQ(safe_ut.ok_open("f", 'R', 'B'), -1);
  EXPECT_EQ(errno, 0);
}

TEST_F(FaultsTest, FailingReadIsNotAShortRead) {
  Write("f", "abc");
  int fd = safe_ut.ok_open("f", 'r', 'B');
  char buf[4];
  fs_fail_nth(kFsRead, 1, EIO);
  EXPECT_THROW(safe_ut.ok_read(fd, buf, 3), char*);
  EXPECT_NE(Take().find("System: cannot read file"), std::string::npos);
  errno = 0;
  fs_fail_nth(kFsRead, 1, EIO);
  EXPECT_THROW(safe_ut.ok_read_record(fd, 0, 0, 3, buf), char*);
  errno = 0;
  safe_ut.ok_close(fd, __FILE__, __LINE__);
}

TEST_F(FaultsTest, ShortStreamWriteRaisesAfterTheDump) {
  Write("f", "");
  tarvo_test::ChildResult r = tarvo_test::RunInChild([] {
    con_set_capture(nullptr);
    int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);  // the key wait is skipped without a terminal
    FILE* f = safe_ut.ok_fopen("f", "w");
    fs_fail_nth(kFsWrite, 1, ENOSPC);
    try {
      safe_ut.ok_fwrite(f, "abc", 3);
    } catch (char*) {
      con_flush();
      _exit(errno == ENOSPC ? 3 : 4);
    }
    _exit(0);
  });
  EXPECT_EQ(r.exit_code(), 3) << r.out;
  EXPECT_NE(r.out.find("\nERROR: rc = 0 <> 3 = anz, f = "), std::string::npos) << r.out;
}

TEST_F(FaultsTest, FailingFlushAtCloseIsADiskFull) {
  FILE* f = safe_ut.ok_new_file("f");
  safe_ut.ok_fwrite(f, "abc", 3);
  fs_fail_nth(kFsWrite, 1, ENOSPC);
  EXPECT_THROW(safe_ut.ok_fclose(f, __FILE__, __LINE__), char*);
  EXPECT_NE(Take().find("System: ?zerror: Disk full ??\n"), std::string::npos);
  errno = 0;
  safe_ut.ok_fclose(f, __FILE__, __LINE__);
}

// A write error that shows only when the file is closed: the stream and
// the descriptor forms both raise, naming the caller's place.
TEST_F(FaultsTest, FailingCloseRaises) {
  FILE* f = safe_ut.ok_new_file("f");
  safe_ut.ok_fwrite(f, "abc", 3);
  fs_fail_nth(kFsClose, 1, EIO);
  EXPECT_THROW(safe_ut.ok_fclose(f, "writer.cc", 12), char*);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(f, nullptr);
  EXPECT_NE(Take().find("System: cannot close file in line 12 of writer.cc (errno 5)"),
            std::string::npos);

  errno = 0;
  int fd = safe_ut.ok_open("rec", 'c', 'B');
  fs_fail_nth(kFsClose, 1, ENOSPC);
  EXPECT_THROW(safe_ut.ok_close(fd, "records.cc", 7), char*);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(fd, -1);
  EXPECT_NE(Take().find("System: cannot close file in line 7 of records.cc (errno 28)"),
            std::string::npos);
}

// The capture file of a command and the probe of an existing folder are
// made exclusively: a name that is taken (here by a link to a file outside)
// is passed over, never opened; a creation that fails for another reason
// raises before anything runs.
TEST_F(FaultsTest, OwnFilesAreMadeExclusively) {
  safe_ut.ok_mkdir("d");
  Write("outside", "keep");
  std::string outside = dir_.file("outside");
  // The next numbers the run will choose, taken before it does: the probe
  // passes over `next` and takes the one after it, the capture file comes
  // next.
  long next = platform_unique_number() + 1;
  std::string probe = "d/_" + std::to_string(next);
  std::string capture = "xNUL_" + std::to_string(next + 2);
  ASSERT_EQ(symlink(outside.c_str(), probe.c_str()), 0);
  ASSERT_EQ(symlink(outside.c_str(), capture.c_str()), 0);
  safe_ut.ok_mkdir("d");
  safe_ut.ok_system("cat outside");
  EXPECT_EQ(Read("outside"), "keep");
  EXPECT_EQ(Read(probe), "keep");
  EXPECT_EQ(Read(capture), "keep");
  Take();
  fs_fail_nth(kFsOpen, 1, EACCES);
  EXPECT_THROW(safe_ut.ok_mkdir("d"), char*);
  EXPECT_NE(Take().find("User: cannot write into the folder d: cannot create d/_"),
            std::string::npos);
  errno = 0;
  fs_fail_nth(kFsOpen, 1, EIO);
  EXPECT_THROW(safe_ut.ok_system("mkdir never"), char*);
  EXPECT_NE(Take().find("System: cannot create the capture file xNUL_"), std::string::npos);
  EXPECT_FALSE(Exists("never"));
  errno = 0;
  EXPECT_EQ(Read("outside"), "keep");
}

TEST_F(FaultsTest, ShortRecordWritesRaise) {
  int fd = safe_ut.ok_open("rec", 'c', 'B');
  char record[100] = {0};
  fs_fail_nth(kFsWrite, 1, ENOSPC);  // the record itself
  EXPECT_THROW(safe_ut.ok_write_record(fd, 0, 0, 100, record), char*);
  std::string out = Take();
  EXPECT_NE(out.find("\nNo space left on devive (?) - check all your drives"), std::string::npos);
  EXPECT_NE(out.find("28 = errno, 0 = geschr <> sL = 100, at = 0, f = "), std::string::npos) << out;
  errno = 0;
  fs_fail_nth(kFsWrite, 1, ENOSPC);  // the filling in front of record 5
  EXPECT_THROW(safe_ut.ok_write_record(fd, 0, 5, 100, record), char*);
  EXPECT_NE(Take().find("\nkL = "), std::string::npos);
  errno = 0;
  safe_ut.ok_close(fd, __FILE__, __LINE__);
}

TEST_F(FaultsTest, FolderThatIsNotMadeRaises) {
  fs_fail_nth(kFsMkdir, 2, EACCES);
  EXPECT_THROW(safe_ut.ok_mkdir("a/b/c"), char*);
  EXPECT_NE(Take().find("cannot create dir( a/b )\n"), std::string::npos);
  EXPECT_EQ(safe_ut.ok_is_a("a"), 'd');
  EXPECT_EQ(safe_ut.ok_is_a("a/b"), 'n');
}

TEST_F(FaultsTest, FolderThatCannotBeRemovedIsEmptiedAndListed) {
  safe_ut.ok_mkdir("t/sub");
  Write("t/file", "f");
  fs_fail_nth(kFsRemove, 3, EBUSY);  // the folder itself, after its content
  safe_ut.ok_remove("t");
  std::string out = Take();
  EXPECT_NE(out.find("\nW a r n i n g :  Cannot delete folder t\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nsystem: -rm -rf 't'/* 2>&1 > NUL\n"), std::string::npos);
  EXPECT_NE(out.find("\nsystem: dir 't'\n"), std::string::npos);
  EXPECT_NE(out.find(" Directory of t"), std::string::npos);
  EXPECT_EQ(safe_ut.ok_is_a("t"), 'd');
}

TEST_F(FaultsTest, FileThatCannotBeRemovedRaises) {
  Write("f", "x");
  fs_fail_nth(kFsRemove, 1, EBUSY);
  EXPECT_THROW(safe_ut.ok_remove("f"), char*);
  EXPECT_NE(Take().find("System: cannot delete f"), std::string::npos);
  EXPECT_TRUE(Exists("f"));
}
