// A quiet run: every trace entry point returns before it formats anything,
// the console drops the rest, and a raise without a design place is one
// line on standard error.
#include <gtest/gtest.h>

#include "exut_fixture.h"

namespace {

class QuietTest : public ExutTest {
 protected:
  // Runs `body` quiet and answers what reached standard output.
  template <class Body>
  std::string Quietly(Body body) {
    exut.set_quiet(true);
    body();
    exut.set_quiet(false);
    con_set_capture(&out_);
    return Take();
  }
};

TEST_F(QuietTest, TracesDumpsAndPrintsLeaveNothing) {
  std::string out = Quietly([] {
    EXPECT_TRUE(exut.quiet());
    EXPECT_TRUE(con_quiet());
    exut.trace_entry("JYN.generate(");
    exut.checkpoint(12);
    exut.dump_text("c", "text");
    exut.dump_long("n", 5);
    static int x;
    exut.dump_pointer("p", &x);
    exut.trace_text("trace");
    con_printf("\ncreate: %s %d", "x", 1);
    con_puts("words");
    const std::string big(1 << 19, 'x');  // longer than the writer's buffer
    con_puts(big.c_str());
  });
  EXPECT_EQ("", out);
  EXPECT_EQ("", TakeErr());
  // Loud again: the same calls print as before.
  exut.trace_entry("JYN.generate(");
  exut.checkpoint(12);
  exut.dump_text("c", "text");
  EXPECT_EQ("\n-> JYN.generate(\nLine 12\nc = [text]\n", Take());
}

TEST_F(QuietTest, RaiseWithoutPlaceIsOneLineOnStandardError) {
  std::string out = Quietly([] {
    exut.append_msg("System: no such file: %s", "d.jyn");
    EXPECT_THROW(exut.throw_error(80, "JYN"), char*);
    exut.append_msg("User: two\nlines  ");
    EXPECT_THROW(exut.throw_error(81, "JYN"), char*);
    EXPECT_THROW(exut.throw_error(82, "JYN"), char*);
  });
  EXPECT_EQ("", out);
  EXPECT_EQ(
      "tarvo: error: no such file: d.jyn\n"
      "tarvo: error: two lines\n"
      // A check that gave no message: where it failed.
      "tarvo: error: unexpected failure in JYN line 82\n",
      TakeErr());
  EXPECT_STREQ("", exut.message());
}

}  // namespace
