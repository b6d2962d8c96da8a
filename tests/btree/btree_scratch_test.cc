// The page cache and the scratch file: the first overflow, pages at
// nr * 4100, reading released pages back, the cache's limits, and the
// removal of the scratch file at every end of a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "btree/Btree.h"
#include "btree/btreeInt.h"
#include "btree_fixture.h"
#include "btree_peer.h"
#include "platform/host.h"
#include "support/child_process.h"
#include "support/files.h"

namespace {

using P = BtreeTestPeer;

std::string Key(int i) {
  char k[64];
  snprintf(k, sizeof k, "key %07d with some length to fill pages", (i * 7919) % 1000003);
  return k;
}

std::string FileBytes(const std::string& path, long at, long n) {
  std::ifstream f(path, std::ios::binary);
  f.seekg(at);
  std::string s((size_t)n, '\0');
  f.read(&s[0], n);
  s.resize((size_t)f.gcount());
  return s;
}

long FileSize(const std::string& path) {
  std::ifstream f(path, std::ios::binary | std::ios::ate);
  return f ? (long)f.tellg() : -1;
}

TEST_F(BtreeTest, FirstOverflowCreatesTheFileAndWritesEveryPage) {
  Btree t;
  int i = 0;
  while (!t.has_file()) {
    int32_t before = t.last_page();
    ASSERT_LT(before, 500) << "a tree of 500 pages has no file";
    Take();
    t.StrIns('i', Key(i++).c_str(), "data");
  }
  std::string out = Take();
  EXPECT_EQ(out.find("\n\ncreate cache for Btree "), 0u) << out;
  EXPECT_GE(t.last_page(), 500);
  std::string file = t.file_name();
  EXPECT_TRUE(tarvo_test::PathExists(file));
  // Pages 1 to 499 were written, each at nr * 4100; page 0 never is.
  EXPECT_EQ(FileSize(file), 500L * 4100);
  for (int32_t n = 1; n < 500; ++n) {
    std::string nr = FileBytes(file, n * 4100L + 4088, 4);
    ASSERT_EQ(rd32(reinterpret_cast<const unsigned char*>(nr.data())), (uint32_t)n);
  }
  // Only the root, the path and the pages of the split stay cached.
  EXPECT_LE(t.cache_in_use(), 12);
  EXPECT_EQ(P::cache(t, 0), P::root(t));
  for (int k = 0; k < i; ++k) ASSERT_NE(t.contains(Key(k).c_str()), 0u) << k;
  t.check_pages();
}

// The bytes of a page without its dirty flag (which writing clears).
std::string Content(const Btree_page* p) {
  std::string s(reinterpret_cast<const char*>(p->b), 4100);
  s[4092] = s[4093] = 0;
  return s;
}

TEST_F(BtreeTest, ReleasedPagesReadBackAsWritten) {
  Btree t(16);
  for (int i = 0; i < 6000; ++i) t.StrIns('i', Key(i).c_str(), "some data text");
  Take();
  ASSERT_TRUE(t.has_file());
  std::string file = t.file_name();
  // Remember the pages the cache holds now, push them out by loading every
  // other page, then load them again.
  std::vector<std::pair<int32_t, std::string>> held;
  for (int s = 1; s < t.cache_in_use(); ++s) {
    held.emplace_back(pg_nr(P::cache(t, s)), Content(P::cache(t, s)));
  }
  ASSERT_GT(held.size(), 2u);
  int32_t last = t.last_page();
  for (int32_t n = 1; n <= last; ++n) P::get_page(t, 1, n);
  for (const auto& h : held) {
    P::get_page(t, 1, h.first);
    EXPECT_EQ(Content(P::path(t, 1)), h.second) << h.first;
    // And the file holds the page at nr * 4100.
    EXPECT_EQ(FileBytes(file, h.first * 4100L, 4100), std::string(
        reinterpret_cast<char*>(P::path(t, 1)->b), 4100)) << h.first;
  }
  EXPECT_GT(t.scratch_bytes_read(), 100u * 4100);
  for (int i = 0; i < 6000; ++i) ASSERT_NE(t.contains(Key(i).c_str()), 0u) << i;
  t.check_pages();
}

TEST_F(BtreeTest, CachedPagesAreFoundWithoutReadingAndOthersAreReadOnce) {
  Btree t(16);
  for (int i = 0; i < 3000; ++i) t.StrIns('i', Key(i).c_str(), "some data text");
  Take();
  ASSERT_TRUE(t.has_file());
  // Every page the cache holds is found there, whatever its slot.
  uint64_t read = t.scratch_bytes_read();
  std::vector<int32_t> cached;
  for (int s = 1; s < t.cache_in_use(); ++s) {
    Btree_page* p = P::cache(t, s);
    P::get_page(t, 1, pg_nr(p));
    EXPECT_EQ(P::path(t, 1), p) << s;
    cached.push_back(pg_nr(p));
  }
  EXPECT_EQ(t.scratch_bytes_read(), read);
  // A page the cache does not hold is read once and then found.
  int32_t other = 1;
  while (std::find(cached.begin(), cached.end(), other) != cached.end()) ++other;
  ASSERT_LE(other, t.last_page());
  P::get_page(t, 1, other);
  EXPECT_EQ(t.scratch_bytes_read(), read + 4100);
  P::get_page(t, 1, other);
  EXPECT_EQ(t.scratch_bytes_read(), read + 4100);
  EXPECT_EQ(pg_nr(P::path(t, 1)), other);
  for (int i = 0; i < 3000; ++i) ASSERT_NE(t.contains(Key(i).c_str()), 0u) << i;
}

TEST_F(BtreeTest, TreeKnowsItsScratchFileLengthAcrossOverflows) {
  Btree t(16);
  for (int i = 0; i < 4000; ++i) {
    t.StrIns('i', Key(i).c_str(), "some data text");
    if (t.has_file() && i % 500 == 0) {
      ASSERT_EQ(P::file_len(t), FileSize(t.file_name())) << i;
    }
  }
  Take();
  EXPECT_EQ(P::file_len(t), FileSize(t.file_name()));
  // Pages are written only at an overflow, so the file never holds more
  // pages than the tree has.
  EXPECT_LE(P::file_len(t), (t.last_page() + 1) * 4100L);
  EXPECT_EQ(P::file_len(t) % 4100, 0);
}

TEST_F(BtreeTest, GetPageRefusesBadSlotsAndNumbers) {
  Btree t;
  t.StrIns('i', "a");
  EXPECT_THROW(P::get_page(t, 140, 1), char*);
  EXPECT_NE(Take().find("\nERROR: Btree too deep - augment L_Bp (2) = 140\n"), std::string::npos);
  struct Case {
    int slot;
    int32_t nr;
  } cases[] = {{1, 0}, {0, 1}, {1, 2}, {1, -1}};
  for (const Case& c : cases) EXPECT_THROW(P::get_page(t, c.slot, c.nr), char*) << c.slot << " " << c.nr;
  Take();
}

TEST_F(BtreeTest, NewPageTakesTheNextNumber) {
  Btree t;
  for (int i = 0; t.last_page() < 7; ++i) t.StrIns('i', Key(i).c_str(), std::string(200, 'd').c_str());
  ASSERT_EQ(t.last_page(), 7);
  Btree_page* p = P::new_page(t);
  EXPECT_EQ(pg_nr(p), 8);
  EXPECT_EQ(pg_e(p), 0);
  EXPECT_EQ(pg_h(p), 4085);
  EXPECT_EQ(pg_spare(p), 0);
  EXPECT_EQ(pg_dirty(p), 1);
  EXPECT_EQ(t.last_page(), 8);
}

// ------------------------------------------------- removal at every end

// Spills a tree that is never destroyed and reports its file name on
// descriptor 1 ("FILE <path> <exists>").
Btree* volatile g_kept = nullptr;  // reachable, so that leak checkers stay quiet
void SpillAndReport() {
  Btree* t = new Btree(16);
  g_kept = t;
  for (int i = 0; i < 2000; ++i) t->StrIns('i', Key(i).c_str(), "data");
  std::string line = std::string("FILE ") + t->file_name() + " " +
                     (tarvo_test::PathExists(t->file_name()) ? "1" : "0") + "\n";
  platform_write_fd(1, line.data(), line.size());
}

std::string ReportedFile(const std::string& out) {
  size_t at = out.find("FILE ");
  if (at == std::string::npos) return "";
  size_t end = out.find(' ', at + 5);
  EXPECT_EQ(out.substr(end + 1, 1), "1") << "the file existed before the end";
  return out.substr(at + 5, end - at - 5);
}

TEST_F(BtreeTest, ScratchFileGoesWhenTheTreeIsDestroyed) {
  std::string file;
  {
    Btree t(16);
    for (int i = 0; i < 2000; ++i) t.StrIns('i', Key(i).c_str(), "data");
    ASSERT_TRUE(t.has_file());
    file = t.file_name();
    ASSERT_TRUE(tarvo_test::PathExists(file));
  }
  EXPECT_FALSE(tarvo_test::PathExists(file));
  Take();
}

TEST_F(BtreeTest, ScratchFileOfAnUndestroyedTreeGoesAtEveryEndOfTheRun) {
  struct Case {
    const char* name;
    void (*end)();
  } cases[] = {
      {"normal exit", [] { std::exit(0); }},
      {"after a raise",
       [] {
         try {
           exut.append_msg("User: the run fails");
           TARVO_RAISE("test");
         } catch (char*) {
           std::exit(1);  // as the driver's handler returns 1
         }
       }},
      {"after a signal",
       [] {
         // The program's handler, installed for this one signal only (a
         // sanitizer may hold the others).
         signal(SIGTERM, signals);
         raise(SIGTERM);
       }},
  };
  for (const Case& c : cases) {
    tarvo_test::ChildResult r = tarvo_test::RunInChild([&c] {
      con_set_capture(nullptr);
      SpillAndReport();
      c.end();
    });
    std::string file = ReportedFile(r.out);
    ASSERT_FALSE(file.empty()) << c.name << ": " << r.out;
    EXPECT_TRUE(r.exited()) << c.name;
    EXPECT_FALSE(tarvo_test::PathExists(file)) << c.name;
  }
}

}  // namespace
