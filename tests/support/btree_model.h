// btree_model: what a B-tree must answer, kept in a std::map: the
// reference that the differential test and the B-tree fuzz target hold a
// tree against.
//
// The model numbers new keys 1, 2, ... as a fresh tree gives surrogates.
// Each Check* asks the tree one question and compares its answer with the
// model's; it answers "" when they agree, else what differs.
#ifndef TARVO_TESTS_SUPPORT_BTREE_MODEL_H_
#define TARVO_TESTS_SUPPORT_BTREE_MODEL_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "btree/Btree.h"

namespace tarvo_test {

// Keys in the tree's order: bytes as signed 8-bit values, a proper prefix
// first.  Written out here rather than taken from the tree, so that the
// reference does not share the code it checks.
struct SignedLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

struct ModelValue {
  int kind;          // 0 no data, 2 text
  std::string data;
  uint32_t surr;
};

class BtreeModel {
 public:
  using Map = std::map<std::string, ModelValue, SignedLess>;

  // Applies an insertion in `mode` ('i' keeps a present key as it is, 'e'
  // updates it); answers what Btree::Ins answers: 'i' for a new key, 'u'
  // for an update, 0 for a refusal.
  int Insert(char mode, const std::string& key, int kind, const std::string& data);

  const Map& entries() const { return map_; }
  // Every key, in the order of insertion.
  const std::vector<std::string>& keys() const { return keys_; }
  bool empty() const { return map_.empty(); }
  size_t size() const { return map_.size(); }

  // contains(key): the key's surrogate, 0 when missing.
  std::string CheckContains(Btree& t, const std::string& key) const;
  // Get(key): the key's record, 0 when missing.
  std::string CheckGet(Btree& t, const std::string& key) const;
  // GetNext from `from` (present or not), then Next, `steps` records in
  // all or up to the end.
  std::string CheckWalk(Btree& t, const std::string& from, int steps) const;
  // GetFirst, then up to `steps` more records by Next.
  std::string CheckFirst(Btree& t, int steps) const;
  // GetLast, and Next finds nothing behind it.
  std::string CheckLast(Btree& t) const;
  // GetFirst and Next through the whole tree.
  std::string CheckFullWalk(Btree& t) const;

  // What differs between a record the tree answered and an entry.
  static std::string Mismatch(const Btree_elem& d, Map::const_iterator it);
  // A key's length and bytes in hex, for messages.
  static std::string Show(const std::string& key);

 private:
  Map map_;
  std::vector<std::string> keys_;
  uint32_t surr_ = 0;
};

}  // namespace tarvo_test

#endif  // TARVO_TESTS_SUPPORT_BTREE_MODEL_H_
