// The code-root lock: one holder per folder, a wait that is announced once
// and ends, and a missing folder made without a probe inside it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fault/fault_injection.h"
#include "platform/fs.h"
#include "safe_fixture.h"

namespace {

// Clears TARVO_LOCK_WAIT after each test, so a short wait set by one test does not reach the next.
class LockTest : public SafeUtTest {
 protected:
  void TearDown() override {
    unsetenv("TARVO_LOCK_WAIT");
    SafeUtTest::TearDown();
  }
  // True when another holder could take the folder's lock at once.
  static bool Free(const char* path) {
    // Takes the lock with 0 and null, then closes it at once, so the check itself never keeps the
    // folder locked.
    int fd = fs_lock_folder(path, 0, nullptr);
    if (fd < 0) return false;
    fs_close(fd);
    return true;
  }
};

TEST_F(LockTest, MakesAMissingFolderAndHoldsItUntilUnlocked) {
  show_commands_flag = 1;
  // The trailing slash is accepted, and the missing levels a and b are made on the way.
  int fd = safe_ut.ok_lock_folder("a/b/root/");
  EXPECT_EQ(errno, 0);
  EXPECT_EQ(safe_ut.ok_is_a("a/b/root"), 'd');
  std::vector<std::string> names;
  ASSERT_EQ(fs_list("a/b/root", &names), 0);
  EXPECT_TRUE(names.empty());  // no probe was put into it
  EXPECT_NE(Take().find("\nmkdir a/b/root"), std::string::npos);
  EXPECT_FALSE(Free("a/b/root"));
  // ok_unlock_folder takes fd by reference and sets it to -1. errno, set to 7 beforehand, must
  // come back unchanged.
  errno = 7;
  safe_ut.ok_unlock_folder(fd);
  EXPECT_EQ(fd, -1);
  EXPECT_EQ(errno, 7);  // left as it was
  errno = 0;
  // A second unlock with -1 does nothing, and the folder is free again afterwards.
  safe_ut.ok_unlock_folder(fd);  // -1 is left alone
  EXPECT_TRUE(Free("a/b/root"));
}

TEST_F(LockTest, WaitIsAnnouncedOnceAndRunsOutWithTheFatalMessage) {
  ASSERT_EQ(mkdir("root", 0777), 0);
  // Another holder takes the lock first, so with a wait of one second the utility must give up and
  // raise.
  int other = fs_lock_folder("root", 0, nullptr);
  ASSERT_GE(other, 0);
  setenv("TARVO_LOCK_WAIT", "1", 1);
  EXPECT_THROW(safe_ut.ok_lock_folder("root"), char*);
  std::string out = Take();
  const std::string line = "\nwaiting: another run is writing into root";
  size_t at = out.find(line);
  ASSERT_NE(at, std::string::npos) << out;
  // Searching again from just past the first hit finds no second waiting line, so the wait was
  // announced only once.
  EXPECT_EQ(out.find(line, at + 1), std::string::npos) << out;
  EXPECT_NE(out.find("System: another run kept root locked for 1 seconds"), std::string::npos)
      << out;
  fs_close(other);
  // With the other holder closed, the lock is taken at once and no waiting line is printed.
  int fd = safe_ut.ok_lock_folder("root");
  EXPECT_EQ(Take().find("waiting"), std::string::npos);  // a free lock says nothing
  safe_ut.ok_unlock_folder(fd);
}

TEST_F(LockTest, FolderThatCannotBeLocked) {
  Write("plain", "p");
  EXPECT_THROW(safe_ut.ok_lock_folder("plain"), char*);
  // Errno 20 is ENOTDIR on Linux, because the path names a plain file.
  EXPECT_NE(Take().find("System: cannot lock the folder plain (errno 20)"), std::string::npos);
  EXPECT_THROW(safe_ut.ok_lock_folder("plain/sub"), char*);
  EXPECT_THROW(safe_ut.ok_lock_folder(""), char*);
  // The first lock call is made to fail with ENOLCK, which is 37 on Linux, so even "." raises.
  fs_fail_nth(kFsLock, 1, ENOLCK);
  EXPECT_THROW(safe_ut.ok_lock_folder("."), char*);
  fs_fail_clear();
  EXPECT_NE(Take().find("(errno 37)"), std::string::npos);
}

TEST_F(LockTest, WaitIsAWholeNumberOfSecondsUpToAWeek) {
  // Unset and empty both mean 600. Leading zeros are accepted. A sign, a space, a fraction,
  // letters, anything above 604800 and numbers beyond the range of long are all refused.
  const struct {
    const char* value;  // null: unset
    long seconds;       // -1: refused
  } cases[] = {{nullptr, 600}, {"", 600},         {"0", 0},       {"17", 17},
               {"0007", 7},    {"604800", 604800}, {"604801", -1}, {"-1", -1},
               {"+5", -1},     {" 5", -1},         {"5 ", -1},     {"1.5", -1},
               {"abc", -1},    {"9223372036854775807", -1},       {"18446744073709551616", -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value != nullptr ? c.value : "(unset)");
    if (c.value == nullptr) {
      unsetenv("TARVO_LOCK_WAIT");
    } else {
      setenv("TARVO_LOCK_WAIT", c.value, 1);
    }
    if (c.seconds >= 0) {
      EXPECT_EQ(safe_ut.ok_lock_wait(), c.seconds);
      continue;
    }
    EXPECT_THROW(safe_ut.ok_lock_wait(), char*);
    EXPECT_NE(Take().find(std::string("User: TARVO_LOCK_WAIT must be a whole number of seconds "
                                      "from 0 to 604800 (one week), not \"") +
                          c.value + "\""),
              std::string::npos);
  }
}

}  // namespace
