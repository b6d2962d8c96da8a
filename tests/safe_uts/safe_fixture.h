// Shared fixture of the safe_uts tests: every test runs in a fresh folder
// of its own (capture files, "doo.vbs" and "x_show" land in the current
// folder), with console output captured, and the folder, errno and the
// show-commands flag are put back afterwards.
#ifndef TARVO_TESTS_SAFE_UTS_SAFE_FIXTURE_H_
#define TARVO_TESTS_SAFE_UTS_SAFE_FIXTURE_H_

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>

#include "exec_ut/exec_ut.h"
#include "safe_uts/safe_uts.h"
#include "support/child_process.h"

class SafeUtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    saved_cwd_ = buf;
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    call_nr = 2;
    show_commands_flag = 0;
    exut.clear_message();
    errno = 0;
    con_set_capture(&out_);
  }
  void TearDown() override {
    con_set_capture(nullptr);
    show_commands_flag = 0;
    exut.clear_message();
    EXPECT_EQ(chdir(saved_cwd_.c_str()), 0);
    errno = 0;
  }
  // Console output since the last call.
  std::string Take() {
    std::string s;
    s.swap(out_);
    return s;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static void Write(const std::string& path, const std::string& text) {
    tarvo_test::WriteFile(path, text);
  }
  static bool Exists(const std::string& path) { return tarvo_test::PathExists(path); }

  tarvo_test::ScratchDir dir_;
  std::string out_;

 private:
  std::string saved_cwd_;
};

#endif  // TARVO_TESTS_SAFE_UTS_SAFE_FIXTURE_H_
