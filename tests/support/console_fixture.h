// console_fixture: the base of test fixtures that look at what the code
// under test prints.  Console output and standard error go to strings
// instead of the terminal, and the process-wide state that a raise or a check leaves
// behind (call_nr, the message buffer, errno) starts each test as the
// driver sets it.
#ifndef TARVO_TESTS_SUPPORT_CONSOLE_FIXTURE_H_
#define TARVO_TESTS_SUPPORT_CONSOLE_FIXTURE_H_

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "exec_ut/exec_ut.h"

namespace tarvo_test {

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    call_nr = 2;
    exut.clear_message();
    errno = 0;
    con_set_capture(&out_);
    con_set_err_capture(&err_);
  }
  void TearDown() override {
    con_set_capture(nullptr);
    con_set_err_capture(nullptr);
    exut.clear_message();
  }
  // Console output since the last call.
  std::string Take() {
    std::string s;
    s.swap(out_);
    return s;
  }
  // Standard error since the last call.
  std::string TakeErr() {
    std::string s;
    s.swap(err_);
    return s;
  }

  std::string out_;
  std::string err_;
};

}  // namespace tarvo_test

#endif  // TARVO_TESTS_SUPPORT_CONSOLE_FIXTURE_H_
