// The code root must be empty before the new tree is written: a removal
// that fails leaves old files that would pass for output of this run.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "exec_ut/exec_ut.h"
#include "notation/JYN.h"
#include "platform/fs.h"

namespace {

namespace fs = std::filesystem;

class CodeRootEmptied : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tarvo-gen-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
    old_ = fs::current_path();
    fs::current_path(dir_);
    std::ofstream("d.jyn", std::ios::binary)
        << "t\n-  codeRoot ./out\n-  pack a\n\n-  -------------  C_One\n   x  p int32\n\n";
    fs::create_directories("out/sub");
    std::ofstream("out/old.cs") << "old\n";
    errno = 0;
    con_set_capture(&out_);
  }
  void TearDown() override {
    con_set_capture(nullptr);
    fs_fail_clear();
    exut.clear_message();
    errno = 0;
    fs::current_path(old_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  fs::path dir_;
  fs::path old_;
  std::string out_;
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
  EXPECT_FALSE(fs::exists("out/old.cs"));
  EXPECT_FALSE(fs::exists("out/sub"));
  EXPECT_TRUE(fs::exists("out/csharp/a.cs"));
  fs::remove_all("out");
  JYN model;
  model.generate("d.jyn");
  EXPECT_TRUE(fs::exists("out/csharp/a.cs"));
}

}  // namespace
