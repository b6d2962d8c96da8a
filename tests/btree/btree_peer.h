// Test access to a tree's pages and cache (friend of Btree).
#ifndef TARVO_TESTS_BTREE_BTREE_PEER_H_
#define TARVO_TESTS_BTREE_BTREE_PEER_H_

#include <string>

#include "btree/Btree.h"
#include "btree/btreeInt.h"

// Static accessors into a tree's private members; they work on the live tree, so get_page and
// new_page load and number pages exactly as the tree's own calls would, and set_last rewrites the
// descriptor word that last_page reads.
class BtreeTestPeer {
 public:
  // The root always sits in cache slot 0, so root and cache(t, 0) return the same page.
  static Btree_page* root(Btree& t) { return t.cache[0]; }
  static Btree_page* path(Btree& t, int i) { return t.page[i]; }
  static Btree_page* cache(Btree& t, int i) { return t.cache[i]; }
  static const unsigned char* descr(Btree& t) { return t.descr; }
  static int deepest(Btree& t) { return t.deepest; }
  static int fd(Btree& t) { return t.Bf; }
  static long file_len(Btree& t) { return t.file_len_; }
  static void get_page(Btree& t, int i, int32_t nr) { t.get_page(i, nr); }
  static Btree_page* new_page(Btree& t) { return t.new_page(); }
  static void set_last(Btree& t, int32_t last) { wr32(t.descr, (uint32_t)last); }
  // The data page a search for key ends on.
  static Btree_page* data_page_of(Btree& t, const std::string& key) {
    // contains is called only to fill the search path; its deepest slot then holds the data page
    // the search ended on.
    t.contains(key.data(), (int)key.size());
    return t.page[t.deepest];
  }
  static std::string key_of(const Btree_page* p, int i) {
    unsigned char k[512];
    // full_key writes the key with the page's prefix bytes put in front and answers its length.
    int n = full_key(p, i, k);
    return std::string(reinterpret_cast<char*>(k), n);
  }
};

#endif  // TARVO_TESTS_BTREE_BTREE_PEER_H_
