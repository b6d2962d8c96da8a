// A design with several refusals: the run ends with the refusal that the
// writing meets first (the C# walk over the types in key order, each type's
// name, members and offers in turn; then the schemas, last package first),
// with the dumps the writing shows before it; standard error lists every
// refusal at its own place, in that order, as a compiler lists its errors,
// and says how many there were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/files.h"
#include "support/tarvo_run.h"
#include "support/text.h"

namespace {

using tarvo_test::ChildResult;
using tarvo_test::Tail;

const std::string kRule = "-  ---  ";

// Line numbers below count from the title line "T".
struct Case {
  const char* name;
  std::string design;
  std::string first;                  // how the fatal block's message begins
  std::vector<std::string> shown;     // on standard output before the block, in order
  std::vector<std::string> not_shown; // dumps of the refusals met later
  std::vector<std::string> listed;    // on standard error, in this order
  size_t errors;
};

std::string OfferMissing(const std::string& cls) {
  return kRule + cls + "\n   offers I_Nowhere\n\n";
}
std::string StaticMember(const std::string& cls) {
  return kRule + cls + "\n   count  t int32\n\n";
}
const std::string kNowhereDumps = "\nNam = [Nowhere]\n\nNam = [Nowhere]\n\npack = [p]\n";
const std::string kStaticDump = "\nme -> Art = 't' = 116";
const std::string kLong(260, 'x');

std::vector<Case> Cases() {
  return {
      // Two refusals in one package, in both orders.
      {"offer_then_static_member",
       "T\n-  pack p\n\n" + OfferMissing("C_A") + StaticMember("C_B"),
       "System: m,I_, no spec for: p.Nowhere",
       {kNowhereDumps},
       {kStaticDump},
       {"d.jyn:4:", "no spec for: p.Nowhere\n", "d.jyn:8:", "the static member \"count\""},
       2},
      {"static_member_then_offer",
       "T\n-  pack p\n\n" + StaticMember("C_A") + OfferMissing("C_B"),
       "faulty code",
       {kStaticDump},
       {"Nam = ["},
       {"d.jyn:5:", "the static member \"count\"", "d.jyn:7:", "no spec for: p.Nowhere\n"},
       2},
      // The C# walk comes before the schemas, whatever the design's order.
      {"colon_in_a_class_name_then_long_schema_path",
       "T\n-  pack a\n\n" + kRule + "C_A:X\n   x  p int32\n\n-  pack,XML " + kLong + "\n",
       "faulty code",
       {"\nNam = [A:X]\n"},
       {},
       {"d.jyn:4:", "tarvo: error: package " + kLong + " would write"},
       2},
      {"long_schema_path_then_colon_in_a_class_name",
       "T\n-  pack,XML " + kLong + "\n-  pack a\n\n" + kRule + "C_A:X\n   x  p int32\n\n",
       "faulty code",
       {"\nNam = [A:X]\n"},
       {},
       {"d.jyn:5:", "tarvo: error: package " + kLong + " would write"},
       2},
      // The walk follows the packages' keys, not the design's order: "../x"
      // sorts before "a".
      {"colon_in_a_class_name_then_package_climbing_out",
       "T\n-  pack a\n\n" + kRule + "C_A:X\n   x  p int32\n\n-  pack ../x\n\n" + kRule +
           "C_B\n   y  p int32\n\n",
       "User: package ../x would place output files outside the code root",
       {},
       {"Nam = [A:X]"},
       {"tarvo: error: package ../x would place", "d.jyn:4:"},
       2},
      {"package_climbing_out_then_colon_in_a_class_name",
       "T\n-  pack ../x\n\n" + kRule + "C_B\n   y  p int32\n\n-  pack a\n\n" + kRule +
           "C_A:X\n   x  p int32\n\n",
       "User: package ../x would place output files outside the code root",
       {},
       {"Nam = [A:X]"},
       {"tarvo: error: package ../x would place", "d.jyn:9:"},
       2},
      // Three kinds: a class name, a static member, a schema's base.
      {"schema_then_static_member_then_colon",
       "T\n-  pack,XML c\n\n" + kRule + "C_E\n   extends C_x.Base\n\n-  pack b\n\n" +
           StaticMember("C_B") + "-  pack a\n\n" + kRule + "C_A:X\n   x  p int32\n\n",
       "faulty code",
       {"\nNam = [A:X]\n"},
       {kStaticDump, "ac.extends = ["},
       {"d.jyn:14:", "d.jyn:10:", "the static member \"count\"", "d.jyn:4:"},
       3},
      {"colon_then_static_member_then_schema",
       "T\n-  pack a\n\n" + kRule + "C_A:X\n   x  p int32\n\n-  pack b\n\n" +
           StaticMember("C_B") + "-  pack,XML c\n\n" + kRule + "C_E\n   extends C_x.Base\n\n",
       "faulty code",
       {"\nNam = [A:X]\n"},
       {kStaticDump, "ac.extends = ["},
       {"d.jyn:4:", "d.jyn:10:", "the static member \"count\"", "d.jyn:14:"},
       3},
      // Three kinds again, the first in the walk a static member.
      {"offer_then_colon_then_static_member",
       "T\n-  pack p\n\n" + OfferMissing("C_C") + "-  pack b\n\n" + kRule +
           "C_A:X\n   x  p int32\n\n-  pack a\n\n" + StaticMember("C_A"),
       "faulty code",
       {kStaticDump},
       {"Nam = ["},
       {"d.jyn:15:", "the static member \"count\"", "d.jyn:9:", "d.jyn:4:",
        "no spec for: p.Nowhere\n"},
       3},
  };
}

// Lines of standard error that report an error: at a place in the design
// or for the run.
size_t ErrorLines(const std::string& err) {
  size_t n = 0;
  for (size_t at = 0; at < err.size();) {
    size_t end = err.find('\n', at);
    if (end == std::string::npos) end = err.size();
    const std::string line = err.substr(at, end - at);
    if (line.find(": error: ") != std::string::npos || line.rfind("tarvo: error: ", 0) == 0) ++n;
    at = end + 1;
  }
  return n;
}

TEST(RefusalList, FirstInTheWalkEndsTheRunAndEveryOneIsListed) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    tarvo_test::ScratchDir scratch;
    tarvo_test::WriteFile(scratch.path() / "d.jyn", c.design);
    ChildResult r = tarvo_test::RunTarvo(scratch.path(), {"d"});
    EXPECT_EQ(r.exit_code(), 1) << Tail(r.out);
    const size_t block = r.out.find("\n\nfatal error ");
    ASSERT_NE(block, std::string::npos) << Tail(r.out);
    EXPECT_NE(r.out.find("[\n\n" + c.first, block), std::string::npos) << Tail(r.out);
    std::string missing;
    std::vector<std::string> shown = c.shown;
    shown.push_back("\n\nfatal error ");
    EXPECT_NE(tarvo_test::FindInOrder(r.out, shown, &missing), std::string::npos)
        << "missing: [" << missing << "]\n" << Tail(r.out);
    for (const std::string& later : c.not_shown) {
      EXPECT_EQ(r.out.find(later), std::string::npos) << later << "\n" << Tail(r.out);
    }
    std::vector<std::string> listed = c.listed;
    listed.push_back("tarvo: " + std::to_string(c.errors) + " errors;");
    EXPECT_NE(tarvo_test::FindInOrder(r.err, listed, &missing), std::string::npos)
        << "missing on standard error: [" << missing << "]\n" << r.err;
    // One line a refusal (warnings aside).
    EXPECT_EQ(ErrorLines(r.err), c.errors) << r.err;
  }
}

// One refusal: its one line, no count, as a raise at once writes it.
TEST(RefusalList, OneRefusalHasOneLine) {
  tarvo_test::ScratchDir scratch;
  tarvo_test::WriteFile(scratch.path() / "d.jyn", "T\n-  pack p\n\n" + StaticMember("C_A"));
  ChildResult r = tarvo_test::RunTarvo(scratch.path(), {"d"});
  EXPECT_EQ(r.exit_code(), 1);
  EXPECT_EQ(r.err.rfind("d.jyn:5:4: error: the static member \"count\"", 0), 0u) << r.err;
  EXPECT_EQ(r.err.find("errors"), std::string::npos) << r.err;
}

// The same member reached from a class that offers its interface and from
// the interface's own entry is one refusal, at the class, where the walk
// meets it first, after the dumps of the offer's look-up.
TEST(RefusalList, OneMemberReachedTwiceIsListedOnce) {
  tarvo_test::ScratchDir scratch;
  tarvo_test::WriteFile(scratch.path() / "d.jyn", "T\n-  pack p\n\n" + kRule +
                                                       "C_A\n   offers I_F\n\n" + kRule +
                                                       "I_F\n   count  t int32\n\n\n");
  ChildResult r = tarvo_test::RunTarvo(scratch.path(), {"d"});
  EXPECT_EQ(r.exit_code(), 1);
  std::string missing;
  EXPECT_NE(tarvo_test::FindInOrder(r.out, {"\nNam = [F]\n", "\npack = [p]\n", kStaticDump,
                                            "\n\nfatal error "},
                                    &missing),
            std::string::npos)
      << "missing: [" << missing << "]\n" << Tail(r.out);
  EXPECT_EQ(r.err, "d.jyn:8:4: error: the static member \"count\" (kind t) cannot be written: "
                   "the writers take methods (m), properties (p) and constructors (c)\n");
}

// At most 100 refusals are listed, those the walk meets first; the count
// says how many there were.
TEST(RefusalList, ListIsCutAtOneHundred) {
  std::string design = "T\n-  pack p\n\n";
  for (int i = 0; i < 130; ++i) {
    char cls[16];
    std::snprintf(cls, sizeof cls, "C_K%03d", i);
    design += StaticMember(cls);
  }
  tarvo_test::ScratchDir scratch;
  tarvo_test::WriteFile(scratch.path() / "d.jyn", design);
  ChildResult r = tarvo_test::RunTarvo(scratch.path(), {"d"});
  EXPECT_EQ(r.exit_code(), 1);
  size_t lines = 0;
  for (char ch : r.err) lines += ch == '\n';
  EXPECT_EQ(lines, 102u) << r.err;
  // The first and the hundredth class, each at its member's line.
  EXPECT_EQ(r.err.rfind("d.jyn:5:4: error: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("d.jyn:" + std::to_string(5 + 3 * 99) + ":4: error: "), std::string::npos);
  EXPECT_EQ(r.err.find("d.jyn:" + std::to_string(5 + 3 * 100) + ":4: error: "), std::string::npos);
  EXPECT_NE(r.err.find("tarvo: 30 more errors are not listed (at most 100 are)\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("tarvo: 130 errors;"), std::string::npos) << r.err;
}

}  // namespace
