// Pages, construction, search, insertion modes, splits and dumps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "btree/Btree.h"
#include "btree/btreeInt.h"
#include "btree_fixture.h"
#include "btree_peer.h"
#include "platform/host.h"
#include "support/files.h"

namespace {

using P = BtreeTestPeer;

// Keys are taken from d.k with d.k_L so that keys holding zero bytes come back whole; the walk
// stops at the first 0 from GetFirst or Next.
std::vector<std::string> Walk(Btree& t) {
  std::vector<std::string> keys;
  Btree_elem d;
  for (uint32_t s = t.GetFirst(d); s != 0; s = t.Next(d)) keys.emplace_back(d.k, d.k_L);
  return keys;
}

// ------------------------------------------------------------ a new tree

TEST_F(BtreeTest, NewTreeIsEmptyWithRootOverOneDataPage) {
  // A new tree already has two pages: the root, page 0, is an index page whose single entry has an
  // empty key leading to data page 1.
  Btree t;
  Btree_elem d;
  EXPECT_EQ(t.GetFirst(d), 0u);
  EXPECT_EQ(t.GetLast(d), 0u);
  EXPECT_EQ(t.contains(""), 0u);
  EXPECT_EQ(t.contains("a"), 0u);
  EXPECT_EQ(t.surr_count(), 0u);
  EXPECT_EQ(t.last_page(), 1);
  EXPECT_EQ(t.cache_in_use(), 2);
  EXPECT_FALSE(t.has_file());
  Btree_page* root = P::root(t);
  EXPECT_EQ(pg_t(root), 1);
  EXPECT_EQ(pg_e(root), 1);
  EXPECT_EQ(pg_nr(root), 0);
  EXPECT_EQ(ent_key(root, 0)[0], 0);
  EXPECT_EQ(ent_u32(root, 0), 1u);
  // The descriptor lives inside the root at byte 4052, and two of its words repeat the page size
  // 4100 and that offset.
  const unsigned char* descr = P::descr(t);
  EXPECT_EQ(descr, root->b + 4052);
  EXPECT_EQ(rd32(descr + 16), 8u);
  EXPECT_EQ(rd32(descr + 20), 8u);
  EXPECT_EQ(rd32(descr + 24), 4100u);
  EXPECT_EQ(rd32(descr + 28), 4052u);
  EXPECT_EQ(sizeof(Btree_page), 4100u);
  t.check_pages();
}

TEST_F(BtreeTest, ScratchNameIsAFreeNumberInTheTempFolderAndNoFileYet) {
  // Each tree reserves its number when it is built, so two live trees get different names, yet
  // neither has a file before its cache overflows.
  Btree a;
  Btree b;
  std::string folder = platform_temp_dir();
  for (Btree* t : {&a, &b}) {
    std::string name = t->file_name();
    ASSERT_EQ(name.compare(0, folder.size() + 1, folder + "/"), 0) << name;
    std::string num = name.substr(folder.size() + 1);
    ASSERT_FALSE(num.empty());
    EXPECT_EQ(num.find_first_not_of("0123456789"), std::string::npos) << name;
    EXPECT_FALSE(tarvo_test::PathExists(name));
  }
  EXPECT_STRNE(a.file_name(), b.file_name());
  EXPECT_EQ(platform_path_kind(folder.c_str()), PathKind::kFolder);
}

TEST_F(BtreeTest, InitRefusesModesOutsideZero) {
  // Only mode 0 is accepted; a refused mode raises without spoiling the tree, which then works
  // after a valid init, and a second init empties it and takes the new name.
  Btree t;
  EXPECT_THROW(t.init(nullptr, 6), char*);
  EXPECT_THROW(t.init(nullptr, -1), char*);
  EXPECT_THROW(t.init(nullptr, 1), char*);  // persistent modes are not built
  t.init(nullptr, 0);
  EXPECT_EQ(t.StrIns('i', "x"), 'i');
  t.init("again", 0);  // a re-initialised tree is empty
  EXPECT_EQ(t.contains("x"), 0u);
  EXPECT_STREQ(t.name(), "again");
}

// A re-initialised tree starts afresh: its scratch file, its long-data
// tree and the count of its pieces go with its pages.
TEST_F(BtreeTest, ReinitFreesLongDataAndTheScratchFile) {
  // With 16 slots the 200-byte data soon overflows the cache, and the 700-byte value goes into the
  // long-data tree, so all three kinds of state exist before init.
  Btree t(16);
  const std::string long_data(700, 'l');
  t.StrIns('i', "long", long_data.c_str());
  std::string data(200, 'd');
  for (int i = 0; !t.has_file(); ++i) Ins(t, 'i', "k" + std::to_string(i), data);
  std::string file = t.file_name();
  ASSERT_TRUE(tarvo_test::PathExists(file));
  ASSERT_GT(t.long_data_pieces(), 0);
  Take();
  t.init(nullptr, 0);
  EXPECT_EQ(t.long_data_pieces(), 0);
  EXPECT_EQ(t.long_data_tree(), nullptr);
  EXPECT_FALSE(t.has_file());
  EXPECT_FALSE(tarvo_test::PathExists(file));
  EXPECT_EQ(t.contains("long"), 0u);
  // Long data stored again numbers its pieces from the start.
  t.StrIns('i', "again", long_data.c_str());
  // 700 bytes take two pieces, each stored as one insertion in the fresh long-data tree, so both
  // counts restart at 2.
  EXPECT_EQ(t.long_data_pieces(), 2);
  EXPECT_EQ(t.long_data_tree()->insert_count(), 2u);
  Btree_elem d;
  ASSERT_NE(t.Get("again", d), 0u);
  EXPECT_EQ(std::string(d.c), long_data);
}

TEST_F(BtreeTest, SmallCacheOutsideItsRangeRaises) {
  // The slot count must lie between 16 and 500; 15 and 501 raise at construction.
  EXPECT_THROW(Btree(15), char*);
  EXPECT_THROW(Btree(501), char*);
  Btree t(16);
  EXPECT_EQ(t.cache_slots(), 16);
}

// ------------------------------------------------------------- key order

TEST_F(BtreeTest, KeysComeInSignedByteOrderPrefixFirst) {
  // Bytes compare as signed, so 0x80, 0xC8 and 0xFF (negative) come before 0x01, and a key that is
  // a prefix of another sorts first, as A before ab before abc.
  Btree t;
  // Inserted in scrambled order; expected walk order below.
  const std::vector<std::string> sorted = {
      std::string("\x80"), std::string("\xC8"), std::string("\xFF"),
      std::string("\x01"), "A", "ab", "abc", "abd", "b", std::string("\x7F")};
  for (int i : {4, 0, 7, 2, 9, 5, 1, 8, 3, 6}) ASSERT_EQ(t.StrIns('i', sorted[i].c_str()), 'i');
  EXPECT_EQ(Walk(t), sorted);
  ASSERT_EQ(t.StrIns('i', "a"), 'i');
  // Keys with zero bytes through the length form.
  std::string z1("a\0b", 3), z2("a\0", 2), z3("a", 1);
  // Kind 0 stores no data; the zero byte counts as an ordinary byte after the shared prefix, so
  // "a" is followed by "a\0" and then "a\0b".
  ASSERT_EQ(Ins(t, 'i', z1, "", 0), 'i');
  ASSERT_EQ(Ins(t, 'i', z2, "", 0), 'i');
  std::vector<std::string> walk = Walk(t);
  auto at = std::find(walk.begin(), walk.end(), z3);
  ASSERT_NE(at, walk.end());
  EXPECT_EQ(*(at + 1), z2);
  EXPECT_EQ(*(at + 2), z1);
}

TEST_F(BtreeTest, PrefixBytesLieBelowEntryZeroOfADataPage) {
  // A data page built by hand: pg_t 0 marks a data page, and with spare 3 the prefix is the three
  // bytes just below entry 0's key at 4000, that is at 3997; each stored key starts with its
  // length byte.
  Btree_page p{};
  set_t(&p, 0);
  set_spare(&p, 3);
  set_e(&p, 2);
  set_ak(&p, 0, 4000);
  p.b[4000] = 1;
  p.b[4001] = 'k';
  memcpy(p.b + 3997, "PQR", 3);
  set_ak(&p, 1, 3990);
  p.b[3990] = 2;
  p.b[3991] = 'x';
  p.b[3992] = 'y';
  EXPECT_EQ(pg_prefix(&p), p.b + 3997);
  EXPECT_EQ(P::key_of(&p, 1), "PQRxy");
  EXPECT_EQ(P::key_of(&p, 0), "PQRk");
}

// ----------------------------------------------------- search and walking

class AbcTree : public BtreeTest {
 protected:
  // Inserted as b, c, a, so surrogates follow insertion order: b gets 1 and a gets 3.
  void SetUp() override {
    BtreeTest::SetUp();
    for (const char* k : {"b", "c", "a"}) t_.StrIns('i', k);
  }
  Btree t_;
  Btree_elem d_;
};

TEST_F(AbcTree, FirstNextLast) {
  ASSERT_NE(t_.GetFirst(d_), 0u);
  EXPECT_STREQ(d_.k, "a");
  ASSERT_NE(t_.Next(d_), 0u);
  EXPECT_STREQ(d_.k, "b");
  ASSERT_NE(t_.Next(d_), 0u);
  EXPECT_STREQ(d_.k, "c");
  EXPECT_EQ(t_.Next(d_), 0u);
  ASSERT_NE(t_.GetLast(d_), 0u);
  EXPECT_STREQ(d_.k, "c");
  EXPECT_EQ(d_.k_L, 1);
}

// GetNext answers the first key strictly after from, whether from is present or not; "\x90" is
// negative as a signed byte and so lies before a.
TEST_F(AbcTree, GetNextFromAKey) {
  struct Case {
    const char* from;
    const char* next;  // null: end
  } cases[] = {{"a", "b"}, {"bb", "c"}, {"\x90", "a"}, {"c", nullptr}, {"zz", nullptr}};
  for (const Case& c : cases) {
    uint32_t s = t_.GetNext(d_, c.from, (int)strlen(c.from));
    if (c.next == nullptr) {
      EXPECT_EQ(s, 0u) << c.from;
    } else {
      ASSERT_NE(s, 0u) << c.from;
      EXPECT_STREQ(d_.k, c.next) << c.from;
    }
  }
  // An empty or null starting key raises instead of starting from the front.
  EXPECT_THROW(t_.GetNext(d_, "", 0), char*);
  EXPECT_THROW(t_.GetNext(d_, nullptr, 1), char*);
}

// Between Next calls a look-up resets the walk position, so a walk mixed with look-ups depends on
// whether each look-up hit.
TEST_F(AbcTree, ContainsBetweenNextCallsMovesThePosition) {
  ASSERT_NE(t_.GetFirst(d_), 0u);
  EXPECT_NE(t_.contains("c"), 0u);  // exact: Next goes on after c
  EXPECT_EQ(t_.Next(d_), 0u);

  ASSERT_NE(t_.GetFirst(d_), 0u);
  EXPECT_EQ(t_.contains("bz"), 0u);  // inexact: Next searches after the record's a
  ASSERT_NE(t_.Next(d_), 0u);
  EXPECT_STREQ(d_.k, "b");
}

TEST_F(AbcTree, SurrogatesAgreeAndAreNonzero) {
  ASSERT_NE(t_.GetFirst(d_), 0u);
  // The surrogate is the number a key received at its first insertion; 0 always means absent.
  EXPECT_EQ(d_.surr, t_.contains("a"));
  EXPECT_EQ(t_.contains("b"), 1u);  // first inserted
  EXPECT_EQ(t_.contains("a"), 3u);
  EXPECT_EQ(t_.contains("ab"), 0u);
}

// Get answers the surrogate, 1 for k and 2 for n, and fills key, data, length and kind; kind 2
// holds text, kind 0 holds none.
TEST_F(BtreeTest, GetFillsKeyAndDataOrAnswersZero) {
  Btree t;
  Btree_elem d;
  EXPECT_EQ(t.Get("k", d), 0u);  // nothing ever inserted
  t.StrIns('i', "k", "value");
  t.StrIns('i', "n");
  strcpy(d.c, "old");
  EXPECT_EQ(t.Get("x", d), 0u);
  EXPECT_STREQ(d.c, "");  // cleared before the search
  ASSERT_EQ(t.Get("k", d), 1u);
  EXPECT_STREQ(d.c, "value");
  EXPECT_EQ(d.L, 5);
  EXPECT_EQ(d.kind, 2);
  ASSERT_EQ(t.Get("n", d), 2u);
  EXPECT_STREQ(d.c, "");
  EXPECT_EQ(d.kind, 0);
  // Null keys and negative lengths raise in Get and contains, while a 300-byte key only answers 0
  // from contains.
  EXPECT_THROW(t.Get(nullptr, d), char*);
  EXPECT_THROW(t.Get("k", -1, d), char*);
  EXPECT_THROW(t.contains(nullptr), char*);
  EXPECT_THROW(t.contains("k", -1), char*);
  EXPECT_EQ(t.contains(std::string(300, 'k').c_str()), 0u);
}

TEST_F(BtreeTest, GetOfAKeyOf256BytesOrMoreRaisesWithItsBeginning) {
  Btree t;
  t.StrIns('i', "k");
  std::string key(300, 'q');
  Btree_elem d;
  EXPECT_THROW(t.Get(key.c_str(), d), char*);
  std::string out = Take();
  // The message cuts a long key to its first 280 bytes followed by " ...", which is why 281 q's
  // must not appear.
  std::string shown = "System: Btree.Get(): no such long keys in Btree: " +
                      std::string(280, 'q') + " ...";
  EXPECT_NE(out.find(shown), std::string::npos) << out;
  EXPECT_EQ(out.find(std::string(281, 'q')), std::string::npos);
}

// --------------------------------------------------------------- insertion

TEST_F(BtreeTest, InsertOrUpdateTwiceInsertsOnce) {
  Btree t;
  // 'e' inserts an absent key and answers 'i', and updates a present one and answers 'u'; the
  // update takes no new surrogate.
  EXPECT_EQ(t.StrIns('e', "x"), 'i');
  EXPECT_EQ(t.contains("x"), 1u);
  EXPECT_EQ(t.StrIns('e', "x"), 'u');
  EXPECT_EQ(t.insert_count(), 1u);
  EXPECT_EQ(t.surr_count(), 1u);
}

TEST_F(BtreeTest, InsertOfAnExistingKeyIsRefusedWith503) {
  Btree t;
  t.StrIns('i', "k", "data");
  errno = 0;
  // 'i' on a present key answers 0 with errno 503 and keeps the old data and the surrogate count.
  EXPECT_EQ(t.StrIns('i', "k"), 0);
  EXPECT_EQ(errno, 503);
  Take();
  Btree_elem d;
  ASSERT_EQ(t.Get("k", d), 1u);
  EXPECT_STREQ(d.c, "data");
  EXPECT_EQ(t.surr_count(), 1u);
}

TEST_F(BtreeTest, UpdateKeepsTheSurrogateAndReusesOrTakesHeapSpace) {
  Btree t;
  t.StrIns('i', "key", "ab");
  // The heap top h moves downward: equal data leaves it, three bytes of longer data take 5 new
  // bytes at the top, and shorter data is written over its old place, leaving h where it was.
  Btree_page* p = P::data_page_of(t, "key");
  int h0 = pg_h(p);
  EXPECT_EQ(Ins(t, 'e', "key", "ab"), 'u');  // equal: nothing changes
  EXPECT_EQ(pg_h(p), h0);
  EXPECT_EQ(Ins(t, 'e', "key", "abc"), 'u');  // longer: new heap space
  EXPECT_EQ(pg_h(p), h0 - 5);
  int ad3 = ent_ad(p, 1);
  EXPECT_EQ(ad3, pg_h(p));
  EXPECT_EQ(Ins(t, 'e', "key", "xy"), 'u');  // shorter: the old place
  EXPECT_EQ(ent_ad(p, 1), ad3);
  EXPECT_EQ(pg_h(p), h0 - 5);
  Btree_elem d;
  ASSERT_EQ(t.Get("key", d), 1u);
  EXPECT_STREQ(d.c, "xy");
  EXPECT_EQ(t.insert_count(), 1u);
}

TEST_F(BtreeTest, EmptyKeyAloneRaisesWithDataIsIgnoredWithAWarning) {
  Btree t;
  // An empty or null key without data raises; with data it is skipped with a warning naming its
  // length and mode, and no long-data pieces are stored.
  EXPECT_THROW(t.StrIns('i', ""), char*);
  EXPECT_THROW(t.StrIns('i', nullptr), char*);
  Take();
  t.StrIns('i', "", "dd");
  EXPECT_EQ(Take(), "\nW a r n i n g :  Btree ignored empty key - d_L = 2, do_this = i, Btree = " +
                        std::string(t.name()) + "\n");
  EXPECT_EQ(t.surr_count(), 0u);
  t.StrIns('e', "", std::string(600, 'd').c_str());  // long data too
  EXPECT_NE(Take().find("d_L = 600, do_this = e"), std::string::npos);
  EXPECT_EQ(t.long_data_pieces(), 0);
}

TEST_F(BtreeTest, KeyAndDataLengthLimits) {
  Btree t;
  std::string k252(252, 'k'), k253(253, 'k'), k254(254, 'k'), k255(255, 'k');
  // Keys may hold up to 252 bytes, 253 and above raise and are not stored; data given to Ins
  // directly may also hold at most 252 bytes.
  EXPECT_EQ(t.StrIns('i', k252.c_str()), 'i');
  EXPECT_NE(Has(t, k252), 0u);
  EXPECT_EQ(t.max_key_len(), 252u);
  EXPECT_THROW(t.StrIns('i', k253.c_str()), char*);
  EXPECT_THROW(t.StrIns('i', k254.c_str()), char*);
  EXPECT_THROW(t.StrIns('i', k255.c_str()), char*);
  EXPECT_EQ(Has(t, k253), 0u);
  std::string d252(252, 'd'), d253(253, 'd');
  EXPECT_EQ(Ins(t, 'i', "a", d252), 'i');
  EXPECT_THROW(Ins(t, 'i', "b", d253), char*);
  EXPECT_THROW(t.StrIns('x', "c"), char*);
  EXPECT_THROW(Ins(t, 'x', "c", "d"), char*);
  EXPECT_THROW(t.Ins('i', "c", -1, "d", 1, 2), char*);
  EXPECT_THROW(t.Ins('i', "c", 1, "d", -1, 2), char*);
  EXPECT_THROW(t.Ins('i', nullptr, 1, "d", 1, 2), char*);
  EXPECT_THROW(t.Ins('i', "c", 1, nullptr, 1, 2), char*);
  EXPECT_THROW(t.StrIns('i', "c", nullptr), char*);
  // Kind 3 is refused even with bytes that look like a long-data reference.
  EXPECT_THROW(Ins(t, 'i', "c", "LData:0/1:", 3), char*);  // reserved kind
  t.check_pages();
}

// Every page of a tree that lives in memory, byte for byte.
std::string PageBytes(Btree& t) {
  // While the tree has no file, every page is in the cache, so these bytes are the whole tree.
  std::string bytes;
  for (int i = 0; i < t.cache_in_use(); ++i) {
    bytes.append(reinterpret_cast<const char*>(P::cache(t, i)->b), sizeof(Btree_page));
  }
  return bytes;
}

// Every insert operation offers exactly 'i' and 'e'; any other byte as a
// mode raises before the pages, the long-data tree or the call counter
// change, whether the key exists or not.
TEST_F(BtreeTest, EveryOtherModeRaisesBeforeAnythingChanges) {
  Btree t;
  std::string data(200, 'd');
  // 300 keys with 200-byte data spread over more than ten pages, so a raise that had touched any
  // page or split would show in the comparison.
  for (int i = 0; i < 300; ++i) {
    ASSERT_EQ(Ins(t, 'i', "key" + std::to_string(i), data), 'i');
  }
  t.StrIns('i', "long", std::string(600, 'l').c_str());
  ASSERT_GT(t.last_page(), 10);
  ASSERT_FALSE(t.has_file());
  const std::string before = PageBytes(t);
  const int pieces = t.long_data_pieces();
  const uint32_t long_inserts = t.long_data_tree()->insert_count();
  const std::string long_data(600, 'L');
  for (int b = 0; b < 256; ++b) {
    const char mode = (char)b;
    if (mode == 'i' || mode == 'e') continue;
    SCOPED_TRACE(b);
    for (const char* key : {"key7", "key77x"}) {  // present, missing
      // call_nr is set back to 2 for each key and must still be 2 after five raising calls, so the
      // mode is checked before the counter moves.
      call_nr = 2;
      EXPECT_THROW(Ins(t, mode, key, "xy"), char*);
      EXPECT_THROW(Ins(t, mode, key, "", 0), char*);
      EXPECT_THROW(t.StrIns(mode, key), char*);
      EXPECT_THROW(t.StrIns(mode, key, "xy"), char*);
      EXPECT_THROW(t.StrIns(mode, key, long_data.c_str()), char*);
      EXPECT_EQ(call_nr, 2);
    }
    Take();
  }
  EXPECT_TRUE(PageBytes(t) == before);
  EXPECT_EQ(t.long_data_pieces(), pieces);
  EXPECT_EQ(t.long_data_tree()->insert_count(), long_inserts);
  t.check_pages();
  EXPECT_EQ(Walk(t).size(), 301u);
  EXPECT_EQ(Has(t, "key77x"), 0u);
}

// ------------------------------------------------------------------ splits

// 15 elements of key 3 bytes + data 252 bytes fill a data page exactly; the
// 16th insertion splits it after the 7th element.
void FillOnePage(Btree& t, const std::vector<std::string>& keys) {
  ASSERT_EQ(keys.size(), 15u);
  std::string data(252, 'd');
  for (const std::string& k : keys) {
    ASSERT_EQ(t.Ins('i', k.data(), (int)k.size(), data.data(), 252, 2), 'i');
  }
  ASSERT_EQ(t.last_page(), 1);
  // zzz sorts after every key the cases use, so the 16th element splits page 1 and page 2 appears.
  ASSERT_EQ(t.Ins('i', "zzz", 3, data.data(), 252, 2), 'i');
  ASSERT_EQ(t.last_page(), 2);
}

// Every insertion counts one call, a refused or unchanged one too; an
// insertion that splits a page starts again and counts once more.
TEST_F(BtreeTest, InsertionsCountCallsAndASplitCountsTwice) {
  Btree t;
  std::string data(252, 'd');
  // From 2, fifteen insertions make 17, the refused and the unchanged one make 19, and the
  // splitting insertion adds two, making 21.
  call_nr = 2;
  for (int i = 0; i < 15; ++i) {
    std::string k = "k" + std::string(1, (char)('a' + i)) + "x";
    ASSERT_EQ(Ins(t, 'i', k, data), 'i');
  }
  EXPECT_EQ(call_nr, 17);
  EXPECT_EQ(t.StrIns('i', "kax"), 0);  // refused
  EXPECT_EQ(Ins(t, 'e', "kbx", data), 'u');  // unchanged
  EXPECT_EQ(call_nr, 19);
  ASSERT_EQ(t.last_page(), 1);
  ASSERT_EQ(Ins(t, 'i', "zzz", data), 'i');  // the page splits
  EXPECT_EQ(t.last_page(), 2);
  EXPECT_EQ(call_nr, 21);
  Take();
}

// The expected separators show the rule: after the common prefix ab, the 7th key's next byte c
// raised by one gives abd, which lies above abc and below abx; when the 7th key ab ends at the
// common prefix, the 8th key up to its first differing byte, abx, is taken.
TEST_F(BtreeTest, DataSplitSeparatorIsTheShortestDividingKey) {
  struct Case {
    std::vector<std::string> keys;  // the 7th and 8th divide the page
    std::string separator;
  } cases[] = {
      {{"ab1", "ab2", "ab3", "ab4", "ab5", "ab6", "abc", "abx", "aby", "abz", "ac1", "ac2", "ac3",
        "ac4", "ac5"},
       "abd"},
      {{"a0", "a1", "a2", "a3", "a4", "a5", "ab", "abx", "aby", "abz", "ac", "ad", "ae", "af",
        "ag"},
       "abx"},
  };
  for (const Case& c : cases) {
    Btree t;
    FillOnePage(t, c.keys);
    // After the split the root has two entries: the empty key for the left page and the separator
    // for the new right page.
    Btree_page* root = P::root(t);
    ASSERT_EQ(pg_e(root), 2);
    EXPECT_EQ(P::key_of(root, 1), c.separator);
    EXPECT_EQ(P::key_of(root, 0), "");
    for (const std::string& k : c.keys) EXPECT_NE(Has(t, k), 0u) << k;
    std::vector<std::string> all = c.keys;
    all.push_back("zzz");
    EXPECT_EQ(Walk(t), all);
    t.check_pages();
  }
}

TEST_F(BtreeTest, FullDataPageIsCompactedBeforeItSplits) {
  Btree t;
  // Growing data takes new heap space and leaves the old bytes behind; a
  // full page must be compacted instead of split.
  ASSERT_EQ(Ins(t, 'i', "a", "s"), 'i');
  // Each round first takes fresh heap space for 252 bytes and then shrinks in place, leaving dead
  // bytes; forty rounds need more than a page, so one data page at the end proves compaction.
  for (int i = 0; i < 40; ++i) {
    ASSERT_EQ(Ins(t, 'e', "a", std::string(252, (char)('a' + i % 20))), 'u');
    ASSERT_EQ(Ins(t, 'e', "a", std::string(1, (char)('a' + i % 20))), 'u');
  }
  EXPECT_EQ(t.last_page(), 1);
  Btree_elem d;
  ASSERT_EQ(t.Get("a", d), 1u);
  // The last round has i = 39, and 39 % 20 = 19, so the data starts with 'a' + 19.
  EXPECT_EQ(d.c[0], 'a' + 39 % 20);
  t.check_pages();
}

// Grouped 252-byte keys make long separators, so index pages fill and the
// root splits after a few hundred keys; with 16 cache slots every split
// runs across cache overflows.
TEST_F(BtreeTest, RootGrowsALevelAndStaysPageZero) {
  for (int slots : {500, 16}) {
    Btree t(slots);
    std::vector<std::string> keys;
    int depth = 1;
    unsigned seed = 7;
    // A linear congruential generator giving 15-bit values, seeded the same for both slot counts,
    // so both trees see the same keys.
    auto rnd = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    for (int i = 0; depth < 3; ++i) {
      ASSERT_LT(i, 40000) << slots;
      char group = (char)('A' + rnd() % 26);
      std::string k(252, group);
      for (int j = 240; j < 252; ++j) k[j] = (char)('a' + rnd() % 26);
      if (t.StrIns('e', k.c_str()) == 'i') keys.push_back(k);
      // The look-up fills the search path, so deepest gives the current depth after each
      // insertion.
      Has(t, keys.front());
      int now = P::deepest(t);
      if (now > depth) {
        depth = now;
        Btree_page* root = P::root(t);
        EXPECT_EQ(pg_e(root), 2) << "depth " << depth;
        EXPECT_EQ(P::key_of(root, 0), "");
        EXPECT_EQ(pg_nr(root), 0);
        t.check_pages();
      }
    }
    // Only the 16-slot tree overflows its cache; the 500-slot one stays in memory.
    EXPECT_EQ(t.has_file(), slots == 16);
    for (const std::string& k : keys) ASSERT_NE(Has(t, k), 0u);
    // Sorted with the tree's own comparison, so the walk must give the same order.
    std::sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
      return bt_compare((const unsigned char*)a.data(), (int)a.size(),
                        (const unsigned char*)b.data(), (int)b.size()) < 0;
    });
    EXPECT_EQ(Walk(t), keys);
    Take();
  }
}

// ----------------------------------------------------------------- long data

TEST_F(BtreeTest, LongDataComesBackWhole) {
  Btree t;
  // Data up to 252 bytes stays in the entry; 253 to 472 bytes takes one piece, 473 and 503 take
  // two, 1022 takes four, and 1023 raises.
  struct Case {
    const char* key;
    int len;
    int pieces;  // pieces stored in LData for it
  } cases[] = {{"l253", 253, 1}, {"l472", 472, 1}, {"l473", 473, 2}, {"l503", 503, 2},
               {"l1022", 1022, 4}, {"l252", 252, 0}};
  int total = 0;
  for (const Case& c : cases) {
    std::string data;
    // Bytes from '!' on, with no zero byte, so strlen of the returned text must equal c_len.
    for (int i = 0; i < c.len; ++i) data += (char)('!' + (i * 7 + c.len) % 90);
    t.StrIns('i', c.key, data.c_str());
    total += c.pieces;
    EXPECT_EQ(t.long_data_pieces(), total) << c.key;
    Btree_elem d;
    ASSERT_NE(t.Get(c.key, d), 0u);
    EXPECT_EQ(std::string(d.c), data) << c.key;
    EXPECT_EQ(d.c_len, c.len);
    EXPECT_EQ(d.kind, 2);
  }
  Btree_elem d;
  int seen = 0;
  for (uint32_t s = t.GetFirst(d); s != 0; s = t.Next(d)) {
    ++seen;
    EXPECT_EQ((int)strlen(d.c), d.c_len);
  }
  EXPECT_EQ(seen, 6);
  EXPECT_THROW(t.StrIns('i', "big", std::string(1023, 'b').c_str()), char*);
  t.check_pages();
}

TEST_F(BtreeTest, LongDataRefusalAndUnchangedUpdateStoreNoPieces) {
  Btree t;
  std::string a(600, 'a'), b(700, 'b');
  t.StrIns('i', "k", a.c_str());
  int pieces = t.long_data_pieces();
  // The refused insertion and the update with the same 600 bytes store no pieces; only the changed
  // long data adds them.
  errno = 0;
  t.StrIns('i', "k", b.c_str());
  EXPECT_EQ(errno, 503);
  t.StrIns('e', "k", a.c_str());
  EXPECT_EQ(t.long_data_pieces(), pieces);
  t.StrIns('e', "k", b.c_str());
  EXPECT_GT(t.long_data_pieces(), pieces);
  Btree_elem d;
  ASSERT_EQ(t.Get("k", d), 1u);
  EXPECT_EQ(std::string(d.c), b);
  // Long data can be replaced by short text, and the key still counts one insertion.
  t.StrIns('e', "k", "short");
  ASSERT_EQ(t.Get("k", d), 1u);
  EXPECT_STREQ(d.c, "short");
  EXPECT_EQ(t.insert_count(), 1u);
}

TEST_F(BtreeTest, TextLikeAReferenceStaysText) {
  Btree t;
  t.StrIns('i', "x", std::string(300, 'x').c_str());
  // Text that reads like a long-data reference is kept as kind 2 text and returned as written, not
  // followed.
  t.StrIns('i', "k", "LData:0/1:");
  Btree_elem d;
  ASSERT_NE(t.Get("k", d), 0u);
  EXPECT_STREQ(d.c, "LData:0/1:");
  EXPECT_EQ(Ins(t, 'e', "x", "LData:0/1:"), 'u');  // same bytes, other kind
  ASSERT_NE(t.Get("x", d), 0u);
  EXPECT_STREQ(d.c, "LData:0/1:");
}

// -------------------------------------------------------------------- dumps

TEST_F(BtreeTest, DumpsAreSwitchedOffInNormalRuns) {
  Btree t;
  for (const char* k : {"a", "b"}) t.StrIns('i', k);
  // With tracing left as a new tree has it, trace, trace_data and show_object print nothing.
  t.trace("caption", stdout);
  t.trace_data();
  exut.show_object("tree", &t);
  EXPECT_EQ(Take(), "");
  call_nr = 159272;
  // Even with noTrace set to 1, a page dump prints for the second call_nr value and not for the
  // first.
  t.noTrace = 1;
  t.trac1_page(P::root(t), stdout);
  EXPECT_EQ(Take(), "");
  call_nr = 159273;
  t.trac1_page(P::root(t), stdout);
  EXPECT_NE(Take().find("Index page( 0 )"), std::string::npos);
}

TEST_F(BtreeTest, TraceOfASwitchedOnTreeShowsDescriptorAndEveryPage) {
  Btree t;
  for (const char* k : {"a", "b", "c"}) t.StrIns('i', k, "v");
  // treeID 1 with noTrace 0 switches tracing on: trace prints the descriptor, the surrogate count
  // and every page, while trace_data prints only the index page.
  t.treeID = 1;
  t.noTrace = 0;
  t.trace("cap", stdout);
  std::string out = Take();
  EXPECT_NE(out.find("treeID 1, cap - This is Btree "), std::string::npos) << out;
  EXPECT_NE(out.find("surr            = 3 "), std::string::npos) << out;
  EXPECT_NE(out.find("Data page( 1 )"), std::string::npos) << out;
  EXPECT_NE(out.find("--- end Btree, last surr = 3"), std::string::npos) << out;
  t.trace_data();
  out = Take();
  EXPECT_NE(out.find("Index page( 0 )"), std::string::npos);
  EXPECT_EQ(out.find("Data page("), std::string::npos);
  // The dump slot does not stay in the path: the tree goes on working.
  EXPECT_EQ(t.StrIns('i', "d"), 'i');
  EXPECT_EQ(Walk(t).size(), 4u);
}

TEST_F(BtreeTest, DumpOfAGrownTreeFindsNothingWrong) {
  // Seven groups of keys with shared beginnings and 16 slots, so the dump has to load pages back
  // from the scratch file.
  Btree t(16);
  for (int i = 0; i < 4000; ++i) {
    std::string k = "pack.sub" + std::to_string(i % 7) + "~C_Name" + std::to_string(i * 37 % 4001);
    t.StrIns('i', k.c_str(), ("+ C_" + std::to_string(i)).c_str());
  }
  ASSERT_GT(t.last_page(), 30);
  // treeID -1 with noTrace 0 also switches the dump on; it goes to a temporary file, and its size
  // shows it covered the 4000 elements.
  t.treeID = -1;
  t.noTrace = 0;
  FILE* f = tmpfile();
  ASSERT_NE(f, nullptr);
  t.trace("grown", f);
  long size = ftell(f);
  fclose(f);
  EXPECT_GT(size, 4000L * 20);
  EXPECT_EQ(Take().find("f a l s c h"), std::string::npos);
  EXPECT_EQ(Walk(t).size(), 4000u);
}

TEST_F(BtreeTest, PageDumpRaisesOnABrokenPage) {
  Btree t;
  t.StrIns('i', "a");
  t.noTrace = 0;
  Btree_page* p = P::data_page_of(t, "a");
  // Offset 4090 points the key of entry 1 into the page's trailing bytes, so both the page dump
  // and check_pages raise.
  set_ak(p, 1, 4090);
  EXPECT_THROW(t.trac1_page(p, stdout), char*);
  EXPECT_THROW(t.check_pages(), char*);
}

}  // namespace
