// Differential test: trees driven by a fixed-seed random sequence of
// insertions, updates, look-ups and walks (also walks with look-ups and
// insertions between their steps), checked after every step against
// a std::map ordered by signed bytes.  Runs in memory, spilling to the
// scratch file, and with a small cache so that overflows happen all the time.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "btree/Btree.h"
#include "btree_fixture.h"
#include "support/btree_model.h"
#include "support/files.h"
#include "support/text.h"

namespace {

using tarvo_test::BtreeModel;

struct Plan {
  int cache_slots;   // 0: the default cache
  long ops;
  int32_t max_pages;  // new keys stop once the tree has this many pages
  uint32_t seed;
};

class Differ {
 public:
  Differ(Btree& t, const Plan& plan) : t_(t), plan_(plan), rnd_(plan.seed) {
    for (int i = 0; i < 24; ++i) {
      int len = (int)(rnd_() % 241);
      prefixes_.push_back(Bytes(len, i % 3 == 0));
    }
  }

  void Run() {
    for (long op = 0; op < plan_.ops && !::testing::Test::HasFatalFailure(); ++op) {
      op_ = op;
      int32_t pages = t_.last_page();
      Step();
      if (t_.last_page() != pages) CheckAround(last_key_);
      if (op % 50000 == 49999) {
        t_.check_pages();
        FullWalk();
      }
    }
    t_.check_pages();
    FullWalk();
  }

  const BtreeModel& model() const { return model_; }
  std::string Where() const { return "op " + std::to_string(op_); }

 private:
  unsigned Rand(unsigned n) { return (unsigned)(rnd_() % n); }

  // n bytes; zero bytes only when `zeros`.
  std::string Bytes(int n, bool zeros) {
    std::string s(n, 0);
    for (char& c : s) c = (char)(zeros ? Rand(256) : 1 + Rand(255));
    return s;
  }

  std::string NewKey(bool zeros) {
    unsigned how = Rand(100);
    std::string k;
    if (how < 30) {
      k = Bytes(1 + (int)Rand(252), zeros);
    } else if (how < 80) {
      k = prefixes_[Rand((unsigned)prefixes_.size())] + Bytes(1 + (int)Rand(12), zeros);
    } else {
      k = prefixes_[Rand((unsigned)prefixes_.size())];
      k += Bytes(252 - (int)k.size(), zeros);
    }
    if (k.size() > 252) k.resize(252);
    if (!zeros) {
      for (char& c : k) c = c == 0 ? '\x01' : c;  // prefixes may hold zeros
    }
    return k;
  }

  // A key for the next operation: mostly a present one, sometimes a new one
  // (while the tree may still grow).
  std::string AnyKey(bool zeros) {
    bool grow = t_.last_page() < plan_.max_pages;
    const std::vector<std::string>& keys = model_.keys();
    if (!keys.empty() && (!grow || Rand(100) < 45u)) {
      const std::string& k = keys[Rand((unsigned)keys.size())];
      if (zeros || k.find('\0') == std::string::npos) return k;
    }
    return NewKey(zeros);
  }

  std::string Data(int max, bool zeros) {
    unsigned how = Rand(100);
    int n = how < 50 ? (int)Rand(31) : (how < 85 || max <= 252 ? (int)Rand(253) : 253 + (int)Rand(max - 252));
    return Bytes(n, zeros);
  }

  void Step() {
    unsigned what = Rand(100);
    if (what < 15) {  // key only
      std::string k = AnyKey(false);
      char mode = Rand(2) ? 'i' : 'e';
      last_key_ = k;
      errno = 0;
      int want = model_.Insert(mode, k, 0, "");
      ASSERT_EQ(t_.StrIns(mode, k.c_str()), want) << Where();
      if (want == 0) {
        ASSERT_EQ(errno, 503) << Where();
      }
    } else if (what < 30) {  // key and text data, long data included
      std::string k = AnyKey(false);
      std::string d = Data(1022, false);
      char mode = Rand(2) ? 'i' : 'e';
      last_key_ = k;
      errno = 0;
      int want = model_.Insert(mode, k, 2, d);
      t_.StrIns(mode, k.c_str(), d.c_str());
      if (want == 0) {
        ASSERT_EQ(errno, 503) << Where();
      }
      CheckGet(k);
    } else if (what < 50) {  // key and data of every byte value
      std::string k = AnyKey(true);
      int kind = Rand(5) ? 2 : 0;
      std::string d = Data(252, true);
      char mode = Rand(3) ? 'e' : 'i';
      last_key_ = k;
      int want = model_.Insert(mode, k, kind, kind ? d : "");
      ASSERT_EQ(t_.Ins(mode, k.data(), (int)k.size(), d.data(), (int)d.size(), kind), want)
          << Where();
    } else if (what < 65) {
      ASSERT_EQ(model_.CheckContains(t_, AnyKey(true)), "") << Where();
    } else if (what < 80) {
      CheckGet(AnyKey(true));
    } else if (what < 88) {
      int steps = 1 + (int)Rand(20);
      std::string from = AnyKey(true);
      ASSERT_EQ(model_.CheckWalk(t_, from, steps), "") << Where();
    } else if (what < 95) {
      InterleavedWalk(1 + (int)Rand(20));
    } else if (what < 98) {
      ASSERT_EQ(model_.CheckFirst(t_, 5), "") << Where();
    } else {
      ASSERT_EQ(model_.CheckLast(t_), "") << Where();
    }
  }

  void CheckGet(const std::string& k) { ASSERT_EQ(model_.CheckGet(t_, k), "") << Where(); }

  // A Next walk with other operations on the same tree between its steps.
  // They move the position: Next goes on after the key such an operation
  // found, and after the record's key when it found none.
  void InterleavedWalk(int steps) {
    Btree_elem d;
    if (model_.empty()) return;
    ASSERT_NE(t_.GetFirst(d), 0u) << Where();
    Same(d, model_.entries().begin());
    for (int i = 0; i < steps; ++i) {
      std::string from(d.k, d.k_L);
      if (Rand(3) != 0) {
        std::string k = AnyKey(true);
        bool found = false;
        switch (Rand(3)) {
          case 0: {
            ASSERT_EQ(model_.CheckContains(t_, k), "") << Where();
            found = model_.entries().count(k) == 1;
            break;
          }
          case 1: {
            Btree_elem other;
            found = t_.Get(k.data(), (int)k.size(), other) != 0;
            ASSERT_EQ(found, model_.entries().count(k) == 1) << Where();
            break;
          }
          default: {
            // Short data, so that the walks do not make the tree outgrow
            // the pages its plan allows.
            std::string data = Bytes((int)Rand(31), true);
            char mode = Rand(2) ? 'i' : 'e';
            last_key_ = k;
            int want = model_.Insert(mode, k, 2, data);
            ASSERT_EQ(t_.Ins(mode, k.data(), (int)k.size(), data.data(), (int)data.size(), 2),
                      want)
                << Where();
            found = want != 'i';  // refused or updated: the key was there
            break;
          }
        }
        if (found) from = k;
      }
      auto it = model_.entries().upper_bound(from);
      uint32_t s = t_.Next(d);
      if (it == model_.entries().end()) {
        ASSERT_EQ(s, 0u) << Where();
        return;
      }
      ASSERT_NE(s, 0u) << Where();
      Same(d, it);
    }
  }

  void FullWalk() { ASSERT_EQ(model_.CheckFullWalk(t_), "") << Where(); }

  void Same(const Btree_elem& d, BtreeModel::Map::const_iterator it) {
    ASSERT_EQ(BtreeModel::Mismatch(d, it), "") << Where();
  }

  // After a split: the pages on the paths of the key and of its neighbours
  // (which include both halves of the split page).
  void CheckAround(const std::string& k) {
    const BtreeModel::Map& m = model_.entries();
    auto it = m.find(k);
    t_.check_path(k.data(), (int)k.size());
    if (it == m.end()) return;
    if (it != m.begin()) {
      const std::string& p = std::prev(it)->first;
      t_.check_path(p.data(), (int)p.size());
    }
    if (std::next(it) != m.end()) {
      const std::string& n = std::next(it)->first;
      t_.check_path(n.data(), (int)n.size());
    }
  }

  Btree& t_;
  Plan plan_;
  std::mt19937 rnd_;
  BtreeModel model_;
  std::vector<std::string> prefixes_;
  std::string last_key_;
  long op_ = 0;
};

class BtreeDiffTest : public BtreeTest {
 protected:
  // Runs the plan; answers the pages the tree reached.
  int32_t RunPlan(const Plan& plan, bool* spilled) {
    Btree* t = plan.cache_slots ? new Btree(plan.cache_slots) : new Btree();
    Differ differ(*t, plan);
    try {
      differ.Run();
    } catch (char*) {
      std::string out = Take();
      ADD_FAILURE() << "raised at " << differ.Where() << ":\n"
                    << tarvo_test::Tail(out, 3000);
    }
    int32_t pages = t->last_page();
    *spilled = t->has_file();
    RecordProperty("pages", pages);
    RecordProperty("keys", (int)differ.model().size());
    if (!differ.model().empty()) {
      const std::string& k = differ.model().entries().begin()->first;
      t->contains(k.data(), (int)k.size());
      EXPECT_GE(t->depth(), 2);  // at least one index level under the root
      RecordProperty("depth", t->depth());
    }
    std::string file = t->file_name();
    if (*spilled) {
      EXPECT_GT(t->scratch_bytes_written(), 0u);
      EXPECT_GT(t->scratch_bytes_read(), 0u);
      EXPECT_TRUE(tarvo_test::PathExists(file));
    }
    delete t;
    // A tree that never spilled made no file; the number it reserved may
    // meanwhile name another process's scratch file.
    if (*spilled) {
      EXPECT_FALSE(tarvo_test::PathExists(file));
    }
    Take();
    return pages;
  }
};

TEST_F(BtreeDiffTest, InMemory) {
  bool spilled = false;
  int32_t pages = RunPlan(Plan{0, 200000, 200, 1234}, &spilled);
  EXPECT_FALSE(spilled);
  EXPECT_GT(pages, 200);
}

TEST_F(BtreeDiffTest, SpillingToTheScratchFile) {
  bool spilled = false;
  int32_t pages = RunPlan(Plan{0, 250000, 1400, 99}, &spilled);
  EXPECT_TRUE(spilled);
  EXPECT_GT(pages, 1000);
}

TEST_F(BtreeDiffTest, SmallCacheOverflowsAllTheTime) {
  bool spilled = false;
  int32_t pages = RunPlan(Plan{16, 150000, 400, 4711}, &spilled);
  EXPECT_TRUE(spilled);
  EXPECT_GT(pages, 200);
}

}  // namespace
