// The generators' lookup of records by package and name: the answers of a
// walk of the list, in whatever order the lookups come.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "generators/record_table.h"
#include "notation/JYN.h"
#include "support/record_list.h"

namespace {

using tarvo_gen::RecordTable;

// A class list built newest first, as the reader builds it.
class Classes : public tarvo_test::RecordList<ClassRecord> {
 public:
  // What a walk of the list answers.
  ClassRecord* walk(const char* pack, const char* name) const {
    for (ClassRecord* c = head(); c != nullptr; c = c->next()) {
      if (c->pack() && c->name() && strcmp(c->pack(), pack) == 0 &&
          strcmp(c->name(), name) == 0) {
        return c;
      }
    }
    return nullptr;
  }
};

TEST(RecordTable, AnswersLikeAWalkOfTheList) {
  Classes list;
  list.add("a", "X");
  ClassRecord* second_x = list.add("a", "X");  // newer: found first
  list.add("a.b", "X");
  list.add("a", "Y");
  list.add(nullptr, "Z");  // never found
  list.add("a", nullptr);
  list.add("a~b", "c");  // one key "a~b~c" for two records
  list.add("a", "b~c");
  list.add("\xE1", "\x94");  // bytes above 127
  RecordTable<ClassRecord> table;
  const std::pair<const char*, const char*> asked[] = {
      {"a", "X"},   {"a.b", "X"}, {"a", "Y"},   {"a", "Z"},     {"", "X"},
      {"a~b", "c"}, {"a", "b~c"}, {"a", "X"},   {"\xE1", "\x94"}, {"b", "X"},
      {"a", ""},    {"a.b", "Y"}, {"a", "X"},
  };
  for (const auto& [pack, name] : asked) {
    EXPECT_EQ(table.find(list.head(), pack, name), list.walk(pack, name))
        << pack << "." << name;
  }
  EXPECT_EQ(table.find(list.head(), "a", "X"), second_x);
  EXPECT_EQ(table.find(list.head(), nullptr, "Z"), nullptr);
  EXPECT_EQ(table.find(list.head(), "a", nullptr), nullptr);
}

// The walks ask in the type index's order; any other order gets the same
// answers.  A record added to the list is found from then on.
TEST(RecordTable, EveryOrderOfLookupsAndAGrowingList) {
  Classes list;
  std::vector<std::string> texts;
  texts.reserve(400);
  for (int p = 0; p < 10; ++p) {
    for (int t = 0; t < 20; ++t) {
      texts.push_back("p" + std::to_string(p));
      const char* pack = texts.back().c_str();
      texts.push_back("T" + std::to_string(t % 13));  // some twice
      list.add(pack, texts.back().c_str());
    }
  }
  std::vector<ClassRecord*> all;
  for (ClassRecord* c = list.head(); c != nullptr; c = c->next()) all.push_back(c);
  RecordTable<ClassRecord> table;
  std::mt19937 random(7);
  for (int round = 0; round < 3; ++round) {
    if (round == 1) {
      std::sort(all.begin(), all.end(), [](ClassRecord* a, ClassRecord* b) {
        return std::string(a->pack()) + "~" + a->name() < std::string(b->pack()) + "~" + b->name();
      });
    } else {
      std::shuffle(all.begin(), all.end(), random);
    }
    for (ClassRecord* c : all) {
      EXPECT_EQ(table.find(list.head(), c->pack(), c->name()), list.walk(c->pack(), c->name()))
          << c->pack() << "." << c->name();
    }
  }
  // A walk in the index's order that asks for another record between two
  // of its own lookups, as the class writer asks for a super class.
  std::sort(all.begin(), all.end(), [](ClassRecord* a, ClassRecord* b) {
    return std::string(a->pack()) + "~" + a->name() < std::string(b->pack()) + "~" + b->name();
  });
  for (size_t k = 0; k < all.size(); ++k) {
    for (ClassRecord* c : {all[k], all[(k * 37 + 5) % all.size()]}) {
      EXPECT_EQ(table.find(list.head(), c->pack(), c->name()), list.walk(c->pack(), c->name()))
          << c->pack() << "." << c->name();
    }
  }
  ClassRecord* newest = list.add("p3", "T5");
  EXPECT_EQ(table.find(list.head(), "p3", "T5"), newest);
  ClassRecord* fresh = list.add("q", "New");
  EXPECT_EQ(table.find(list.head(), "q", "New"), fresh);
  EXPECT_EQ(table.find(nullptr, "q", "New"), nullptr);  // an empty list
}

}  // namespace
