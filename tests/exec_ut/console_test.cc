// The console writer: formatting, order, and that nothing buffered is lost
// when the program ends.
#include <cstdlib>
#include <string>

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
