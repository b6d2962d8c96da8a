// What standard output shows of the reading of a design: every entry found
// by the read buffer's search (its entry trace and checkpoint, the last
// search, which finds none, included), the dumps of entry texts that reach
// the end of the design with the search's stop mark (a line end) behind
// the text, and the read buffer closed only after the classes are linked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/files.h"
#include "support/tarvo_run.h"

namespace {

// A search's entry trace; its checkpoint follows (behind the trace of an
// advance, when the search met the end of the text within a pattern's
// length).
const std::string kSearch = "\n-> rBuffer.find\n";

size_t Count(const std::string& out, const std::string& text) {
  size_t n = 0;
  for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
  return n;
}

tarvo_test::ChildResult RunDesign(const tarvo_test::ScratchDir& scratch, const std::string& design) {
  tarvo_test::WriteFile(scratch.path() / "d.jyn", design);
  return tarvo_test::RunTarvoLogged(scratch.path(), "d");
}

void ExpectInOrder(const std::string& out, const std::vector<std::string>& texts) {
  std::string missing;
  EXPECT_NE(tarvo_test::FindInOrder(out, texts, &missing), std::string::npos)
      << "missing in order: [" << missing << "]\n" << out;
}

TEST(ReaderTrace, EntriesAreSearchedAndDumpsReachTheStopMark) {
  tarvo_test::ScratchDir scratch;
  tarvo_test::ChildResult run = RunDesign(scratch, "T\n-  pack p\n-  ---  C_A\n   x  m int\n");
  ASSERT_EQ(run.exit_code(), 0) << run.out;
  ExpectInOrder(run.out, {"\n-> rBuffer.open", kSearch + "Line ",
                          "\nc = [pack p\n-  ---  C_A\n   x  m int\n\n]\n",
                          "\npack = [p]\n", kSearch, "\nc = [---  C_A\n   x  m int\n\n]\n",
                          "\nc+4-4 = [x  m int\n\n]\n", "\nme->returns = [int]\n",
                          "\ne+2-2 = [\n\n]\n", "\ne+5-5 = [\n\n]\n", kSearch,
                          "\n-> JYN.link_classes(", "\n-> rBuffer.~rBuffer",
                          "\n-> JYN.check_output_places"});
  EXPECT_EQ(Count(run.out, kSearch), 3u);
  EXPECT_EQ(Count(run.out, "\n-> rBuffer.~rBuffer"), 1u);
}

// The text always ends with a line end, and the search that finds no more
// entries ends the reading however the design ends.
TEST(ReaderTrace, EndOfTheDesign) {
  struct Case {
    const char* name;
    std::string design;
    size_t searches;
    std::vector<std::string> dumps;  // in this order
  } cases[] = {
      {"last_entry_without_line_end", "T\n-  pack p\n-  ---  C_A\n   x  m int",
       3, {"\nc+4-4 = [x  m int\n\n]\n", "\ne+2-2 = [\n\n]\n", "\ne+5-5 = [\n\n]\n"}},
      {"package_line_last_without_line_end", "T\n-  pack p", 2,
       {"\nc = [pack p\n\n]\n", "\npack = [p]\n"}},
      {"value_last_without_line_end", "T\n-  pack p\n-  ---  C_A\n   x  p int = 5", 3,
       {"\nc+4-4 = [x  p int = 5\n\n]\n", "\ne+5-5 = [= 5\n\n]\n"}},
      {"interface_last", "T\n-  pack p\n-  ---  I_A\n   f  m int\n", 3,
       {"\nc = [f  m int\n\n]\n", "\ne+2-2 = [\n\n]\n", "\nnn->name+88-88 = [A]\n"}},
      {"empty_design", "", 1, {}},
      {"only_a_title", "Title", 1, {}},
      {"only_a_title_and_its_line_end", "Title\n", 1, {}},
      {"entry_on_the_first_line_only", "-  pack p", 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tarvo_test::ScratchDir scratch;
    tarvo_test::ChildResult run = RunDesign(scratch, c.design);
    ASSERT_EQ(run.exit_code(), 0) << run.out;
    EXPECT_EQ(Count(run.out, kSearch), c.searches) << run.out;
    if (!c.dumps.empty()) ExpectInOrder(run.out, c.dumps);
    if (c.searches == 1) {
      EXPECT_EQ(run.out.find("\nc = ["), std::string::npos);
    }
    // The last search comes before the linking, the buffer's close after it.
    ExpectInOrder(run.out, {kSearch, "\n-> JYN.link_classes(", "\n-> rBuffer.~rBuffer"});
    EXPECT_EQ(run.out.find("Infinite loop"), std::string::npos);
  }
}

// A list of classes not specified here puts its stop mark, "}\n", behind
// the text before it is scanned; the searches after it put back only their
// line end, so every dump that reaches the end of the text shows the list's
// line end behind the search's.
TEST(ReaderTrace, ListStopMarkStaysBehindTheText) {
  const std::string list = "-  Classes not specified here:\n   {\n   a.X\n   }\n";
  struct Case {
    const char* name;
    std::string design;
    std::vector<std::string> dumps;  // in this order
  } cases[] = {
      {"package_line_after_the_list", "T\n" + list + "-  pack p\n",
       {"\nc = [Classes not specified here:\n", "\nc = [pack p\n\n\n]\n", "\npack = [p]\n"}},
      {"package_line_after_the_list_without_line_end", "T\n" + list + "-  pack p",
       {"\nc = [pack p\n\n\n]\n"}},
      {"class_after_the_list", "T\n-  pack p\n" + list + "-  ---  C_A\n   x  m int\n",
       {"\nc = [---  C_A\n   x  m int\n\n\n]\n", "\nc+4-4 = [x  m int\n\n\n]\n",
        "\ne+2-2 = [\n\n\n]\n", "\ne+5-5 = [\n\n\n]\n"}},
      {"list_is_the_last_entry", "T\n-  pack p\n" + list,
       {"\nc = [pack p\n-  Classes not specified here:\n   {\n   a.X\n   }\n\n]\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tarvo_test::ScratchDir scratch;
    tarvo_test::ChildResult run = RunDesign(scratch, c.design);
    ASSERT_EQ(run.exit_code(), 0) << run.out;
    ExpectInOrder(run.out, c.dumps);
  }
}

// Without a list, the search's line end alone stands behind the text.
TEST(ReaderTrace, WithoutAListOneMarkStandsBehindTheText) {
  tarvo_test::ScratchDir scratch;
  tarvo_test::ChildResult run = RunDesign(scratch, "T\n-  pack p\n");
  ASSERT_EQ(run.exit_code(), 0) << run.out;
  ExpectInOrder(run.out, {"\nc = [pack p\n\n]\n"});
}

// A member name that ends the text: the move past the white space behind
// it passes the stop marks and stops on the zero byte behind them, so the
// kind letter refused there is that zero.
TEST(ReaderTrace, KindLetterAtTheEndOfTheTextIsTheZeroBehindTheMarks) {
  const std::string list = "-  Classes not specified here:\n   {\n   a.X\n   }\n";
  struct Case {
    const char* name;
    std::string design;
  } cases[] = {
      {"last_line_without_line_end", "T\n-  pack p\n-  ---  C_A\n   xx"},
      {"last_line_with_line_end", "T\n-  pack p\n-  ---  C_A\n   xx\n"},
      {"after_a_list", "T\n-  pack p\n" + list + "-  ---  C_A\n   xx"},
      {"behind_other_members", "T\n-  pack p\n-  ---  C_A\n   y  m int\n   xx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tarvo_test::ScratchDir scratch;
    tarvo_test::ChildResult run = RunDesign(scratch, c.design);
    EXPECT_EQ(run.exit_code(), 1) << run.out;
    ExpectInOrder(run.out, {"\nc+4-4 = [xx", "\n*c = 0\n\nfatal error "});
    EXPECT_EQ(run.out.find("\n*c = 10"), std::string::npos) << run.out;
  }
}

// A refused design ends with the fatal block and the error line: the read
// buffer that the raise closes writes nothing in between.
TEST(ReaderTrace, RefusedDesignEndsWithTheBlock) {
  tarvo_test::ScratchDir scratch;
  tarvo_test::ChildResult run = RunDesign(scratch, "T\n-  ++ x\n");
  EXPECT_EQ(run.exit_code(), 1);
  EXPECT_EQ(run.out.find("rBuffer.~rBuffer"), std::string::npos) << run.out;
  ExpectInOrder(run.out, {kSearch, "\nc = [++ x\n\n]\n", "\n\nfatal error "});
}

}  // namespace
