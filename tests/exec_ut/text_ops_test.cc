// The text operations owned by the execution-control object.
#include <cerrno>
#include <string>

#include "exut_fixture.h"

namespace {

using TextOpsTest = ExutTest;

TEST_F(TextOpsTest, StartsWith) {
  struct Case {
    const char* text;
    const char* prefix;
    int plain;
    int nocase;
  } cases[] = {
      {"abc", "ab", 1, 1},    {"abc", "", 1, 1},      {"", "", 1, 1},
      {"abc", "abc", 1, 1},   {"abc", "abcd", 0, 0},  {"", "a", 0, 0},
      {"abc", "AB", 0, 1},    {"DIR x", "dir ", 0, 1}, {"abc", "b", 0, 0},
      {"a[c", "A{", 0, 0},  // '[' and '{' differ by 32 but are no letters
      {"\x94x", "\x94", 1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.plain, exec_ut::starts_with(c.text, c.prefix)) << c.text << "|" << c.prefix;
    EXPECT_EQ(c.nocase, exec_ut::starts_with_nocase(c.text, c.prefix))
        << c.text << "|" << c.prefix;
  }
}

TEST_F(TextOpsTest, ReplaceCharCountsAndClearsErrno) {
  struct Case {
    std::string text;
    char from, to;
    int count;
    std::string want;
  } cases[] = {
      {"a/b/c", '/', '\\', 2, "a\\b\\c"},
      {"", '/', '\\', 0, ""},
      {"abc", 'x', 'y', 0, "abc"},
      {"aaa", 'a', 'a', 3, "aaa"},
      {"a/b", '/', '/', 1, "a/b"},
  };
  for (Case& c : cases) {
    errno = 7;
    EXPECT_EQ(c.count, exut.replace_char(c.text.data(), c.from, c.to)) << c.want;
    EXPECT_EQ(c.want, c.text);
    EXPECT_EQ(0, errno);
  }
}

TEST_F(TextOpsTest, ReplaceCharOfNullRaisesNullPointer) {
  EXPECT_THROW(exut.replace_char(nullptr, 'a', 'b'), char*);
  EXPECT_EQ(509, errno);
  EXPECT_NE(std::string::npos, Take().find(", errno = 509, prog\n[\n\nfaulty code\n\n]"));
}

}  // namespace
