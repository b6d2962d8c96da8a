#include "str_set/str_set.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "support/console_capture.h"

namespace {

using tarvo_test::CaptureConsole;

// Output of `body` as it reaches descriptor 1 through the console writer.

// ---------------------------------------------------------------- arena

TEST(StrSetArena, NullNameIsRefused) {
  EXPECT_THROW(str_set set(nullptr), char*);
  str_set unnamed;
  EXPECT_STREQ(unnamed.name(), "");
}

TEST(StrSetArena, StoreFormsCopyAndReportLength) {
  str_set set("words");
  char text[] = "Person";
  char* copy = set.store(text);
  EXPECT_NE(copy, text);
  EXPECT_STREQ(copy, "Person");
  text[0] = 'X';  // the source may change afterwards
  EXPECT_STREQ(copy, "Person");

  char* out = nullptr;
  EXPECT_EQ(set.store(&out, "shop.C_Base"), 11);
  EXPECT_STREQ(out, "shop.C_Base");

  EXPECT_EQ(set.store(&out, "abcdef", 3), 3);
  EXPECT_STREQ(out, "abc");

  EXPECT_THROW(set.store(static_cast<const char*>(nullptr)), char*);
  EXPECT_THROW(set.store(&out, static_cast<const char*>(nullptr)), char*);
  EXPECT_THROW(set.store(&out, static_cast<const void*>(nullptr), 4), char*);
}

TEST(StrSetArena, EmptyTextsShareOneStringAndTakeNoRoom) {
  str_set set;
  char* before = set.store("x");
  char* out1 = nullptr;
  char* out2 = nullptr;
  EXPECT_EQ(set.store(&out1, ""), 0);
  EXPECT_EQ(set.store(&out2, "abc", 0), 0);
  EXPECT_EQ(set.store(&out2, "abc", -5), 0);
  EXPECT_EQ(out1, out2);
  EXPECT_EQ(out1, str_set::empty_text());
  EXPECT_EQ(set.store(""), out1);
  EXPECT_STREQ(out1, "");
  // Next free did not move: the next copy follows "x" and its terminator.
  EXPECT_EQ(set.store("y"), before + 2);
}

TEST(StrSetArena, CountedStoreKeepsZeroBytes) {
  str_set set;
  const char bytes[] = {'a', 0, 'b', 0, 'c'};
  char* out = nullptr;
  EXPECT_EQ(set.store(&out, bytes, 5), 5);
  EXPECT_EQ(memcmp(out, bytes, 5), 0);
  EXPECT_EQ(out[5], 0);
}

// The first copy of a fresh set starts its block; `room` is what is left in
// that block behind a first copy of `first` bytes.
struct ArenaEdge {
  int32_t extra;      // bytes beyond the room left
  bool same_block;
};

class StrSetArenaEdge : public testing::TestWithParam<ArenaEdge> {};

TEST_P(StrSetArenaEdge, FitsIntoSlackOrOpensABlock) {
  str_set set;
  const int32_t first = 1000;
  std::string head(first, 'h');
  char* start = set.store(head.c_str());
  const int32_t room = str_set::kBlockSize - (first + 1);
  std::string big(room + GetParam().extra, 'b');
  char* copy = nullptr;
  EXPECT_EQ(set.store(&copy, big.data(), static_cast<int32_t>(big.size())),
            static_cast<int32_t>(big.size()));
  EXPECT_EQ(copy == start + first + 1, GetParam().same_block);
  EXPECT_EQ(memcmp(copy, big.data(), big.size()), 0);
  EXPECT_EQ(copy[big.size()], 0);
  // Earlier copies keep their addresses and contents.
  EXPECT_EQ(std::string(start), head);
  // After an exact fit the block is full: the next copy opens another one
  // and leaves the one that filled the block intact.
  char* after = set.store("after");
  EXPECT_STREQ(after, "after");
  EXPECT_EQ(memcmp(copy, big.data(), big.size()), 0);
  EXPECT_EQ(std::string(start), head);
}

INSTANTIATE_TEST_SUITE_P(Edges, StrSetArenaEdge,
                         testing::Values(ArenaEdge{0, true},
                                         ArenaEdge{1, false},
                                         ArenaEdge{-1, true}),
                         [](const testing::TestParamInfo<ArenaEdge>& info) {
                           const int32_t x = info.param.extra;
                           return x < 0 ? std::string("OneByteLess")
                                        : x == 0 ? std::string("ExactFit")
                                                 : std::string("OneByteMore");
                         });

TEST(StrSetArena, WholeBlockFitsOnlyAnEmptyBlock) {
  str_set set;
  std::string block(str_set::kBlockSize, 'q');
  char* copy = nullptr;
  // A fresh block takes a text of exactly its size; the terminator goes
  // into the slack.
  EXPECT_EQ(set.store(&copy, block.data(), str_set::kBlockSize),
            str_set::kBlockSize);
  EXPECT_EQ(copy[str_set::kBlockSize], 0);
  // Once the block is used, neither that size nor more can be stored.
  std::string more(str_set::kBlockSize + 1, 'm');
  char* other = set.store("x");
  std::string out = CaptureConsole([&] {
    EXPECT_THROW(set.store(&copy, more.data(), str_set::kBlockSize + 1),
                 char*);
  });
  EXPECT_NE(out.find("LLL = "), std::string::npos);
  EXPECT_NE(out.find("\n120000 = 120000"), std::string::npos);
  EXPECT_NE(out.find("\nL = 120001"), std::string::npos);
  // Nothing was half done: the arena goes on where it stood.
  EXPECT_STREQ(other, "x");
  EXPECT_EQ(set.store("y"), other + 2);
}

TEST(StrSetArena, CopiedObjectIsRefused) {
  str_set set("orig");
  alignas(str_set) unsigned char raw[sizeof(str_set)];
  memcpy(raw, static_cast<void*>(&set), sizeof(str_set));
  auto* copy = reinterpret_cast<str_set*>(raw);
  EXPECT_THROW(copy->store("x"), char*);
  EXPECT_STREQ(set.store("x"), "x");
}

TEST(StrSetArena, ManyBlocksStayValid) {
  str_set set;
  std::vector<std::pair<char*, std::string>> kept;
  for (int i = 0; i < 3000; i++) {
    std::string t = std::to_string(i) + std::string(100 + i % 37, 'a' + i % 26);
    kept.emplace_back(set.store(t.c_str()), t);
  }
  for (auto& [p, t] : kept) ASSERT_EQ(std::string(p), t);
}

// ---------------------------------------------------------------- elements

TEST(StrSetElements, InsertAndFindCompareLengthAndBytes) {
  str_set set;
  StrSetElement* ab = set.insert("ab");
  EXPECT_STREQ(ab->text, "ab");
  EXPECT_EQ(ab->len, 2);
  EXPECT_EQ(ab->attr, str_set::empty_text());
  EXPECT_EQ(ab->x1, 0);
  EXPECT_EQ(ab->id, 0);
  EXPECT_EQ(set.find("ab"), ab);
  EXPECT_EQ(set.find("a"), nullptr);
  EXPECT_EQ(set.find("abc"), nullptr);
  EXPECT_EQ(set.find("ba"), nullptr);
  // Duplicates are allowed; find answers the first one inserted.
  StrSetElement* again = set.insert("ab", "attr");
  EXPECT_NE(again, ab);
  EXPECT_STREQ(again->attr, "attr");
  EXPECT_EQ(set.find("ab"), ab);
  EXPECT_EQ(set.card(), 2);
  EXPECT_EQ(set.find_or_insert("ab"), ab);
  EXPECT_EQ(set.card(), 2);
  StrSetElement* cd = set.find_or_insert("cd");
  EXPECT_EQ(set.find("cd"), cd);
  EXPECT_EQ(set.card(), 3);
  EXPECT_THROW(set.insert(nullptr), char*);
}

TEST(StrSetElements, FindVersusFindPrefix) {
  str_set set;
  StrSetElement* ab = set.insert("ab");
  set.insert("xyz");
  EXPECT_EQ(set.find("abc"), nullptr);
  EXPECT_EQ(set.find_prefix("abc", 0), ab);    // "ab" is a prefix of "abc"
  EXPECT_EQ(set.find_prefix("a", 0), nullptr);  // but "ab" is no prefix of "a"
  EXPECT_EQ(set.find_prefix("abx", 2), ab);
  EXPECT_EQ(set.find_prefix("axx", 2), nullptr);
  EXPECT_EQ(set.find_prefix("ab", 5), ab);
  EXPECT_THROW(set.find_prefix("ab", -1), char*);
}

TEST(StrSetElements, FindOrInsertWithAttribute) {
  str_set set;
  EXPECT_THROW(set.find_or_insert(nullptr, "a"), char*);
  EXPECT_THROW(set.find_or_insert("", "a"), char*);
  EXPECT_EQ(set.attribute_set(), nullptr);
  StrSetElement* el = set.find_or_insert("key", "value");
  EXPECT_STREQ(el->attr, "value");
  ASSERT_NE(set.attribute_set(), nullptr);
  EXPECT_NE(set.attribute_set()->find("value"), nullptr);
  // The same attribute again changes nothing.
  const char* attr = el->attr;
  EXPECT_EQ(set.find_or_insert("key", "value"), el);
  EXPECT_EQ(el->attr, attr);
  EXPECT_EQ(set.attribute_set()->card(), 1);
  // Without an attribute the element keeps its own.
  EXPECT_EQ(set.find_or_insert("key", nullptr), el);
  EXPECT_STREQ(el->attr, "value");
  EXPECT_EQ(set.find_or_insert("key", "other"), el);
  EXPECT_STREQ(el->attr, "other");
}

std::vector<std::string> Walk(str_set& set) {
  std::vector<std::string> seen;
  for (StrSetElement* el = set.first(); el != nullptr; el = set.next()) {
    seen.emplace_back(el->text);
  }
  return seen;
}

TEST(StrSetElements, IterationByFirstByteThenChainOrder) {
  str_set set;
  EXPECT_EQ(set.first(), nullptr);
  EXPECT_EQ(set.next(), nullptr);
  for (const char* t : {"\xffz", "b1", "a", "b2", "\x80", "", "\xff"}) {
    set.insert(t);
  }
  std::vector<std::string> want = {"", "a", "b1", "b2", "\x80", "\xffz", "\xff"};
  EXPECT_EQ(Walk(set), want);
  EXPECT_EQ(set.next(), nullptr);
  EXPECT_EQ(set.next(), nullptr);
}

TEST(StrSetElements, NextAfterByte255IsNone) {
  str_set set;
  set.insert("a");
  set.insert("\xff" "end");
  EXPECT_STREQ(set.first()->text, "a");
  EXPECT_STREQ(set.next()->text, "\xff" "end");
  EXPECT_EQ(set.next(), nullptr);
  // A set holding only a chain 255 element.
  str_set high;
  StrSetElement* el = high.insert("\xff");
  EXPECT_EQ(high.first(), el);
  EXPECT_EQ(high.next(), nullptr);
  EXPECT_EQ(high.find("\xff"), el);
}

TEST(StrSetElements, RemoveUnlinksAndIterationGoesOn) {
  str_set set;
  for (const char* t : {"a1", "a2", "a3", "b1", "c1"}) set.insert(t);
  EXPECT_EQ(set.remove("zz"), 0);
  EXPECT_STREQ(set.first()->text, "a1");
  // Removing the element the iteration stands on, first of its chain.
  EXPECT_EQ(set.remove("a1"), 1);
  EXPECT_STREQ(set.next()->text, "a2");
  EXPECT_STREQ(set.next()->text, "a3");
  // Last of its chain: the walk goes on in the next chain.
  EXPECT_EQ(set.remove("a3"), 1);
  EXPECT_STREQ(set.next()->text, "b1");
  EXPECT_EQ(set.remove("b1"), 1);
  EXPECT_STREQ(set.next()->text, "c1");
  EXPECT_EQ(set.next(), nullptr);
  EXPECT_EQ(set.remove("a1"), 0);
  EXPECT_EQ(set.find("a2")->len, 2);
  EXPECT_EQ(set.card(), 2);
  EXPECT_EQ(Walk(set), (std::vector<std::string>{"a2", "c1"}));
}

// ---------------------------------------------------------------- relations

TEST(StrSetRelations, OddKindAddsItsInverseOnce) {
  str_set set;
  set.see("child", 1, "parent");
  set.see("child", 1, "parent");
  StrSetElement* child = set.find("child");
  StrSetElement* parent = set.find("parent");
  StrSetElement* res[str_set::L_res];
  ASSERT_EQ(set.see_direct(child, 1, res), 1);
  EXPECT_EQ(res[0], parent);
  ASSERT_EQ(set.see_direct(parent, 0, res), 1);
  EXPECT_EQ(res[0], child);
  EXPECT_EQ(set.see_direct(child, 0, res), 0);
  EXPECT_EQ(set.see_direct(parent, 2, res), 0);
  EXPECT_THROW(set.see(child, 8, parent), char*);
  EXPECT_THROW(set.see(child, -1, parent), char*);
  EXPECT_THROW(set.see_direct(child, 8, res), char*);
}

TEST(StrSetRelations, ClosureIsDepthFirstAndRepeatable) {
  str_set set;
  // a -> b -> c -> a (cycle), b -> d
  set.see("a", 2, "b");
  set.see("b", 2, "c");
  set.see("c", 2, "a");
  set.see("b", 2, "d");
  StrSetElement* res[str_set::L_res];
  for (int round = 0; round < 2; round++) {
    int32_t n = set.see_closure(set.find("a"), 2, res);
    std::vector<std::string> got;
    for (int32_t i = 0; i < n; i++) got.emplace_back(res[i]->text);
    EXPECT_EQ(got, (std::vector<std::string>{"b", "c", "a", "d"}));
  }
  EXPECT_EQ(set.see_closure(set.find("d"), 2, res), 0);
}

TEST(StrSetRelations, ResultBoundOf2000) {
  str_set set;
  StrSetElement* hub = set.insert("hub");
  StrSetElement* res[str_set::L_res];
  std::vector<StrSetElement*> leaves;
  for (int i = 0; i < str_set::L_res; i++) {
    leaves.push_back(set.insert(("n" + std::to_string(i)).c_str()));
    set.see(hub, 4, leaves.back());
  }
  EXPECT_EQ(set.see_direct(hub, 4, res), str_set::L_res);
  EXPECT_EQ(set.see_closure(hub, 4, res), str_set::L_res);
  set.see(hub, 4, set.insert("one more"));
  std::string out = CaptureConsole([&] {
    EXPECT_THROW(set.see_direct(hub, 4, res), char*);
  });
  EXPECT_NE(out.find("\nERROR: error: Konstante str_set.L_res = 2000 zu klein\n"),
            std::string::npos);
  out = CaptureConsole([&] { EXPECT_THROW(set.see_closure(hub, 4, res), char*); });
  EXPECT_NE(out.find("System: error: Konstante str_set.L_res = 2000 zu klein\n"),
            std::string::npos);
  // The failed walk left no marks behind.
  for (StrSetElement* el = set.first(); el != nullptr; el = set.next()) {
    ASSERT_EQ(el->visited, 0);
  }
}

TEST(StrSetRelations, FreedElementsLeaveNoRelationBehind) {
  str_set set;
  set.see("keep", 2, "gone");
  set.see("keep", 2, "stay");
  set.find("gone")->id = 7;
  set.find("stay")->id = 9;
  std::string out = CaptureConsole([&] { EXPECT_EQ(set.rm_see(5, 8, 1), 1); });
  EXPECT_EQ(out.rfind("\nrm_see( 5, 8 ).anz = 1, elements now:", 0), 0u);
  EXPECT_NE(out.find("\nsee 9 = stay"), std::string::npos);
  EXPECT_EQ(out.find("gone"), std::string::npos);
  StrSetElement* res[str_set::L_res];
  ASSERT_EQ(set.see_direct(set.find("keep"), 2, res), 1);
  EXPECT_STREQ(res[0]->text, "stay");
  EXPECT_EQ(set.remove("stay"), 1);
  EXPECT_EQ(set.see_direct(set.find("keep"), 2, res), 0);
  EXPECT_EQ(set.rm_see(100, 200, 0), 0);
}

// ---------------------------------------------------------------- dump

TEST(StrSetDump, ListsChainsAndElements) {
  str_set set;
  set.insert("b");
  set.insert("a")->x1 = 12;
  set.insert("ab");
  std::string out = CaptureConsole([&] { exut.show_object("cap", &set); });
  EXPECT_EQ(out.rfind("\ncap - Instanz der Klasse 'str_set': \n\n", 0), 0u);
  size_t at97 = out.find("at ascii  97 : ");
  size_t at98 = out.find("at ascii  98 : ");
  ASSERT_NE(at97, std::string::npos);
  ASSERT_NE(at98, std::string::npos);
  EXPECT_LT(at97, at98);
  size_t a = out.find("x1 =   12, cap (a)\n");
  size_t ab = out.find("x1 =    0, cap (ab)\n");
  EXPECT_LT(at97, a);
  EXPECT_LT(a, ab);
  EXPECT_LT(ab, at98);
  EXPECT_NE(out.find("x1 =    0, cap (b)\n"), std::string::npos);
  EXPECT_EQ(out.size() - out.rfind("\n--- end str_set \n"),
            strlen("\n--- end str_set \n"));
}

TEST(StrSetDump, EmptySetAndOtherStream) {
  str_set set;
  std::string out = CaptureConsole([&] { set.trace("e", stdout); });
  EXPECT_EQ(out, "\ne - Instanz der Klasse 'str_set': \n\n\n--- end str_set \n");
  FILE* f = tmpfile();
  ASSERT_NE(f, nullptr);
  set.insert("z");
  set.trace("f", f);
  rewind(f);
  char buf[200] = {0};
  size_t n = fread(buf, 1, sizeof buf - 1, f);
  fclose(f);
  EXPECT_NE(std::string(buf, n).find("x1 =    0, f (z)\n"), std::string::npos);
}

}  // namespace
