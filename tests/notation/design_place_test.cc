// design_place: offsets of the reader's text turned into lines and columns,
// the places that raises name, and the warning lines.
#include "notation/design_place.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include <string>
#include <utility>
#include <vector>

#include "support/console_fixture.h"
#include "support/files.h"

namespace {

class DesignPlaceTest : public tarvo_test::ConsoleTest {
 protected:
  // The reader's text: the file behind one leading line end.
  void Open(const std::string& file, const char* path = "d.jyn") {
    text_ = "\n" + file;
    place_.open(path, text_.data(), text_.size());
  }
  std::string LineColumn(long offset) {
    long line = 0;
    long column = 0;
    place_.line_column(offset, line, column);
    return std::to_string(line) + ":" + std::to_string(column);
  }
  // Offset of the first `what` of the file.
  long At(const std::string& what) { return static_cast<long>(text_.find(what)); }

  std::string text_;
  design_place place_;
};

TEST_F(DesignPlaceTest, OffsetsBecomeLinesAndColumnsInAnyOrder) {
  Open("title\n-  pack p\n\n\tx  p int32\nlast");
  struct Case {
    const char* what;
    const char* want;
  } cases[] = {
      {"title", "1:1"}, {"itle", "1:2"},    {"\n-  pack", "1:6"},
      {"-  pack", "2:1"}, {"p\n\n", "2:9"}, {"\n\tx", "3:1"},
      {"\tx", "4:1"},   {"x  p", "4:2"},    {"last", "5:1"},
  };
  // Forwards, backwards, and forwards again: the remembered line start must
  // never give a wrong answer, only save counting.
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) EXPECT_EQ(c.want, LineColumn(At(c.what))) << c.what;
    for (int i = sizeof cases / sizeof cases[0] - 1; i >= 0; --i) {
      EXPECT_EQ(cases[i].want, LineColumn(At(cases[i].what))) << cases[i].what;
    }
  }
  // The leading line end and the end of the text are places too.
  EXPECT_EQ("1:1", LineColumn(0));
  EXPECT_EQ("5:5", LineColumn(static_cast<long>(text_.size())));
  EXPECT_EQ("5:5", LineColumn(static_cast<long>(text_.size()) + 100));
}

TEST_F(DesignPlaceTest, ChangesToTheReadersTextDoNotMoveLines) {
  Open("t\n-  ---  C_A\n   x  p int32\n");
  const long member = At("x  p");
  const long cut = At("\n   x");
  // The reader cuts words out of its text with zero bytes, line ends
  // included; the place keeps the text as the file had it.
  for (char& c : text_) {
    if (c == '\n') c = 0;
  }
  EXPECT_EQ("3:4", LineColumn(member));
  EXPECT_TRUE(place_.was_line_end(cut));
  EXPECT_FALSE(place_.was_blank(cut));
  EXPECT_FALSE(place_.was_line_end(-1));
  EXPECT_FALSE(place_.was_line_end(static_cast<long>(text_.size())));
}

TEST_F(DesignPlaceTest, BlanksAreKnownUnderTheReadersChanges) {
  // A zero byte of the file is no blank; a cut word's zero and a line end
  // put over a blank are.
  Open(std::string("t\n-  use A B\n x\0y\n", 18));
  const long use_blank = At(" B");
  const long cut = At("A ") - 1;
  const long file_zero = At("x") + 1;
  text_[use_blank] = '\n';
  text_[cut] = 0;
  EXPECT_TRUE(place_.was_blank(use_blank));
  EXPECT_TRUE(place_.was_blank(cut));
  EXPECT_FALSE(place_.was_blank(file_zero));
  EXPECT_FALSE(place_.was_blank(At("x")));
  EXPECT_FALSE(place_.was_blank(At("\n x")));
  EXPECT_TRUE(place_.was_blank(At(" x")));
  EXPECT_FALSE(place_.was_blank(-1));
  place_.end_reading();
  EXPECT_FALSE(place_.was_blank(At(" x"))) << "the text is no longer looked at";
  EXPECT_EQ("3:2", LineColumn(At("x")));
}

TEST_F(DesignPlaceTest, LinesOfALongTextAcrossManyBlocks) {
  // Lines of every length around the bit words' and blocks' sizes.
  std::string file;
  std::vector<std::pair<long, std::string>> want;
  long line = 0;
  for (int n = 0; n < 9000; n += 37) {
    ++line;
    want.push_back({static_cast<long>(file.size()) + 1, std::to_string(line) + ":1"});
    want.push_back({static_cast<long>(file.size()) + 1 + n,
                    std::to_string(line) + ":" + std::to_string(n + 1)});
    file += std::string(n, 'a') + "\n";
  }
  Open(file);
  for (const auto& w : want) EXPECT_EQ(w.second, LineColumn(w.first)) << w.first;
}

// Stretches without line ends, with a line end at every byte and in
// between, across the index's blocks: every offset gives the line and column
// that counting gives.
TEST_F(DesignPlaceTest, LinesOfSparseAndDenseStretches) {
  std::string file;
  file += std::string(70000, 'a');
  file += std::string(140000, '\n');
  for (int i = 0; i < 30000; ++i) file += (i % 3 == 0) ? "\n" : "ab\n";
  file += std::string(200000, '\0') + "x\n\n";
  for (int i = 0; i < 5000; ++i) file += std::string(static_cast<size_t>(i % 40), 'b') + "\n";
  Open(file);
  long line = 1;
  long start = 1;
  long counted = 1;  // the line ends in [1, counted) are counted
  for (long offset = 1; offset < static_cast<long>(text_.size()); offset += 7) {
    for (; counted < offset; ++counted) {
      if (text_[counted] == '\n') {
        ++line;
        start = counted + 1;
      }
    }
    ASSERT_EQ(std::to_string(line) + ":" + std::to_string(offset - start + 1), LineColumn(offset))
        << offset;
    ASSERT_EQ(text_[offset] == '\n', place_.was_line_end(offset)) << offset;
  }
}

// What the index keeps is bounded by the lines, not by the bytes: a long
// text of zero bytes (a sparse file) costs next to nothing, and a text of
// line ends no more than a bit a byte.
TEST_F(DesignPlaceTest, IndexIsBoundedByLinesNotBytes) {
  const size_t size = size_t{16} << 20;
  Open("t\n" + std::string(size, '\0') + "\n");
  EXPECT_LT(place_.index_bytes(), size_t{32} << 10) << "16 MB of zero bytes";
  EXPECT_EQ("3:1", LineColumn(static_cast<long>(size) + 4));
  Open(std::string(size_t{8} << 20, '\n'));
  EXPECT_LE(place_.index_bytes(), (size_t{8} << 20) / 8 + (size_t{4} << 10)) << "8 MB of line ends";
  std::string lines;
  for (int i = 0; i < 100000; ++i) lines += "-  pack p" + std::to_string(i) + "\n";
  Open(lines);
  EXPECT_LE(place_.index_bytes(), 100000 * 2 + (size_t{4} << 10)) << "100,000 lines";
  // Zero bytes of many lines: one span a line.
  std::string zeros;
  for (int i = 0; i < 1000; ++i) zeros += std::string("a\0b\0\0c\n");
  Open(zeros);
  EXPECT_LE(place_.index_bytes(), 1000 * 16 + 1000 * 2 + (size_t{4} << 10)) << "a zero a line";
}

// "<file>:<line>:<column>" of a place.
std::string Spelled(const input_position& at) {
  return at.file + ":" + std::to_string(at.line) + ":" + std::to_string(at.column);
}

TEST_F(DesignPlaceTest, WhereNamesThePlaceOnlyWhenARaiseConcernsTheDesign) {
  input_position where;
  EXPECT_FALSE(place_.where("JYN", where)) << "no design open";
  Open("t\n-  ++ x\n", "dir/d.jyn");
  EXPECT_FALSE(place_.where("JYN", where)) << "no place yet";

  // While reading, every raise is about the design.
  place_.reading_at(At("++"));
  for (const char* unit : {"JYN", "str_set", "Btree", "safe_uts"}) {
    ASSERT_TRUE(place_.where(unit, where)) << unit;
    EXPECT_EQ("dir/d.jyn:2:4", Spelled(where));
  }
  // After reading, only the model's own refusals are.
  {
    design_place::checking_scope scope(place_, At("x\n"));
    EXPECT_TRUE(place_.where("generators", where));
    EXPECT_EQ("dir/d.jyn:2:7", Spelled(where));
    EXPECT_TRUE(place_.where("JYN", where));
    EXPECT_FALSE(place_.where("safe_uts", where));
    EXPECT_FALSE(place_.where("Btree", where));
  }
  // The scope gives the place before back.
  ASSERT_TRUE(place_.where("safe_uts", where));
  EXPECT_EQ("dir/d.jyn:2:4", Spelled(where));
  place_.forget();
  EXPECT_FALSE(place_.where("JYN", where));
}

TEST_F(DesignPlaceTest, RaiseWritesTheCompilerLineToStandardErrorOnly) {
  Open("t\n-  ++ x\n");
  place_.reading_at(At("++"));
  exut.append_msg("System: first\nsecond\n");
  EXPECT_THROW(TARVO_RAISE("JYN"), char*);
  EXPECT_EQ("d.jyn:2:4: error: System: first second\n", TakeErr());
  EXPECT_THROW(TARVO_RAISE("JYN"), char*);
  EXPECT_EQ("d.jyn:2:4: error: faulty code\n", TakeErr());
  // Standard output shows the block as it always did.
  std::string out = Take();
  EXPECT_NE(std::string::npos, out.find("[\n\nSystem: first\nsecond\n\n\n]")) << out;
  EXPECT_EQ(std::string::npos, out.find("d.jyn:")) << out;
}

TEST_F(DesignPlaceTest, DestroyedPlaceIsNoLongerAsked) {
  {
    design_place gone;
    std::string text = "\nt\n";
    gone.open("gone.jyn", text.data(), text.size());
    gone.reading_at(1);
    EXPECT_EQ(&gone, exut.current_input_place());
  }
  EXPECT_EQ(nullptr, exut.current_input_place());
  EXPECT_THROW(TARVO_RAISE("JYN"), char*);
  EXPECT_EQ(0u, TakeErr().find("tarvo: error: ")) << "no place named";
}

TEST_F(DesignPlaceTest, WarningsNameTheirPlace) {
  static constexpr design_note kFirst{2901, "first"};
  static constexpr design_note kBlanks{2902, "blanks %s"};
  place_.warn(1, kFirst);
  Open("t\n-  ---  C_A  \n");
  place_.warn(At("  \n"), kBlanks, "here");
  place_.warn(At("t\n"), kFirst);
  place_.warn(-1, kFirst);
  EXPECT_EQ("d.jyn:2:12: warning: blanks here\nd.jyn:1:1: warning: first\n", TakeErr());
}

// Each kind of line keeps its code: errors from 1001, warnings from 2001,
// no code twice, and the README's table lists every one.
TEST(DesignNotes, EveryKindHasACodeOfItsOwnThatTheReadmeLists) {
  const std::string readme = tarvo_test::ReadFile(std::string(TARVO_SOURCE_DIR) + "/README.md");
  std::set<int> codes;
  for (const design_note* note : design_notes::kAll) {
    SCOPED_TRACE(note->format);
    EXPECT_TRUE(codes.insert(note->code).second) << "code " << note->code << " twice";
    EXPECT_TRUE((note->code > 1000 && note->code < 2000) || (note->code > 2000 && note->code < 3000))
        << note->code;
    char name[16];
    snprintf(name, sizeof name, "TARVO%04d", note->code);
    EXPECT_NE(std::string::npos, readme.find(std::string("| `") + name + "` |")) << name;
  }
}

}  // namespace
