// The console writer: formatting, order, and that nothing buffered is lost
// when the program ends.
#include <cstdlib>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "exut_fixture.h"
#include "support/child_process.h"

using tarvo_test::ChildResult;
using tarvo_test::RunInChild;

namespace {

using ConsoleTest = ExutTest;

TEST_F(ConsoleTest, FormatsLongAndShortTexts) {
  std::string big(5000, 'b');
  con_printf("%d|%s|%s", 12, "x", big.c_str());
  con_puts("tail");
  con_write("ab\0c", 4);
  EXPECT_EQ("12|x|" + big + "tail" + std::string("ab\0c", 4), Take());
}

// Formats of plain texts and numbers are printed without a formatting
// pass, all others with one: both must print what printf prints.
TEST_F(ConsoleTest, PrintsWhatPrintfPrintsForEveryKindOfFormat) {
  // Unknown to the compiler, which would warn of a null text.
  const char* volatile null_text = nullptr;
  struct Case {
    std::string got;
    std::string want;
  };
  char want[200];
  std::vector<Case> cases;
  auto both = [&](std::string got, int n) {
    cases.push_back({std::move(got), std::string(want, n)});
  };
  con_printf("\nMehrfach definiert: %s = %s", "+ C_A", "p~C_A");
  both(Take(), snprintf(want, sizeof want, "\nMehrfach definiert: %s = %s", "+ C_A", "p~C_A"));
  con_printf("%s|%i|%d|100%%|%s", "", -2147483647 - 1, 7, null_text);
  both(Take(), snprintf(want, sizeof want, "%s|%i|%d|100%%|%s", "", -2147483647 - 1, 7, "(null)"));
  con_printf("no conversion");
  both(Take(), snprintf(want, sizeof want, "no conversion"));
  con_printf("%5s|%-3d|%.2s|%u|%ld|%c", "ab", 4, "xyz", 3u, 9L, 'q');
  both(Take(), snprintf(want, sizeof want, "%5s|%-3d|%.2s|%u|%ld|%c", "ab", 4, "xyz", 3u, 9L, 'q'));
  con_printf("%s%%%s", "a", "b");
  both(Take(), snprintf(want, sizeof want, "%s%%%s", "a", "b"));
  for (const Case& c : cases) EXPECT_EQ(c.want, c.got);
}

TEST_F(ConsoleTest, OutputKeepsItsOrderAndSurvivesExit) {
  con_set_capture(nullptr);
  std::string want;
  for (int i = 0; i < 20000; ++i) want += "\nLine " + std::to_string(i);
  std::string huge(150000, 'h');
  want += huge + "end";
  ChildResult r = RunInChild([&] {
    for (int i = 0; i < 20000; ++i) con_printf("\nLine %i", i);
    con_write(huge.data(), huge.size());  // larger than the writer's buffer
    con_puts("end");
    exit(0);  // the exit handlers flush what is still buffered
  });
  EXPECT_EQ(0, r.exit_code());
  EXPECT_TRUE(r.out == want) << "got " << r.out.size() << " bytes, want " << want.size();
}

TEST_F(ConsoleTest, RaiseFlushesEarlierOutputFirst) {
  con_set_capture(nullptr);
  ChildResult r = RunInChild([] {
    con_puts("early");
    try {
      TARVO_RAISE("u");
    } catch (char*) {
    }
    _exit(0);  // without exit handlers: the block must already be out
  });
  EXPECT_EQ(0u, r.out.find("early\n\nfatal error ")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("faulty code\n\n]"));
}

}  // namespace
