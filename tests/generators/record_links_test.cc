// The class writer's lookups: the nearest ancestor that offers interfaces,
// an offered interface with the trace lines of those passed before it, and
// the member of a name that the nearest ancestor declares.
// Each answers as a walk of the model's lists, in any order of asking, and
// follows the lists as they change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "generators/record_links.h"
#include "notation/JYN.h"
#include "support/record_list.h"

namespace {

using tarvo_gen::AncestorMembers;
using tarvo_gen::InterfaceLines;
using tarvo_gen::OfferingAncestors;

// What the class writer once did: climb the whole chain.
ClassRecord* walk_to_offering(ClassRecord* c) {
  while (c != nullptr && c->offers() == nullptr) c = c->super();
  return c;
}

TEST(OfferingAncestors, AnswersLikeAClimbOfTheChain) {
  std::deque<ClassRecord> classes;
  InterfaceRecord offer;
  std::mt19937 random(11);
  ClassRecord* head = nullptr;
  // Trees of chains: each class extends one of the few before it or none;
  // some offer.
  for (int i = 0; i < 600; ++i) {
    ClassRecord& c = classes.emplace_back();
    if (i > 0 && random() % 10 != 0) c.set_super(&classes[i - 1 - random() % std::min(i, 5)]);
    if (random() % 13 == 0) c.set_offers(&offer);
    c.set_next(head);
    head = &c;
  }
  std::vector<ClassRecord*> asked;
  for (ClassRecord& c : classes) asked.push_back(&c);
  OfferingAncestors ancestors;
  for (int round = 0; round < 2; ++round) {
    std::shuffle(asked.begin(), asked.end(), random);
    for (ClassRecord* c : asked) ASSERT_EQ(ancestors.nearest(head, c), walk_to_offering(c));
  }
  EXPECT_EQ(ancestors.nearest(head, nullptr), nullptr);

  // A list read anew links classes anew: the answers follow.
  for (ClassRecord& c : classes) {
    if (c.super() != nullptr && random() % 3 == 0) c.set_super(c.super()->super());
  }
  ClassRecord& added = classes.emplace_back();
  added.set_super(&classes[599]);
  added.set_next(head);
  head = &added;
  std::shuffle(asked.begin(), asked.end(), random);
  asked.push_back(&added);
  for (ClassRecord* c : asked) ASSERT_EQ(ancestors.nearest(head, c), walk_to_offering(c));
}

// An interface list built newest first, as the reader builds it.
class Interfaces : public tarvo_test::RecordList<InterfaceRecord> {
 public:
  // What the class writer once did: walk the list, a trace line for each
  // interface passed.
  InterfaceLines::Found walk(const char* pack, const char* name, std::string& lines) const {
    lines.clear();
    for (InterfaceRecord* i = head(); i != nullptr; i = i->next()) {
      if (i->pack() && i->name() && strcmp(i->pack(), pack) == 0 && strcmp(i->name(), name) == 0) {
        return {i, lines};
      }
      lines.append("\niii --- ").append(i->pack() ? i->pack() : "(null)");
      lines.append(".").append(i->name() ? i->name() : "(null)");
    }
    return {nullptr, lines};
  }
};

TEST(InterfaceLines, AnswersAndTracesLikeAWalkOfTheList) {
  Interfaces list;
  list.add("api", "A");
  list.add("api", "B");
  list.add("api", "A");  // newer: found first
  list.add(nullptr, "C");  // never found, but passed
  list.add("api", nullptr);
  list.add("a.b", "c");
  list.add("a", "b.c");  // the same full text, another package
  list.add("\xE1", "\x94");
  const std::pair<const char*, const char*> asked[] = {
      {"api", "A"}, {"api", "B"}, {"a.b", "c"}, {"a", "b.c"}, {"\xE1", "\x94"},
      {"(null)", "C"}, {"api", "(null)"}, {"api", "Z"}, {"", "A"}, {"api", ""},
      {"api", "A"},
  };
  InterfaceLines lines;
  std::string walked;
  for (int round = 0; round < 2; ++round) {
    for (const auto& [pack, name] : asked) {
      const InterfaceLines::Found want = list.walk(pack, name, walked);
      const InterfaceLines::Found got = lines.find(list.head(), pack, name);
      EXPECT_EQ(got.record, want.record) << pack << "." << name;
      EXPECT_EQ(got.passed, want.passed) << pack << "." << name;
    }
    // A list that grows is made anew.
    list.add("api", "B");
    list.add("new", "N");
  }
  EXPECT_EQ(lines.find(list.head(), nullptr, "C").record, nullptr);
  EXPECT_EQ(lines.find(nullptr, "api", "A").record, nullptr);
  EXPECT_EQ(lines.find(nullptr, "api", "A").passed, "");
}

}  // namespace

namespace {

// What a climb of the chain finds: the first member of the name of the
// nearest super class that declares one.
const MemberRecord* climb_to_member(const ClassRecord* c, const char* name) {
  for (const ClassRecord* a = c->super(); a != nullptr; a = a->super()) {
    for (const MemberRecord* me = a->methods(); me != nullptr; me = me->next()) {
      if (strcmp(me->name(), name) == 0) return me;
    }
  }
  return nullptr;
}

// Wide and deep trees, where the class entered last before the one asked
// about is often a sibling's descendant that declares the name too.
TEST(AncestorMembers, AnswersLikeAClimbOfTheChain) {
  const char* const names[] = {"a", "b", "c"};
  std::deque<ClassRecord> classes;
  std::deque<MemberRecord> members;
  std::mt19937 random(7);
  ClassRecord* head = nullptr;
  for (int i = 0; i < 2000; ++i) {
    ClassRecord& c = classes.emplace_back();
    // Mostly children of a few wide roots, some chains of a deep one.
    if (i >= 4) {
      const int pick = static_cast<int>(random() % 4);
      c.set_super(pick == 0 ? &classes[i - 1] : &classes[random() % std::min(i, 40)]);
    }
    MemberRecord* list = nullptr;
    for (const char* name : names) {
      if (random() % 3 != 0) continue;
      MemberRecord& me = members.emplace_back();
      me.set_name(name);
      me.set_next(list);
      list = &me;
    }
    c.set_methods(list);
    c.set_next(head);
    head = &c;
  }
  AncestorMembers ancestors;
  ancestors.build(
      head, [](const char*, const char*) -> const InterfaceRecord* { return nullptr; },
      [](const InterfaceRecord*) -> const InterfaceRecord* { return nullptr; });
  for (const ClassRecord& c : classes) {
    for (const char* name : names) {
      const AncestorMembers::Found found = ancestors.find(&c, name);
      ASSERT_EQ(found.me, climb_to_member(&c, name)) << name;
      if (found.me != nullptr) {
        EXPECT_EQ(found.face, nullptr);
      }
    }
  }
}

}  // namespace
