// Shared fixture of the safe_uts tests: every test runs in a fresh folder
// of its own (capture files, "doo.vbs" and "x_show" land in the current
// folder), with console output captured, and the folder, errno and the
// show-commands flag are put back afterwards.
#ifndef TARVO_TESTS_SAFE_UTS_SAFE_FIXTURE_H_
#define TARVO_TESTS_SAFE_UTS_SAFE_FIXTURE_H_

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>

#include "exec_ut/exec_ut.h"
#include "safe_uts/safe_uts.h"
#include "support/child_process.h"
#include "support/console_fixture.h"
#include "support/files.h"

class SafeUtTest : public tarvo_test::ConsoleTest {
 protected:
  void SetUp() override {
    in_folder_ = std::make_unique<tarvo_test::InFolder>(dir_.path());
    ASSERT_TRUE(in_folder_->entered());
    show_commands_flag = 0;
    ConsoleTest::SetUp();
  }
  void TearDown() override {
    ConsoleTest::TearDown();
    show_commands_flag = 0;
    in_folder_.reset();
    errno = 0;
  }
  static std::string Read(const std::string& path) { return tarvo_test::ReadFile(path); }
  static void Write(const std::string& path, const std::string& text) {
    tarvo_test::WriteFile(path, text);
  }
  static bool Exists(const std::string& path) { return tarvo_test::PathExists(path); }

  tarvo_test::ScratchDir dir_;

 private:
  std::unique_ptr<tarvo_test::InFolder> in_folder_;
};

#endif  // TARVO_TESTS_SAFE_UTS_SAFE_FIXTURE_H_
