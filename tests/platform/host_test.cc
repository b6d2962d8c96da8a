#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host.h"

// errno is the program's side channel between calls (a pending errno makes
// the next close refuse), so asking whether output is a terminal must not
// leave ENOTTY behind when it is a file or a pipe.
TEST(Host, TerminalQueryLeavesErrnoAlone) {
  int fd = open("/dev/null", O_RDONLY);
  ASSERT_GE(fd, 0);
  errno = 0;
  EXPECT_FALSE(platform_isatty(fd));
  EXPECT_EQ(errno, 0);
  close(fd);
}
