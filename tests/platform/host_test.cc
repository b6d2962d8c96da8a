#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/host.h"
#include "support/files.h"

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

// A non-blocking pipe whose reader is behind is waited for: every byte
// arrives, in order, and the write succeeds; a pipe whose reader has gone
// still refuses.
TEST(Host, WriteWaitsForANonBlockingPipe) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK), 0);
  std::string text;
  for (int i = 0; text.size() < (size_t{1} << 20); ++i) text += "line " + std::to_string(i) + "\n";
  std::string got;
  std::thread reader([&] {
    char buf[8192];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) {
      got.append(buf, (size_t)n);
      usleep(200);
    }
  });
  EXPECT_TRUE(platform_write_fd(fds[1], text.data(), text.size()));
  close(fds[1]);
  reader.join();
  EXPECT_TRUE(got == text) << got.size() << " of " << text.size() << " bytes";

  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK), 0);
  close(fds[0]);
  void (*was)(int) = signal(SIGPIPE, SIG_IGN);
  errno = 0;
  EXPECT_FALSE(platform_write_fd(fds[1], text.data(), text.size()));
  EXPECT_EQ(errno, EPIPE);
  signal(SIGPIPE, was);
  close(fds[1]);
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

using tarvo_test::PathExists;
using tarvo_test::ReadFile;
using tarvo_test::ScratchDir;
using tarvo_test::WriteFile;

// One of the run's own paths is made and registered in one step: what is
// made is registered as its kind, a making that fails registers nothing,
// and a path the registry refuses (too long for it) is not left behind.
TEST(Host, OwnPathIsMadeAndRegisteredInOneStep) {
  ScratchDir dir;
  std::string deep = dir.path().string();
  while (deep.size() < 1100) deep += "/" + std::string(200, 'd');
  ASSERT_TRUE(std::filesystem::create_directories(deep));
  struct Case {
    ScratchKind kind;
    std::string path;
    bool kept;
  } cases[] = {
      {ScratchKind::kFile, dir.file("file"), true},
      {ScratchKind::kFolder, dir.file("folder"), true},
      {ScratchKind::kFile, deep + "/file", false},
      {ScratchKind::kFolder, deep + "/folder", false},
  };
  for (const Case& c : cases) {
    auto make = [&c] {
      return c.kind == ScratchKind::kFolder ? mkdir(c.path.c_str(), 0700)
                           : open(c.path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    };
    const std::string what = c.path.substr(0, 80);
    int made = platform_make_scratch(c.path.c_str(), c.kind, make);
    const int err = errno;
    EXPECT_EQ(made >= 0, c.kept) << what;
    EXPECT_EQ(platform_is_scratch(c.path.c_str(), c.kind), c.kept) << what;
    EXPECT_EQ(PathExists(c.path), c.kept) << what;
    if (!c.kept) {
      EXPECT_EQ(err, ENAMETOOLONG) << what;
      continue;
    }
    if (c.kind == ScratchKind::kFile) close(made);
    platform_unregister_scratch(c.path.c_str());
    // Made again: what stands there now fails it, and nothing is registered.
    EXPECT_EQ(platform_make_scratch(c.path.c_str(), c.kind, make), -1) << what;
    EXPECT_EQ(errno, EEXIST) << what;
    EXPECT_FALSE(platform_is_scratch(c.path.c_str(), c.kind)) << what;
  }
}

// The cache advice for a long output stream changes no byte of the file:
// written with small steps, past the plain part and on through many steps,
// into a new file and appended to a file that already holds bytes, the
// file reads back as written.  A pipe and a closed descriptor get no advice
// and no errno.
TEST(Host, StreamAdviceKeepsEveryByte) {
  ScratchDir dir;
  for (bool append : {false, true}) {
    const std::string path = dir.file(append ? "appended" : "new");
    std::string expected;
    if (append) {
      expected = "kept before\n";
      WriteFile(path, expected);
    }
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), 0600);
    ASSERT_GE(fd, 0);
    StreamAdvice advice(fd, 64 * 1024, 16 * 1024);
    std::string piece;
    for (int i = 0; i < 200; ++i) {
      piece.assign(1000 + i * 37 % 9000, static_cast<char>('a' + i % 26));
      ASSERT_TRUE(platform_write_fd(fd, piece.data(), piece.size()));
      errno = 0;
      int error = 0;
      EXPECT_TRUE(advice.written(piece.size(), &error));
      EXPECT_EQ(errno, 0);
      EXPECT_EQ(error, 0);
      expected += piece;
    }
    close(fd);
    EXPECT_EQ(ReadFile(path), expected) << path;
  }
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  StreamAdvice on_pipe(ends[1], 0, 1);
  ASSERT_TRUE(platform_write_fd(ends[1], "x", 1));
  errno = 0;
  int error = 0;
  EXPECT_TRUE(on_pipe.written(1, &error));
  EXPECT_EQ(errno, 0);
  close(ends[0]);
  close(ends[1]);
  StreamAdvice on_closed(ends[1], 0, 1);
  EXPECT_TRUE(on_closed.written(1, &error));
  EXPECT_EQ(errno, 0);
  EXPECT_EQ(error, 0);
}
