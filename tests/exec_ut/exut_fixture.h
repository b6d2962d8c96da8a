// Shared fixture of the exec_ut tests: captures console output and puts the
// process-wide state that the tests touch back as the driver leaves it.
#ifndef TARVO_TESTS_EXEC_UT_EXUT_FIXTURE_H_
#define TARVO_TESTS_EXEC_UT_EXUT_FIXTURE_H_

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "exec_ut/exec_ut.h"
#include "support/console_fixture.h"

class ExutTest : public tarvo_test::ConsoleTest {
 protected:
  void SetUp() override {
    saved_from_proc_ = FROM_PROC;
    saved_show_at_ = SHOW_AT;
    last_checkpoint_text = "prog";
    ConsoleTest::SetUp();
  }
  void TearDown() override {
    ConsoleTest::TearDown();
    FROM_PROC = saved_from_proc_;
    SHOW_AT = saved_show_at_;
  }

 private:
  int32_t saved_from_proc_ = 0;
  int32_t saved_show_at_ = 0;
};

#endif  // TARVO_TESTS_EXEC_UT_EXUT_FIXTURE_H_
