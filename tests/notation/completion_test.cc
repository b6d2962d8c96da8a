// Completing an offered interface: the interface it names by its full name
// "pack.name", as a walk of the interface list completes it, also where an
// interface's name is in turn another one's full name, and for a list that
// grows between completions.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "notation/JYN.h"

namespace {

class Faces {
 public:
  InterfaceRecord* add(JYN& m, const char* pack, const char* name) {
    InterfaceRecord& i = records_.emplace_back();
    i.set_pack(pack);
    i.set_name(name);
    i.set_extends(name);  // told apart by address
    i.set_next(m.interface_list);
    m.interface_list = &i;
    return &i;
  }

 private:
  std::deque<InterfaceRecord> records_;
};

// The walk that completion once was: every interface whose full name is
// the offer's name (as completed so far) completes it.
InterfaceRecord walk_complete(const JYN& m, const char* name) {
  InterfaceRecord f;
  f.set_name(name);
  std::string full;
  for (InterfaceRecord* i = m.interface_list; i; i = i->next()) {
    full.assign(i->pack() ? i->pack() : "(null)").append(".").append(i->name());
    if (full == f.name()) {
      f.set_name(i->name());
      f.set_pack(i->pack());
      f.set_extends(i->extends());
      f.set_methods(i->methods());
    }
  }
  return f;
}

TEST(Completion, CompletesAsAWalkOfTheList) {
  JYN m;
  Faces faces;
  faces.add(m, "q", "R");      // "q.R", behind "p.q.R" in the list
  faces.add(m, "p", "q.R");    // completes to "q.R", then to the one above
  faces.add(m, "api", "A");
  faces.add(m, "api", "A");    // newer: the one found
  faces.add(m, nullptr, "N");  // "(null).N"
  faces.add(m, "x", "y.z");    // "y.z" is no full name further on
  faces.add(m, "y", "z");      // (it stands before)
  const char* const asked[] = {"api.A", "p.q.R", "q.R", "(null).N", "x.y.z",
                               "y.z", "api.B", "A", "", "api.", "p.q"};
  for (int round = 0; round < 2; ++round) {
    for (const char* name : asked) {
      const InterfaceRecord want = walk_complete(m, name);
      InterfaceRecord got;
      got.set_name(name);
      m.complete(&got);
      EXPECT_EQ(got.name(), want.name()) << name;
      EXPECT_EQ(got.pack(), want.pack()) << name;
      EXPECT_EQ(got.extends(), want.extends()) << name;
      const InterfaceRecord* found = m.completion_of(name);
      EXPECT_EQ(found != nullptr ? found->extends() : nullptr, want.extends()) << name;
    }
    // Completions go on as the list grows.
    faces.add(m, "api", "B");
    faces.add(m, "api", "A");
  }
  // An offer that has its package is left as it is.
  InterfaceRecord packed;
  packed.set_name("api.A");
  packed.set_pack("here");
  m.complete(&packed);
  EXPECT_STREQ(packed.name(), "api.A");
  m.interface_list = nullptr;  // the records go before the model
}

}  // namespace
