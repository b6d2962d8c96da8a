#include "str_set/str_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <new>
#include <random>
#include <set>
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

// Some five megabytes: the later blocks come from more than one large
// region, and all of them go again with the set (which ASan watches).
TEST(StrSetArena, ManyBlocksStayValid) {
  str_set set;
  std::vector<std::pair<char*, std::string>> kept;
  for (int i = 0; i < 40000; i++) {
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

// The texts of the first n elements of a query's result.
std::vector<std::string> Texts(StrSetElement* const* res, int32_t n) {
  std::vector<std::string> texts;
  for (int32_t i = 0; i < n; i++) texts.emplace_back(res[i]->text);
  return texts;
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
    EXPECT_EQ(Texts(res, n), (std::vector<std::string>{"b", "c", "a", "d"}));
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

// Removing elements, one by one or by id, leaves every other relation as
// it was, in its order, and drops every relation naming a removed element
// (self relations and both directions of odd kinds included).
TEST(StrSetRelations, RemovalKeepsEveryOtherRelationInItsOrder) {
  str_set set;
  const int kN = 40;
  std::vector<std::string> names;
  for (int i = 0; i < kN; i++) names.push_back("e" + std::to_string(i));
  // The expected lists: (from, kind) -> targets in the order added.
  std::map<std::pair<std::string, int>, std::vector<std::string>> lists;
  auto add = [&](const std::string& from, int kind, const std::string& to) {
    auto& list = lists[{from, kind}];
    if (std::find(list.begin(), list.end(), to) == list.end()) list.push_back(to);
  };
  std::mt19937 rnd(3);
  for (int r = 0; r < 400; r++) {
    const std::string& from = names[rnd() % kN];
    const std::string& to = r % 17 == 0 ? from : names[rnd() % kN];
    int kind = (int)(rnd() % 8);
    if (kind % 2 == 1) add(to, kind - 1, from);
    add(from, kind, to);
    set.see(from.c_str(), kind, to.c_str());
  }
  auto expect_lists = [&](const std::set<std::string>& gone) {
    StrSetElement* res[str_set::L_res];
    for (const std::string& from : names) {
      if (gone.count(from) != 0) continue;
      StrSetElement* el = set.find(from.c_str());
      ASSERT_NE(el, nullptr) << from;
      for (int kind = 0; kind < 8; kind++) {
        std::vector<std::string> want;
        for (const std::string& to : lists[{from, kind}]) {
          if (gone.count(to) == 0) want.push_back(to);
        }
        int32_t n = set.see_direct(el, kind, res);
        ASSERT_EQ(Texts(res, n), want) << from << " kind " << kind;
      }
    }
  };
  std::set<std::string> gone;
  for (int i = 0; i < kN / 2; i++) {
    std::string victim = names[(i * 7) % kN];
    if (gone.count(victim) != 0) continue;
    ASSERT_EQ(set.remove(victim.c_str()), 1);
    gone.insert(victim);
    expect_lists(gone);
  }
  // The rest of the even-numbered ones in one call by their ids.
  for (const std::string& name : names) {
    if (gone.count(name) != 0) continue;
    int number = std::stoi(name.substr(1));
    set.find(name.c_str())->id = number % 2 == 0 ? 1 : 2;
  }
  int32_t freed = set.rm_see(1, 1, 0);
  for (const std::string& name : names) {
    if (gone.count(name) == 0 && std::stoi(name.substr(1)) % 2 == 0) {
      gone.insert(name);
      freed--;
    }
  }
  EXPECT_EQ(freed, 0);
  expect_lists(gone);
  EXPECT_EQ(set.card(), (int32_t)(kN - gone.size()));
}

// A materialized closure makes a relation kind transitive.
TEST(StrSetRelations, TransitiveAddsEachClosureOnce) {
  str_set set;
  set.see("a", 4, "b");
  set.see("b", 4, "c");
  set.see("c", 4, "d");
  set.see("x", 2, "y");
  set.see("y", 2, "x");  // a cycle: each reaches itself
  auto direct = [&](const char* from, int kind) {
    StrSetElement* res[str_set::L_res];
    return Texts(res, set.see_direct(set.find(from), kind, res));
  };
  // An odd kind stands for the even kind above it.
  EXPECT_EQ(set.see_transitive(3), 3);  // a->c, a->d, b->d
  EXPECT_EQ(direct("a", 4), (std::vector<std::string>{"b", "c", "d"}));
  EXPECT_EQ(direct("b", 4), (std::vector<std::string>{"c", "d"}));
  EXPECT_EQ(direct("d", 4), std::vector<std::string>{});
  EXPECT_EQ(set.see_transitive(4), 0);
  EXPECT_EQ(set.see_transitive(2), 2);  // x->x, y->y
  EXPECT_EQ(direct("x", 2), (std::vector<std::string>{"y", "x"}));
  EXPECT_EQ(set.see_transitive(0), 0);
  EXPECT_THROW(set.see_transitive(7), char*);
  EXPECT_THROW(set.see_transitive(8), char*);
  EXPECT_THROW(set.see_transitive(-1), char*);
}

// ---------------------------------------------------------------- keyed uses

TEST(StrSetKeyed, CharacterElementsCarryTheirReference) {
  str_set set;
  StrSetElement* a = set.char_element('A');
  EXPECT_STREQ(a->text, "A");
  EXPECT_EQ(a->len, 1);
  EXPECT_STREQ(a->attr, "&#65;");
  EXPECT_EQ(set.char_element('A'), a);
  EXPECT_STREQ(set.char_element(0xE4)->attr, "&#228;");
  EXPECT_STREQ(set.char_element(0xFF)->attr, "&#255;");
  EXPECT_THROW(set.char_element(0), char*);
  // A plain element of that byte becomes the character element.
  StrSetElement* b = set.insert("b");
  EXPECT_EQ(set.char_element('b'), b);
  EXPECT_STREQ(b->attr, "&#98;");
  EXPECT_EQ(set.card(), 4);
}

TEST(StrSetKeyed, NumberedEntriesKeyByNumberPrefixAndDigits) {
  str_set set;
  struct Case {
    const char* digits;
    int32_t number;
    std::string key;
  } cases[] = {
      {"12", 12, std::string("\x0d") + "C12"},
      {"007", 7, std::string("\x08") + "C007"},  // the digits as read
      {"7", 7, std::string("\x08") + "C7"},
      {"254", 254, std::string("\xff") + "C254"},
      {"255", 255, std::string("\x01") + "C255"},
      {"256", 256, std::string("\x02") + "C256"},
      {"2147483647", 2147483647, std::string(1, (char)(2147483647 % 255 + 1)) + "C2147483647"},
      {"42 and more", 42, std::string("\x2b") + "C42"},  // the run of digits
  };
  for (const Case& c : cases) {
    StrSetElement* el = set.numbered("C", c.digits);
    ASSERT_NE(el, nullptr) << c.digits;
    EXPECT_EQ(std::string(el->text), c.key) << c.digits;
    EXPECT_EQ(el->nr, c.number) << c.digits;
    EXPECT_EQ(set.numbered("C", c.digits), el) << c.digits;
    EXPECT_EQ(set.find_numbered("C", c.digits, nullptr), el) << c.digits;
  }
  EXPECT_EQ(set.card(), 8);
  // Another prefix is another entry.
  EXPECT_NE(set.numbered("I", "12"), set.numbered("C", "12"));
  // The number 0 only as the digit 0, and it names no entry.
  EXPECT_EQ(set.numbered("C", "0"), nullptr);
  EXPECT_EQ(set.find_numbered("C", "0", "ewhere"), nullptr);
  for (const char* bad : {"", "x1", "00", "-3", "2147483648", "12345678901"}) {
    EXPECT_THROW(set.numbered("C", bad), char*) << bad;
    EXPECT_THROW(set.find_numbered("C", bad, nullptr), char*) << bad;
  }
  EXPECT_THROW(set.numbered(nullptr, "1"), char*);
  EXPECT_THROW(set.numbered("C", nullptr), char*);
  EXPECT_EQ(set.misses(), 0);
}

TEST(StrSetKeyed, MissedNumberedEntryIsReportedWithItsContext) {
  str_set set;
  set.numbered("C", "5");
  // Without a context a miss is quiet and not counted.
  std::string out = CaptureConsole([&] { EXPECT_EQ(set.find_numbered("C", "6", nullptr), nullptr); });
  EXPECT_EQ(out, "");
  EXPECT_EQ(set.misses(), 0);
  // With one it is counted and reported.
  out = CaptureConsole([&] { EXPECT_EQ(set.find_numbered("C", "99", "wlookup"), nullptr); });
  EXPECT_EQ(set.misses(), 1);
  EXPECT_EQ(out, "\nERROR: lookup pc( C.C99 )\n\n\nERROR: lookup pc( C.C99 )\n\n");
  // A context beginning with 'e' shows the set first and raises.
  out = CaptureConsole([&] { EXPECT_THROW(set.find_numbered("C", "98", "emust"), char*); });
  EXPECT_EQ(set.misses(), 2);
  size_t shown = out.find("\n*this - Instanz der Klasse 'str_set': \n\n");
  size_t reported = out.find("\nERROR: must pc( C.C98 )\n");
  ASSERT_NE(shown, std::string::npos) << out;
  ASSERT_NE(reported, std::string::npos) << out;
  EXPECT_LT(shown, reported);
  EXPECT_NE(out.find("fatal error "), std::string::npos);
}

// ---------------------------------------------------------------- raw records

TEST(StrSetRecords, RecordsAreAlignedAndStayValid) {
  str_set set;
  set.store("odd");  // the arena's next free byte is not aligned now
  std::vector<std::pair<unsigned char*, int>> records;
  for (int n : {0, 1, 10, 100, 1000, 50000, 60000, 70000}) {
    auto* r = static_cast<unsigned char*>(set.raw_record(n));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(r) % alignof(std::max_align_t), 0u) << n;
    memset(r, 0xA5, n);
    records.emplace_back(r, n);
    set.store("between");
  }
  set.check_records();
  for (auto& [r, n] : records) {
    for (int i = 0; i < n; i++) ASSERT_EQ(r[i], 0xA5) << n;
  }
  EXPECT_THROW(set.raw_record(-1), char*);
}

TEST(StrSetRecords, AWriteJustOutsideARecordIsFound) {
  for (int where : {-1, 0}) {  // just before, just behind
    SCOPED_TRACE(where);
    str_set set;
    auto* first = static_cast<char*>(set.raw_record(8));
    set.raw_record(16);
    first[where < 0 ? -1 : 8] ^= 1;
    std::string out = CaptureConsole([&] { EXPECT_THROW(set.raw_record(4), char*); });
    EXPECT_NE(out.find("\nrecord = "), std::string::npos) << out;
    EXPECT_THROW(set.check_records(), char*);
    first[where < 0 ? -1 : 8] ^= 1;
    set.check_records();
  }
}

TEST(StrSetRecords, ARecordMustFitAnEmptyBlock) {
  // Header and trailer take five pointers besides the user area.
  const int32_t most = str_set::kBlockSize - (int32_t)(5 * sizeof(void*));
  str_set set;
  set.store("x");
  auto* r = static_cast<char*>(set.raw_record(most));  // a block of its own
  memset(r, 1, most);
  std::string out = CaptureConsole([&] {
    EXPECT_THROW(set.raw_record(most + 1), char*);
    EXPECT_THROW(set.raw_record(str_set::kBlockSize), char*);
  });
  set.check_records();
  // Texts go on in a new block behind it.
  EXPECT_STREQ(set.store("after"), "after");
}

// ---------------------------------------------------------------- snapshot

TEST(StrSetSnapshot, AllElementsInIterationOrder) {
  str_set set;
  StrSetElement** none = set.snapshot();
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none[0], nullptr);
  EXPECT_EQ(set.card(), 0);
  for (const char* t : {"b2", "a1", "\xf0x", "b1", "a2", "c"}) set.insert(t);
  // The snapshot does not move an iteration in progress.
  EXPECT_STREQ(set.first()->text, "a1");
  StrSetElement** all = set.snapshot();
  EXPECT_STREQ(set.next()->text, "a2");
  std::vector<std::string> laid;
  for (StrSetElement** el = all; *el != nullptr; el++) laid.emplace_back((*el)->text);
  EXPECT_EQ(laid, Walk(set));
  EXPECT_EQ((int32_t)laid.size(), set.card());
  // A later one shows the set as it is then.
  set.remove("b2");
  StrSetElement** now = set.snapshot();
  EXPECT_NE(now, all);
  laid.clear();
  for (StrSetElement** el = now; *el != nullptr; el++) laid.emplace_back((*el)->text);
  EXPECT_EQ(laid, (std::vector<std::string>{"a1", "a2", "b1", "c", "\xf0x"}));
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
