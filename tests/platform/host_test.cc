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

// Discarding gives back only whole pages inside the range: the bytes around
// them, on pages the range covers only in part, keep what was written, and
// the region stays usable and is freed as a whole.
TEST(Host, DiscardedPagesLeaveTheRestOfTheRegion) {
  const size_t size = 64 * 4096;
  char* region = static_cast<char*>(platform_alloc_pages(size));
  ASSERT_NE(region, nullptr);
  for (size_t i = 0; i < size; ++i) region[i] = static_cast<char>('a' + i % 26);
  errno = 0;
  platform_discard_pages(region + 100, 8 * 4096);     // cuts into two pages
  platform_discard_pages(nullptr, 4096);              // nothing
  platform_discard_pages(region + 3 * 4096 + 1, 10);  // no whole page
  EXPECT_EQ(errno, 0);
  for (size_t i = 0; i < 100; ++i) ASSERT_EQ(region[i], 'a' + i % 26) << i;
  for (size_t i = 9 * 4096; i < size; ++i) ASSERT_EQ(region[i], 'a' + i % 26) << i;
  region[5 * 4096] = 'x';
  EXPECT_EQ(region[5 * 4096], 'x');
  platform_free_pages(region, size);
}

// A large region is placed where large pages fit, with the unused ends of
// its mapping given back: every byte of it, to the last one, is there and
// zero, and errno is left alone.
TEST(Host, LargeRegionsAreWholeAndZero) {
  for (size_t size : {size_t{2} << 20, (size_t{2} << 20) + 1, (size_t{5} << 20) + 123,
                      (size_t{4} << 20) - 16}) {
    errno = 0;
    auto* region = static_cast<unsigned char*>(platform_alloc_pages(size));
    ASSERT_NE(region, nullptr) << size;
    EXPECT_EQ(errno, 0);
    for (size_t i = 0; i < size; i += 4096) ASSERT_EQ(region[i], 0) << size << " at " << i;
    EXPECT_EQ(region[size - 1], 0) << size;
    region[0] = 1;
    region[size - 1] = 2;
    EXPECT_EQ(region[0] + region[size - 1], 3);
    platform_free_pages(region, size);
  }
}
