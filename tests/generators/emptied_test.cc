// The code root must be empty before the new tree is written: a removal
// that fails leaves old files that would pass for output of this run.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "exec_ut/exec_ut.h"
#include "notation/JYN.h"
#include "fault/fault_injection.h"
#include "platform/fs.h"
#include "support/console_fixture.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;

class CodeRootEmptied : public tarvo_test::ConsoleTest {
 protected:
  void SetUp() override {
    in_folder_ = std::make_unique<tarvo_test::InFolder>(dir_.path());
    ASSERT_TRUE(in_folder_->entered());
    std::ofstream("d.jyn", std::ios::binary)
        << "t\n-  codeRoot ./out\n-  pack a\n\n-  -------------  C_One\n   x  p int32\n\n";
    fs::create_directories("out/sub");
    std::ofstream("out/old.xsd") << "old\n";
    ConsoleTest::SetUp();
  }
  void TearDown() override {
    ConsoleTest::TearDown();
    fs_fail_clear();
    errno = 0;
    in_folder_.reset();
  }

  tarvo_test::ScratchDir dir_;  // outlives the stay in it

 private:
  std::unique_ptr<tarvo_test::InFolder> in_folder_;
};

TEST_F(CodeRootEmptied, FailedRemovalEndsTheRun) {
  JYN model;
  fs_fail_nth(kFsRemove, 1, EBUSY);
  EXPECT_THROW(model.generate("d.jyn"), char*);
  EXPECT_NE(out_.find("System: cannot empty the code root ./out: left over: "),
            std::string::npos)
      << out_;
  EXPECT_FALSE(fs::exists("out/csharp"));  // nothing new beside the old
}

TEST_F(CodeRootEmptied, RootEmptiedOrMissingIsWritten) {
  {
    JYN model;
    model.generate("d.jyn");
  }
  EXPECT_FALSE(fs::exists("out/old.xsd"));
  EXPECT_FALSE(fs::exists("out/sub"));
  EXPECT_TRUE(fs::exists("out/csharp/a.cs"));
  fs::remove_all("out");
  JYN model;
  model.generate("d.jyn");
  EXPECT_TRUE(fs::exists("out/csharp/a.cs"));
}

}  // namespace
