// Shared fixture of the exec_ut tests: captures console output and puts the
// process-wide state that the tests touch back as the driver leaves it.
#ifndef TARVO_TESTS_EXEC_UT_EXUT_FIXTURE_H_
#define TARVO_TESTS_EXEC_UT_EXUT_FIXTURE_H_

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "exec_ut/exec_ut.h"

class ExutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_from_proc_ = FROM_PROC;
    saved_show_at_ = SHOW_AT;
    call_nr = 2;
    last_checkpoint_text = "prog";
    exut.clear_message();
    errno = 0;
    con_set_capture(&out_);
  }
  void TearDown() override {
    con_set_capture(nullptr);
    exut.clear_message();
    FROM_PROC = saved_from_proc_;
    SHOW_AT = saved_show_at_;
  }
  // What was written since the last call.
  std::string Take() {
    std::string s;
    s.swap(out_);
    return s;
  }

  std::string out_;

 private:
  int32_t saved_from_proc_ = 0;
  int32_t saved_show_at_ = 0;
};

#endif  // TARVO_TESTS_EXEC_UT_EXUT_FIXTURE_H_
