// Traces and dumps: entry traces, checkpoint lines, the dump formats and
// their bounds, ErrNo and show_object.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "exut_fixture.h"

namespace {

using TraceTest = ExutTest;

TEST_F(TraceTest, EntryTracesAndCheckpointsPrintWhileCallNrIsNotNegative) {
  exut.trace_entry("Btree.init");
  exut.checkpoint(42);
  call_nr = 0;
  exut.trace_entry("JYN.generate(");
  EXPECT_EQ("\n-> Btree.init\nLine 42\n-> JYN.generate(", Take());
  call_nr = -1;
  exut.trace_entry("quiet");
  exut.checkpoint(7);
  EXPECT_EQ("", Take());
}

TEST_F(TraceTest, CheckpointLinesShowAnyNumberAsPrintfWould) {
  for (int line : {0, 7, 10, 99999, -1, -350, INT_MAX, INT_MIN}) {
    exut.checkpoint(line);
    char want[32];
    snprintf(want, sizeof want, "\nLine %i", line);
    EXPECT_EQ(want, Take()) << line;
  }
}

TEST_F(TraceTest, CheckpointMacroPrintsItsOwnSourceLine) {
  int line = __LINE__ + 1;
  TARVO_CHECKPOINT();
  EXPECT_EQ("\nLine " + std::to_string(line), Take());
}

TEST_F(TraceTest, TraceTextWritesTheTextUnchanged) {
  exut.trace_text("a %s b\n");
  EXPECT_EQ("a %s b\n", Take());
}

TEST_F(TraceTest, DumpTextShowsAtMostTwoHundredCharacters) {
  std::string a199(199, 'x'), a200(200, 'y'), a250(250, 'z');
  struct Case {
    const char* text;
    std::string want;
  } cases[] = {
      {"abc", "\ncap = [abc]\n"},
      {"", "\ncap = []\n"},
      {nullptr, "\ncap = [( null )]\n"},
      {a199.c_str(), "\ncap = [" + a199 + "]\n"},
      {a200.c_str(), "\ncap = [" + a200 + " ... \n"},
      {a250.c_str(), "\ncap = [" + a250.substr(0, 200) + " ... \n"},
      {"100%d", "\ncap = [100%d]\n"},
  };
  for (const Case& c : cases) {
    exut.dump_text("cap", c.text);
    EXPECT_EQ(c.want, Take()) << (c.text ? c.text : "null");
  }
}

TEST_F(TraceTest, DumpLongShowsTheCharacterOfSmallLettersAndDigits) {
  struct Case {
    long value;
    std::string want;
  } cases[] = {
      {65, "\nk = 'A' = 65"},
      {-65, "\nk = 'A' = -65"},
      {48, "\nk = '0' = 48"},
      {122, "\nk = 'z' = 122"},
      {300, "\nk = 300"},
      {32, "\nk = 32"},  // a blank is no letter
      {0, "\nk = 0"},
      {321, "\nk = 321"},  // 256 + 'A': only magnitudes below 256 count
      {-2147483647L - 1, "\nk = -2147483648"},
      {LONG_MIN, "\nk = " + std::to_string(LONG_MIN)},
  };
  for (const Case& c : cases) {
    exut.dump_long("k", c.value);
    EXPECT_EQ(c.want, Take()) << c.value;
  }
}

TEST_F(TraceTest, DumpPointerUsesTheHostPointerFormat) {
  int x = 0;
  char want[64];
  snprintf(want, sizeof want, "\np = %p", (void*)&x);
  exut.dump_pointer("p", &x);
  EXPECT_EQ(want, Take());
}

TEST_F(TraceTest, DumpBytesIsSilentUntilFromProcIsBelowCallNr) {
  const char bytes[] = {'a', 0, 'b', 0};
  FROM_PROC = 2147483647;  // the default
  exut.dump_bytes("b", bytes, 4);
  EXPECT_EQ("", Take());
  FROM_PROC = 2;  // equal to call_nr: still silent
  exut.dump_bytes("b", bytes, 4);
  EXPECT_EQ("", Take());

  FROM_PROC = 0;
  exut.dump_bytes("b", bytes, 4);
  EXPECT_EQ("b = ...[a?b?]...\n", Take());
  exut.dump_bytes("b", bytes, 0);
  EXPECT_EQ("b = ...[]...\n", Take());
  exut.dump_bytes("b", nullptr, 9);
  EXPECT_EQ("b = ...[]...\n", Take());
}

TEST_F(TraceTest, DumpBytesShowsAtMost230Bytes) {
  FROM_PROC = 0;
  std::string bytes(300, 'q');
  bytes[229] = 'L';
  bytes[230] = 'X';
  exut.dump_bytes("b", bytes.data(), (long)bytes.size());
  EXPECT_EQ("b = ...[" + bytes.substr(0, 230) + "]...\n", Take());
}

TEST_F(TraceTest, ErrNoSetsErrnoAndWritesOnlyForNonZeroCodes) {
  errno = 7;
  exut.ErrNo(0, "file", 12);
  EXPECT_EQ(0, errno);
  EXPECT_EQ("", Take());

  exut.ErrNo(509, "safe_uts", 42);
  EXPECT_EQ(509, errno);
  EXPECT_EQ("\nErrNo(       NULL_pointer ) at     42.safe_uts\n", Take());

  exut.ErrNo(2, "f", 1234567);
  EXPECT_EQ(2, errno);
  char want[256];
  snprintf(want, sizeof want, "\nErrNo( %18s ) at %6i.%s\n", strerror(2), 1234567, "f");
  EXPECT_EQ(want, Take());
}

// A class that replaces `trace`, as the string set and the B-tree do.
class Traced : public standard {
 public:
  void trace(const char* caption, FILE*) override {
    con_printf("\ntraced %s", caption);
  }
};

TEST_F(TraceTest, ShowObjectCallsTheObjectsTrace) {
  Traced t;
  exut.show_object("tree", &t);
  EXPECT_EQ("\ntraced tree", Take());
}

}  // namespace
