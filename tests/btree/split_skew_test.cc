// A full data page whose upper half by count holds nearly all its bytes:
// short keys first, then long keys with long data.  Halving by count alone
// would hand the new page more than a page; the split must still succeed
// and keep every key.
#include <string>
#include <vector>

#include "btree_fixture.h"

TEST_F(BtreeTest, SplitOfAPageWithLongEntriesInItsUpperHalf) {
  for (int fill : {230, 240, 250}) {
    SCOPED_TRACE(fill);
    Btree t;
    std::vector<std::string> keys;
    for (int i = 1; i <= 7; ++i) keys.push_back("a" + std::to_string(i));
    for (int i = 0; i < 12; ++i) keys.push_back("b" + std::string(250, 'k') + (char)('a' + i));
    for (const std::string& k : keys) {
      const bool is_long = k.size() > 2;
      ASSERT_NO_THROW(Ins(t, 'i', k, is_long ? std::string(fill, 'd') : "", is_long ? 2 : 0));
    }
    for (const std::string& k : keys) EXPECT_NE(Has(t, k), 0u);
    ASSERT_NO_THROW(t.check_pages());
    Btree_elem d;
    size_t n = 0;
    for (uint32_t s = t.GetFirst(d); s != 0; s = t.Next(d)) ++n;
    EXPECT_EQ(n, keys.size());
  }
}
