/*
 * Keeps the expected contents of a B-tree in a std::map ordered by SignedLess, with surrogates
 * counted from 1 as new keys arrive. Insert applies an insertion to that map the way the tree
 * should apply it. Each Check* method queries the tree through contains, Get, GetFirst, GetLast,
 * GetNext or Next and advances a map iterator in step with it. It returns an empty string on
 * agreement, else a message about the first difference. Mismatch compares one returned record
 * field by field, and Show renders keys in hex for those messages.
 */
#include "support/btree_model.h"

#include <cstdio>
#include <iterator>

namespace tarvo_test {

bool SignedLess::operator()(const std::string& a, const std::string& b) const {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    // Casting to signed char puts bytes 0x80..0xff before 0x00..0x7f: for "\x80" against "a", x is
    // -128 and y is 97, so "\x80" comes first.
    signed char x = (signed char)a[i], y = (signed char)b[i];
    if (x != y) return x < y;
  }
  // Equal over the shorter length means the shorter key, a proper prefix, orders first; equal
  // lengths give false, so identical keys are equivalent.
  return a.size() < b.size();
}

int BtreeModel::Insert(char mode, const std::string& key, int kind, const std::string& data) {
  auto it = map_.find(key);
  if (it == map_.end()) {
    // ++surr_ runs before the store, so the first new key gets 1 and the second 2; a refused
    // insert or an update never advances it.
    map_[key] = ModelValue{kind, data, ++surr_};
    keys_.push_back(key);
    return 'i';
  }
  // A present key under mode 'i' is left untouched; any other mode overwrites kind and data but
  // keeps the surrogate it got first.
  if (mode == 'i') return 0;
  it->second.kind = kind;
  it->second.data = data;
  return 'u';
}

std::string BtreeModel::CheckContains(Btree& t, const std::string& key) const {
  auto it = map_.find(key);
  // A missing key expects 0, so a tree that answers 0 for it agrees.
  uint32_t want = it == map_.end() ? 0 : it->second.surr;
  uint32_t got = t.contains(key.data(), (int)key.size());
  if (got == want) return "";
  return "contains " + Show(key) + ": " + std::to_string(got) + ", not " + std::to_string(want);
}

std::string BtreeModel::CheckGet(Btree& t, const std::string& key) const {
  Btree_elem d;
  auto it = map_.find(key);
  uint32_t s = t.Get(key.data(), (int)key.size(), d);
  // For a missing key only the returned surrogate is checked; d is not examined.
  if (it == map_.end()) return s == 0 ? "" : "Get of a missing key " + Show(key);
  if (s != it->second.surr) {
    return "Get " + Show(key) + ": surrogate " + std::to_string(s) + ", not " +
           std::to_string(it->second.surr);
  }
  return Mismatch(d, it);
}

std::string BtreeModel::CheckWalk(Btree& t, const std::string& from, int steps) const {
  Btree_elem d;
  // upper_bound gives the first model key strictly after from, whether or not from itself is
  // present.
  auto it = map_.upper_bound(from);
  uint32_t s = t.GetNext(d, from.data(), (int)from.size());
  for (int i = 0; i < steps; ++i) {
    // When the model runs out before `steps`, the tree must answer 0 as well; an early end on
    // either side is reported.
    if (it == map_.end()) return s == 0 ? "" : "GetNext/Next past the end from " + Show(from);
    if (s == 0) return "GetNext/Next ended early from " + Show(from);
    std::string m = Mismatch(d, it);
    if (!m.empty()) return "walk from " + Show(from) + ": " + m;
    ++it;
    s = t.Next(d);
  }
  return "";
}

std::string BtreeModel::CheckFirst(Btree& t, int steps) const {
  Btree_elem d;
  if (map_.empty()) return t.GetFirst(d) == 0 ? "" : "GetFirst of an empty tree";
  if (t.GetFirst(d) == 0) return "GetFirst found nothing";
  auto it = map_.begin();
  std::string m = Mismatch(d, it);
  // ++it is in the condition, so Next is asked only while the model has another key: with steps 3
  // and two keys, one Next is made.
  for (int i = 0; m.empty() && i < steps && ++it != map_.end(); ++i) {
    if (t.Next(d) == 0) return "Next after GetFirst found nothing";
    m = Mismatch(d, it);
  }
  return m;
}

std::string BtreeModel::CheckLast(Btree& t) const {
  Btree_elem d;
  if (map_.empty()) return t.GetLast(d) == 0 ? "" : "GetLast of an empty tree";
  if (t.GetLast(d) == 0) return "GetLast found nothing";
  std::string m = Mismatch(d, std::prev(map_.end()));
  if (m.empty() && t.Next(d) != 0) m = "Next after the last found a record";
  return m;
}

std::string BtreeModel::CheckFullWalk(Btree& t) const {
  Btree_elem d;
  auto it = map_.begin();
  // it advances with each Next, so when the tree answers 0 it must sit exactly at the map's end.
  for (uint32_t s = t.GetFirst(d); s != 0; s = t.Next(d), ++it) {
    if (it == map_.end()) return "walk longer than the model";
    std::string m = Mismatch(d, it);
    if (!m.empty()) return "walk: " + m;
  }
  return it == map_.end() ? "" : "walk shorter than the model";
}

std::string BtreeModel::Mismatch(const Btree_elem& d, Map::const_iterator it) {
  const std::string& key = it->first;
  // Bytes are compared by k_L, not up to a terminator, so keys holding zero bytes compare in full.
  if (std::string(d.k, d.k_L) != key) {
    return "key " + Show(std::string(d.k, d.k_L)) + ", not " + Show(key);
  }
  if (d.k[d.k_L] != 0) return "key without its zero end " + Show(key);
  if (d.surr != it->second.surr) {
    return "surrogate " + std::to_string(d.surr) + ", not " + std::to_string(it->second.surr) +
           " for " + Show(key);
  }
  if ((int)d.kind != it->second.kind) {
    return "kind " + std::to_string((int)d.kind) + ", not " + std::to_string(it->second.kind) +
           " for " + Show(key);
  }
  // Data is compared by c_len in the same way, and the byte at c[c_len] must then be zero.
  if (std::string(d.c, d.c_len) != it->second.data) {
    return "data of " + std::to_string(d.c_len) + " bytes, not the " +
           std::to_string(it->second.data.size()) + " of the model, for " + Show(key);
  }
  if (d.c[d.c_len] != 0) return "data without its zero end for " + Show(key);
  return "";
}

std::string BtreeModel::Show(const std::string& key) {
  std::string s = std::to_string(key.size()) + " bytes:";
  for (unsigned char c : key) {
    char b[4];
    // b holds a space, two hex digits and the terminator, so the key "ab" shows as "2 bytes: 61
    // 62".
    snprintf(b, sizeof b, " %02x", c);
    s += b;
  }
  return s;
}

}  // namespace tarvo_test
