// The list of refusals: raises inside items are noted and the items go on;
// the list's end raises the refusal that comes first by its place, with
// the output its item wrote, and lists the others; what the items write
// reaches the console until the first refusal and not after it.
#include <cerrno>
#include <cstring>
#include <string>

#include "exec_ut/refusals.h"
#include "exut_fixture.h"

namespace {

using RefusalsTest = ExutTest;

// Raises from an item: a dump on the console, a message, errno.
void Refuse(const char* dump, const char* message, int err) {
  exut.trace_text(dump);
  if (message != nullptr) exut.append_msg("%s", message);
  errno = err;
  TARVO_RAISE("unitx");
}

TEST_F(RefusalsTest, NothingRefusedPassesTheOutputOnInOrder) {
  {
    refusal_list list;
    exut.trace_text("<before>");
    EXPECT_TRUE(list.item(5, 0, [] { exut.trace_text("<one>"); }));
    exut.trace_text("<between>");
    EXPECT_TRUE(list.item(1, 0, [] { exut.trace_text("<two>"); }));
    list.finish();
  }
  EXPECT_EQ(Take(), "<before><one><between><two>");
  EXPECT_EQ(TakeErr(), "");
  EXPECT_EQ(exut.refusals(), nullptr);
}

TEST_F(RefusalsTest, FirstByPlaceIsRaisedWithItsOwnOutput) {
  refusal_list list;
  exut.trace_text("<trace>");
  EXPECT_FALSE(list.item(9, 0, [] { Refuse("<dump late>", "System: late", 0); }));
  exut.trace_text("<dropped>");
  EXPECT_TRUE(list.item(3, 0, [] { exut.trace_text("<passes, dropped>"); }));
  EXPECT_FALSE(list.item(2, 7, [] { Refuse("<dump early>", "User: early", 503); }));
  EXPECT_FALSE(list.item(2, 8, [] { Refuse("<dump between>", nullptr, 0); }));
  EXPECT_THROW(list.finish(), char*);
  const std::string out = Take();
  EXPECT_EQ(out.rfind("<trace><dump early>\n\nfatal error ", 0), 0u) << out;
  EXPECT_NE(out.find("errno = 503"), std::string::npos) << out;
  EXPECT_NE(out.find("[\n\nUser: early\n\n]"), std::string::npos) << out;
  EXPECT_EQ(out.find("late"), std::string::npos) << out;
  EXPECT_EQ(out.find("dropped"), std::string::npos) << out;
  const std::string err = TakeErr();
  EXPECT_EQ(err.rfind("tarvo: error: early\ntarvo: error: unexpected failure in unitx line ", 0),
            0u)
      << err;
  EXPECT_NE(err.find("\ntarvo: error: late\n"
                     "tarvo: 3 errors; nothing was removed or written\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(errno, 503);
  EXPECT_EQ(exut.refusals(), nullptr);
}

// One refusal ends the run as a raise at once would have.
TEST_F(RefusalsTest, OneRefusalIsARaiseAsAlways) {
  refusal_list list;
  EXPECT_FALSE(list.item(1, 0, [] { Refuse("<d>", "System: alone", 0); }));
  EXPECT_THROW(list.finish(), char*);
  const std::string out = Take();
  EXPECT_EQ(out.rfind("<d>\n\nfatal error ", 0), 0u) << out;
  EXPECT_EQ(TakeErr(), "tarvo: error: alone\n");
}

// A raise outside an item, after refusals: the list ends there, and the
// first by place is raised.
TEST_F(RefusalsTest, RaiseOutsideAnItemEndsTheList) {
  refusal_list list;
  EXPECT_FALSE(list.item(4, 0, [] { Refuse("", "System: in an item", 0); }));
  EXPECT_THROW(Refuse("", "System: outside", 0), char*);
  const std::string out = Take();
  EXPECT_NE(out.find("[\n\nSystem: in an item\n\n]"), std::string::npos) << out;
  EXPECT_EQ(TakeErr(),
            "tarvo: error: in an item\ntarvo: error: outside\n"
            "tarvo: 2 errors; nothing was removed or written\n");
  EXPECT_EQ(exut.refusals(), nullptr);
}

// Without a refusal noted, a raise outside an item is a raise at once.
TEST_F(RefusalsTest, RaiseOutsideAnItemAloneIsARaiseAtOnce) {
  refusal_list list;
  EXPECT_THROW(Refuse("<d>", "System: outside", 0), char*);
  EXPECT_EQ(exut.refusals(), nullptr);
  EXPECT_NE(Take().find("<d>\n\nfatal error "), std::string::npos);
}

TEST_F(RefusalsTest, SameLineTwiceIsOneRefusalAtTheEarlierPlace) {
  refusal_list list;
  EXPECT_FALSE(list.item(8, 0, [] { Refuse("<late>", "System: same", 0); }));
  EXPECT_FALSE(list.item(3, 0, [] { Refuse("<early>", "System: same", 0); }));
  EXPECT_THROW(list.finish(), char*);
  EXPECT_EQ(Take().rfind("<early>\n\nfatal error ", 0), 0u);
  EXPECT_EQ(TakeErr(), "tarvo: error: same\n");
}

TEST_F(RefusalsTest, AtMostOneHundredAreKeptTheEarliest) {
  refusal_list list;
  for (int i = 150; i > 0; --i) {
    const std::string message = "System: r" + std::to_string(i);
    list.item(static_cast<uint64_t>(i), 0, [&] { Refuse("", message.c_str(), 0); });
  }
  EXPECT_THROW(list.finish(), char*);
  EXPECT_NE(Take().find("[\n\nSystem: r1\n\n]"), std::string::npos);
  const std::string err = TakeErr();
  EXPECT_EQ(err.rfind("tarvo: error: r1\ntarvo: error: r2\n", 0), 0u) << err;
  EXPECT_NE(err.find("tarvo: error: r100\n"), std::string::npos);
  EXPECT_EQ(err.find("tarvo: error: r101\n"), std::string::npos);
  EXPECT_NE(err.find("tarvo: 50 more errors are not listed (at most 100 are)\n"
                     "tarvo: 150 errors; nothing was removed or written\n"),
            std::string::npos)
      << err;
}

// A list destroyed by another exception lets the console be.
TEST_F(RefusalsTest, OtherExceptionsPassAndTheConsoleIsLetBe) {
  try {
    refusal_list list;
    list.item(1, 0, [] { throw 42; });
  } catch (int) {
  }
  EXPECT_EQ(exut.refusals(), nullptr);
  exut.trace_text("<after>");
  EXPECT_EQ(Take(), "<after>");
}

}  // namespace
