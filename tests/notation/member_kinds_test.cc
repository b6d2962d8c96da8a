// The table of member kinds: what each letter means to the reader and the
// writers.
#include <gtest/gtest.h>

#include "notation/member_kinds.h"

namespace {

TEST(MemberKinds, EachLetterOnceWithItsBody) {
  const struct {
    char letter;
    MemberBody body;
  } cases[] = {
      {'m', MemberBody::kMethod},
      {'t', MemberBody::kNone},  // read, but no writer has a text for it
      {'p', MemberBody::kProperty},
      {'c', MemberBody::kConstructor},
  };
  for (const auto& c : cases) {
    const MemberKind* kind = member_kind(c.letter);
    ASSERT_NE(kind, nullptr) << c.letter;
    EXPECT_EQ(kind->letter, c.letter);
    EXPECT_TRUE(kind->read) << c.letter;
    EXPECT_EQ(kind->body, c.body) << c.letter;
    EXPECT_EQ(member_body(c.letter), c.body) << c.letter;
  }
  EXPECT_EQ(sizeof kMemberKinds / sizeof kMemberKinds[0], sizeof cases / sizeof cases[0]);
}

TEST(MemberKinds, OtherLettersAreNoKind) {
  for (char letter : {'x', 'M', 'P', ' ', '\0', 'C'}) {
    EXPECT_EQ(member_kind(letter), nullptr) << int(letter);
    EXPECT_EQ(member_body(letter), MemberBody::kNone) << int(letter);
  }
}

}  // namespace
