// record_index: an index of the model's records by a key they hold.
#ifndef TARVO_NOTATION_RECORD_INDEX_H_
#define TARVO_NOTATION_RECORD_INDEX_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "notation/hashes.h"

// An index of records by a key that the record itself holds (such as its
// name): open addressing over a power-of-two table of record pointers
// beside their keys' hashes.  A large design looks up every class once, so
// an entry costs twelve bytes and a lookup one probe or two, and nothing is
// allocated per entry.  `Traits` gives hash(key) and matches(record, key).
template <class Record, class Key, class Traits>
class RecordIndex {
 public:
  bool empty() const { return count_ == 0; }
  // Empties the index and gives its memory back.
  void clear() {
    std::vector<Record*>().swap(slots_);
    std::vector<uint32_t>().swap(hashes_);
    count_ = 0;
  }
  // Makes room for n records at once, so that filling it rehashes nothing.
  void reserve(size_t n) {
    size_t size = 64;
    while (size < 2 * n) size *= 2;
    if (size > slots_.size()) grow(size);
  }
  // Adds `record` under `key`, which must be the record's own key, unless
  // a record of that key is there already: the first one stays.
  void emplace(const Key& key, Record* record) {
    if (2 * (count_ + 1) > slots_.size()) grow(slots_.empty() ? 64 : 2 * slots_.size());
    const uint32_t h = Traits::hash(key);
    size_t i = probe(key, h);
    if (slots_[i] != nullptr) return;
    slots_[i] = record;
    hashes_[i] = h;
    ++count_;
  }
  // The record of `key`, or null.
  Record* find(const Key& key) const {
    if (count_ == 0) return nullptr;
    return slots_[probe(key, Traits::hash(key))];
  }

 private:
  // The slot that holds the key, or the empty slot where it would go.
  size_t probe(const Key& key, uint32_t h) const {
    const size_t mask = slots_.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
      Record* r = slots_[i];
      if (r == nullptr || (hashes_[i] == h && Traits::matches(r, key))) return i;
    }
  }
  void grow(size_t size) {
    std::vector<Record*> old;
    old.swap(slots_);
    slots_.assign(size, nullptr);
    std::vector<uint32_t> old_hashes;
    old_hashes.swap(hashes_);
    hashes_.assign(size, 0);
    for (size_t j = 0; j < old.size(); ++j) {
      if (old[j] == nullptr) continue;
      size_t i = old_hashes[j] & (size - 1);
      while (slots_[i] != nullptr) i = (i + 1) & (size - 1);
      slots_[i] = old[j];
      hashes_[i] = old_hashes[j];
    }
  }
  std::vector<Record*> slots_;
  std::vector<uint32_t> hashes_;
  size_t count_ = 0;
};

namespace jyn_index {
// Whether the record `r` has the package and the name.
template <class Record>
bool has_pack_name(const Record* r, const char* pack, const char* name) {
  return std::strcmp(r->name(), name) == 0 && std::strcmp(r->pack(), pack) == 0;
}
// Records keyed by their name alone.
template <class Record>
struct NameTraits {
  static uint32_t hash(const char* name) { return hash_text(name); }
  static bool matches(const Record* r, const char* name) {
    return std::strcmp(r->name(), name) == 0;
  }
};
}  // namespace jyn_index

#endif  // TARVO_NOTATION_RECORD_INDEX_H_
