// RecordIndex: the index of records by a key they hold themselves, by name
// as the reader's linking looks classes up, and by a key of two texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>

#include "notation/record_index.h"

namespace {

struct Rec {
  const char* pack_;
  const char* name_;
  const char* name() const { return name_; }  // as the model's records answer it
};

// A key of two texts, hashed as one text with the first one's end marked.
struct PackName {
  const char* pack;
  const char* name;
};
struct PackNameTraits {
  static uint32_t hash(const PackName& k) {
    return jyn_index::hash_pack_name(k.pack, k.name);
  }
  static bool matches(const Rec* r, const PackName& k) {
    return std::strcmp(r->name_, k.name) == 0 && std::strcmp(r->pack_, k.pack) == 0;
  }
};

using ByPackName = RecordIndex<Rec, PackName, PackNameTraits>;
using ByName = RecordIndex<Rec, const char*, jyn_index::NameTraits<Rec>>;

TEST(RecordIndex, EmptyIndexFindsNothing) {
  ByPackName index;
  EXPECT_TRUE(index.empty());
  EXPECT_EQ(nullptr, index.find(PackName{"p", "A"}));
  ByName names;
  EXPECT_EQ(nullptr, names.find("A"));
}

TEST(RecordIndex, FirstRecordOfAKeyStaysAndKeysAreWholeTexts) {
  Rec first{"p", "A"};
  Rec second{"p", "A"};
  Rec other_pack{"q", "A"};
  // Same bytes in another split between package and name.
  Rec ab_c{"ab", "c"};
  Rec a_bc{"a", "bc"};
  ByPackName index;
  for (Rec* r : {&first, &second, &other_pack, &ab_c, &a_bc}) {
    index.emplace(PackName{r->pack_, r->name_}, r);
  }
  EXPECT_FALSE(index.empty());
  struct Case {
    PackName key;
    Rec* want;
  } cases[] = {
      {{"p", "A"}, &first},   {{"q", "A"}, &other_pack}, {{"ab", "c"}, &ab_c},
      {{"a", "bc"}, &a_bc},   {{"p", "B"}, nullptr},     {{"", "pA"}, nullptr},
      {{"p", "AA"}, nullptr}, {{"pA", ""}, nullptr},
  };
  for (const Case& c : cases) {
    Rec* got = index.find(c.key);
    EXPECT_EQ(c.want, got) << c.key.pack << "/" << c.key.name;
  }
  index.clear();
  EXPECT_TRUE(index.empty());
  EXPECT_EQ(nullptr, index.find(PackName{"p", "A"}));
}

TEST(RecordIndex, ManyRecordsThroughGrowthAreAllFound) {
  // Enough records for several doublings of the table and for collisions
  // of the probe sequence.
  // One index sized beforehand for fewer records than it gets, one that
  // grows from empty; a reserve while filled keeps what it holds.
  std::deque<std::string> texts;
  std::deque<Rec> recs;
  ByName names;
  names.reserve(5000);
  ByPackName index;
  for (int i = 0; i < 20000; ++i) {
    if (i == 100) names.reserve(10000);
    texts.push_back("p" + std::to_string(i % 7));
    const char* pack = texts.back().c_str();
    texts.push_back("T" + std::to_string(i));
    recs.push_back(Rec{pack, texts.back().c_str()});
    names.emplace(recs.back().name_, &recs.back());
    index.emplace(PackName{recs.back().pack_, recs.back().name_}, &recs.back());
  }
  for (const Rec& r : recs) {
    ASSERT_EQ(&r, names.find(r.name_)) << r.name_;
    ASSERT_EQ(&r, index.find(PackName{r.pack_, r.name_})) << r.name_;
  }
  EXPECT_EQ(nullptr, names.find("T20000"));
  EXPECT_EQ(nullptr, index.find(PackName{"p1", "T0"}));
}

}  // namespace
