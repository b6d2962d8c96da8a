// Text and number operations of the utility object, and its byte dump.
#include <cstdlib>
#include <cstring>
#include <string>

#include "safe_fixture.h"

using TextTest = SafeUtTest;

TEST_F(TextTest, Searches) {
  const char* t = "a.b.c";
  // ok_find answers a pointer into the text at the first match, so "b.c" in "a.b.c" gives t+2. An
  // empty pattern matches at the start.
  EXPECT_EQ(safe_ut.ok_find("b.c", t), t + 2);
  EXPECT_EQ(safe_ut.ok_find("", t), t);
  EXPECT_EQ(safe_ut.ok_find("x", t), nullptr);
  EXPECT_EQ(safe_ut.ok_in('.', t), t + 1);
  EXPECT_EQ(safe_ut.ok_in('x', t), nullptr);
  // ok_last answers the last match of the character, or the start of the text when there is none.
  // Asking for 0 finds the terminator, so "abc" gives abc+3.
  EXPECT_EQ(safe_ut.ok_last(t, '.'), t + 3);
  const char* abc = "abc";
  EXPECT_EQ(safe_ut.ok_last(abc, '.'), abc);
  EXPECT_EQ(safe_ut.ok_last(abc, 0), abc + 3);
  const char* bars = "x|y|z";
  // ok_after_last points just behind the last match, or at the start when there is none. Matches
  // may overlap: "aa" in "aaa" last starts at 1, so the answer is 1+2=3.
  EXPECT_EQ(safe_ut.ok_after_last(bars, "|"), bars + 4);
  EXPECT_EQ(safe_ut.ok_after_last(bars, "q"), bars);
  const char* overlap = "aaa";
  EXPECT_EQ(safe_ut.ok_after_last(overlap, "aa"), overlap + 3);
}

TEST_F(TextTest, NullTextsRaise) {
  EXPECT_THROW(safe_ut.ok_in('a', nullptr), char*);
  EXPECT_THROW(safe_ut.ok_last(nullptr, 'a'), char*);
  EXPECT_THROW(safe_ut.ok_after_last(nullptr, "a"), char*);
  // After each null raise, errno is 509.
  EXPECT_EQ(errno, 509);
}

TEST_F(TextTest, UpperAndNameCharacters) {
  EXPECT_EQ(safe_ut.ok_upper('a'), 'A');
  EXPECT_EQ(safe_ut.ok_upper('Z'), 'Z');
  EXPECT_EQ(safe_ut.ok_upper('1'), '1');
  // Besides ASCII letters, these three high bytes are each mapped to another high byte.
  EXPECT_EQ((unsigned char)safe_ut.ok_upper((char)0x94), 0x99);
  EXPECT_EQ((unsigned char)safe_ut.ok_upper((char)0x84), 0x8E);
  EXPECT_EQ((unsigned char)safe_ut.ok_upper((char)0x81), 0x9A);
  for (unsigned c : {(unsigned)'a', (unsigned)'Z', (unsigned)'7', (unsigned)'$', (unsigned)'_', 0x94u, 0x84u, 0x81u, 0x99u, 0x8Eu, 0x9Au, 0xE1u}) {
    // Letters, digits, '$', '_' and the listed high bytes count as name characters. 0xE1 is among
    // them, but 0xE4 is not.
    EXPECT_TRUE(safe_uts::is_name_char((unsigned char)c)) << c;
  }
  for (unsigned c : {(unsigned)'-', (unsigned)'.', (unsigned)' ', 0xE4u, 0u, (unsigned)'%', (unsigned)'/'}) {
    EXPECT_FALSE(safe_uts::is_name_char((unsigned char)c)) << c;
  }
}

TEST_F(TextTest, Getenv) {
  setenv("TARVO_T_VAR", "value", 1);
  // The name is matched in any letter case. An unset variable gives an empty string, not null.
  EXPECT_STREQ(safe_ut.ok_getenv("TARVO_T_VAR"), "value");
  EXPECT_STREQ(safe_ut.ok_getenv("tarvo_t_var"), "value");  // any letter case
  unsetenv("TARVO_T_VAR");
  EXPECT_STREQ(safe_ut.ok_getenv("TARVO_T_VAR"), "");
  EXPECT_THROW(safe_ut.ok_getenv("A B"), char*);
  EXPECT_NE(Take().find("name = (A B)"), std::string::npos);
  // A null name gives an empty string and sets errno to 509, while a name with a space raises and
  // dumps it.
  EXPECT_STREQ(safe_ut.ok_getenv(nullptr), "");
  EXPECT_EQ(errno, 509);
}

TEST_F(TextTest, ExpandEnv) {
  setenv("TARVOX", "/v", 1);
  setenv("MY", "m", 1);
  struct Case {
    const char* source;
    const char* expected;
  } cases[] = {
      {"plain\\text", "plain\\text"},
      {"%TARVOX%\\x", "/v\\x"},
      {"%TARVOX\\x", "/v\\x"},
      {"%MY_DIR\\a", "m_DIR\\a"},
      {"%1x", "x"},
      {"%UNSET_TARVO_Q%", "_TARVO_Q"},
      {"end%", "end"},
  };
  // UNSET must be unset, or the "%UNSET_TARVO_Q%" row would not expand to nothing.
  unsetenv("UNSET");
  for (const Case& c : cases) {
    // 500 characters plus a terminator.
    char target[501];
    safe_ut.expand_env(target, c.source);
    EXPECT_STREQ(target, c.expected) << c.source;
    EXPECT_EQ(errno, 0);
  }
  unsetenv("TARVOX");
  unsetenv("MY");
}

TEST_F(TextTest, ExpandEnvRefusesResultsOf500CharactersWithoutOverflow) {
  char target[501 + 16];
  // The buffer is filled with 'G' and is 16 bytes longer than the bound, so any write past byte
  // 500 would show.
  memset(target, 'G', sizeof target);
  EXPECT_THROW(safe_ut.expand_env(target, std::string(600, 'a').c_str()), char*);
  EXPECT_EQ(target[501], 'G');  // nothing written behind the 501 bytes
  std::string out = Take();
  EXPECT_NE(out.find("\nk = 500"), std::string::npos) << out.substr(0, 200);
  // A long value makes a long result just the same.
  setenv("TARVOLONG", std::string(499, 'v').c_str(), 1);
  EXPECT_THROW(safe_ut.expand_env(target, "%TARVOLONG%/xx"), char*);
  unsetenv("TARVOLONG");
  char fits[501];
  safe_ut.expand_env(fits, std::string(499, 'a').c_str());
  EXPECT_EQ(strlen(fits), 499u);
}

// The bound lies exactly at 500 characters, whether they come from the
// source or from a variable's value.
TEST_F(TextTest, ExpandEnvBoundIsExactly500) {
  // With 497 characters, the totals in the table land just on either side of 500.
  setenv("TARVOFILL", std::string(497, 'v').c_str(), 1);
  struct Case {
    std::string source;
    bool refused;
  } cases[] = {
      {std::string(499, 'a'), false},
      {std::string(500, 'a'), true},
      {"%TARVOFILL%/x", false},    // 497 + 2 = 499
      {"%TARVOFILL%/xy", true},    // 497 + 3 = 500
      {"ab%TARVOFILL%y", true},    // 2 + 497 + 1 = 500
  };
  for (const Case& c : cases) {
    char target[501];
    if (c.refused) {
      EXPECT_THROW(safe_ut.expand_env(target, c.source.c_str()), char*)
          << c.source.size();
      EXPECT_NE(Take().find("\nk = 500"), std::string::npos);
    } else {
      safe_ut.expand_env(target, c.source.c_str());
      EXPECT_EQ(strlen(target), 499u);
    }
  }
  unsetenv("TARVOFILL");
}

TEST_F(TextTest, Long) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {
      {"  -007", -7},         {"abc", 0},       {"2147483647", 2147483647},
      {"\t42x", 42},          {"\n12", 0},      {"-", 0},
      {"0000000000000001", 1}, {"-2147483648", INT32_MIN},
      {"4294967295", -1},  // ten digits above the bound wrap
  };
  for (const Case& c : cases) {
    EXPECT_EQ(safe_ut.ok_long(c.text, "caller.cc", 3), c.value) << c.text;
  }
  // Eleven digits raise, and the dump names the text together with the caller's file and line as
  // passed in.
  const char* eleven = "12345678901";
  EXPECT_THROW(safe_ut.ok_long(eleven, "caller.cc", 3), char*);
  std::string out = Take();
  EXPECT_NE(out.find("\nstr = [12345678901]"), std::string::npos);
  EXPECT_NE(out.find("\nFile = [caller.cc]"), std::string::npos);
  EXPECT_NE(out.find("\nLine = 3"), std::string::npos);
}

TEST_F(TextTest, ShowBytes) {
  const char bytes[] = {'a', 0, 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l'};
  // A count of 0 shows 11 bytes, and the zero byte is shown as '?'.
  safe_ut.show_bytes("cap", bytes, 0);  // 0 shows 11 bytes
  EXPECT_EQ(Take(), "\ncap = ...[a?bcdefghij]... call_nr 2\n");
  safe_ut.show_bytes("?q", bytes, 3);
  // A name starting with '?' also prints the byte values, separated by '/', before the usual line.
  EXPECT_EQ(Take(), "\n?/97/0/98\n|\n?q = ...[a?b]... call_nr 2\n");
  std::string big(5000, 'z');
  safe_ut.show_bytes("big", big.data(), 5000);
  // Of 5000 bytes, only 3000 are shown.
  EXPECT_EQ(Take().size(), std::string("\nbig = ...[]... call_nr 2\n").size() + 3000);
  EXPECT_THROW(safe_ut.show_bytes(nullptr, bytes, 1), char*);
  EXPECT_THROW(safe_ut.show_bytes("c", nullptr, 1), char*);
}

// The 32nd call writes "x_show"; other tests move the call counter, so the
// count runs in a fresh run of the binary.
TEST_F(TextTest, ShowBytesWritesXShowAtThe32ndCall) {
  if (getenv("TARVO_FRESH_SHOW") != nullptr) {
    // In the child, 31 calls leave no "x_show" file, and the 32nd writes it.
    for (int i = 1; i <= 31; ++i) safe_ut.show_bytes("c", "x", 1);
    EXPECT_FALSE(Exists("x_show"));
    safe_ut.show_bytes("c", "x", 1);
    EXPECT_EQ(Read("x_show"), "showStr 33");
    return;
  }
  tarvo_test::ChildResult r = tarvo_test::RunProgram(
      {"/proc/self/exe", "--gtest_filter=TextTest.ShowBytesWritesXShowAtThe32ndCall"},
      dir_.path(), {.env = {"TARVO_FRESH_SHOW=1"}});
  EXPECT_EQ(r.exit_code(), 0) << r.out;
}

// A zeroed array is zero at every place each time it is assigned, also after
// a larger or a smaller one was held and written.
TEST(ZeroedArray, EveryAssignmentIsAllZero) {
  zeroed_array<uint64_t> a;
  EXPECT_TRUE(a.empty());
  // The sizes go up, down to 3 and 0, then up again. After each assignment every element is
  // checked for 0, then all are set to all ones, so leftovers from the previous size would be
  // caught.
  for (size_t n : {size_t{1}, size_t{1} << 20, size_t{3}, size_t{0}, size_t{70000}}) {
    a.assign_zero(n);
    ASSERT_EQ(a.size(), n);
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(a[i], 0u) << n << " at " << i;
    for (size_t i = 0; i < n; ++i) a[i] = ~uint64_t{0};
  }
}
