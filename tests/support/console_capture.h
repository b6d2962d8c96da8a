// console_capture: what a stretch of a test writes through the console
// writer, as it reaches descriptor 1.  The writer buffers, so it is flushed
// before the capture starts and before it ends.
#ifndef TARVO_TESTS_SUPPORT_CONSOLE_CAPTURE_H_
#define TARVO_TESTS_SUPPORT_CONSOLE_CAPTURE_H_

#include <gtest/gtest.h>

#include <string>

#include "exec_ut/exec_ut.h"

namespace tarvo_test {

template <typename F>
std::string CaptureConsole(F body) {
  con_flush();
  testing::internal::CaptureStdout();
  body();
  con_flush();
  return testing::internal::GetCapturedStdout();
}

}  // namespace tarvo_test

#endif  // TARVO_TESTS_SUPPORT_CONSOLE_CAPTURE_H_
