// Making a folder that exists writes and removes a probe file in it; a
// probe that cannot be removed must end the run, not stay in the folder.
#include <cerrno>
#include <string>
#include <vector>

#include "fault/fault_injection.h"
#include "platform/fs.h"
#include "safe_fixture.h"

class ProbeFaultTest : public SafeUtTest {
 protected:
  void TearDown() override {
    fs_fail_clear();
    SafeUtTest::TearDown();
  }
};

TEST_F(ProbeFaultTest, ProbeThatStaysRaises) {
  safe_ut.ok_mkdir("d");
  ASSERT_TRUE(tarvo_test::PathExists("d"));
  fs_fail_nth(kFsRemove, 1, EBUSY);
  EXPECT_THROW(safe_ut.ok_mkdir("d"), char*);
  EXPECT_EQ(errno, EBUSY);
  EXPECT_NE(Take().find("System: cannot delete d/_"), std::string::npos);

  // Without a fault the probe is gone again, and the one that stayed is
  // the only file in the folder.
  errno = 0;
  std::vector<std::string> left;
  fs_list("d", &left);
  ASSERT_EQ(left.size(), 1u);
  fs_unlink(("d/" + left[0]).c_str());
  safe_ut.ok_mkdir("d");
  fs_list("d", &left);
  EXPECT_TRUE(left.empty());
}

// A line after which the interpreter reports a host failure (here the
// closing of its capture file) may not have done its work: the run ends
// with the fatal block instead of going on, or leaving without it.
TEST_F(ProbeFaultTest, LineThatCannotRunRaises) {
  safe_ut.ok_mkdir("d");
  Write("d/f", "x");
  for (const char* line : {"rm -rf d/f", "tarvo_no_such_program x"}) {
    SCOPED_TRACE(line);
    errno = 0;
    // The first close is that of the removal of older capture files.
    fs_fail_nth(kFsClose, 2, EIO);
    EXPECT_THROW(safe_ut.ok_system(line), char*);
    EXPECT_EQ(errno, EIO);
    std::string out = Take();
    EXPECT_NE(out.find("\nexit.errno = 5"), std::string::npos) << out;
    EXPECT_NE(out.find("System: cannot run "), std::string::npos) << out;
    fs_fail_clear();
  }
}
