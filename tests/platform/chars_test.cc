// The shared character classes: which bytes each class holds, byte by
// byte, so that a reader, a writer and the command line parser that rely on
// one of them cannot drift apart unnoticed.
#include "platform/chars.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ClassCase {
  const char* name;
  bool (*holds)(char);
  std::string members;
};

TEST(CharClasses, HoldExactlyTheirBytes) {
  const ClassCase cases[] = {
      {"is_white", chars::is_white, " \t\n\r\v\f"},
      {"is_blank", chars::is_blank, " \t\r\v\f"},
      {"is_command_space", chars::is_command_space, " \t\r\n"},
  };
  for (const ClassCase& c : cases) {
    for (int b = 0; b < 256; ++b) {
      char ch = static_cast<char>(b);
      bool member = b != 0 && c.members.find(ch) != std::string::npos;
      EXPECT_EQ(member, c.holds(ch)) << c.name << " of byte " << b;
    }
  }
}

TEST(CharClasses, NullTextIsWhatFormattedOutputPrints) {
  EXPECT_STREQ("(null)", chars::or_null(nullptr));
  const char* text = "x";
  EXPECT_EQ(text, chars::or_null(text));
}

}  // namespace
