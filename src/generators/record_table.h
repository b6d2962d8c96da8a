// record_table: the generators' lookup of class and interface records by
// package and name.
//
// Purpose.  The C# walk and the checks before it ask for the record of
// every entry of the `type index`, in the index's order ("pack~C_Name").
// The table keeps the records sorted by that key in one array, so that a
// lookup first tries the entries behind the ones found last (in two places:
// the walk's and one elsewhere), on memory read a moment ago, and only
// otherwise asks a hash index over the array, made the first time it is
// needed.
//
// Answers.  `find` answers the first record of the list (newest first) with
// the package and the name, as a walk of the list would, or null; records
// without package or name are never found.  The table is built anew when
// the list has grown (its head changed) since it was built.
//
// Ownership and lifetime.  The table points at the records and their texts,
// which live as long as the model.
#ifndef TARVO_GENERATORS_RECORD_TABLE_H_
#define TARVO_GENERATORS_RECORD_TABLE_H_

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "exec_ut/exec_ut.h"
#include "notation/JYN.h"
#include "notation/record_index.h"
#include "notation/record_refs.h"

namespace tarvo_gen {

template <class Record>
class RecordTable {
 public:
  Record* find(Record* list, const char* pack, const char* name) {
    if (!built_ || head_ != list) build(list);
    if (pack == nullptr || name == nullptr) return nullptr;
    for (int k = 0; k < 2; ++k) {
      size_t& next = next_[(last_ + k) & 1];
      if (next < entries_.size() && holds(entries_[next], pack, name)) {
        last_ = (last_ + k) & 1;
        return entries_[next++].record.get();
      }
    }
    if (slots_.empty()) index();
    // A package and a name stand for one entry at most (shadows are
    // dropped), so the first entry that holds both is the answer.
    const size_t mask = slots_.size() - 1;
    for (size_t s = hash(pack, name) & mask; slots_[s] != 0; s = (s + 1) & mask) {
      const size_t at = slots_[s] - 1;
      if (holds(entries_[at], pack, name)) {
        // The other place takes it: the place a walk in order keeps
        // going from stays for the walk's next lookup.
        last_ ^= 1;
        next_[last_] = at + 1;
        return entries_[at].record.get();
      }
    }
    return nullptr;
  }

 private:
  // The key "pack~name" stands in `keys_`, all keys one behind the other:
  // a large design's table is then a few allocations, not one a record,
  // and an entry twelve bytes.
  struct Entry {
    uint32_t at;
    uint32_t length;
    record_refs::Ref<Record> record;
  };
  std::string_view key(const Entry& e) const { return std::string_view(keys_).substr(e.at, e.length); }

  static bool holds(const Entry& e, const char* pack, const char* name) {
    return jyn_index::has_pack_name(e.record.get(), pack, name);
  }
  static size_t hash(const char* pack, const char* name) {
    return jyn_index::hash_pack_name(pack, name);
  }

  // Made at the first lookup out of order: the walk in the index's order
  // never needs it.  Slots hold an entry's position plus one; 0 is empty.
  void index() {
    size_t size = 16;
    while (size < entries_.size() * 2) size *= 2;
    slots_.assign(size, 0);
    const size_t mask = size - 1;
    for (size_t at = 0; at < entries_.size(); ++at) {
      const Record* r = entries_[at].record.get();
      size_t s = hash(r->pack(), r->name()) & mask;
      while (slots_[s] != 0) s = (s + 1) & mask;
      slots_[s] = static_cast<uint32_t>(at + 1);
    }
  }

  void build(Record* list) {
    size_t count = 0;
    for (Record* r = list; r != nullptr; r = r->next()) ++count;
    entries_.clear();
    entries_.reserve(count);
    keys_.clear();
    for (Record* r = list; r != nullptr; r = r->next()) {
      if (r->pack() == nullptr || r->name() == nullptr) continue;
      const size_t at = keys_.size();
      keys_.append(r->pack()).append(1, '~').append(r->name());
      if (keys_.size() > UINT32_MAX) {
        exut.append_msg("System: the packages and names of the design's types exceed 4 GB");
        TARVO_RAISE(unit_name::kGenerators);
      }
      Entry& e = entries_.emplace_back();
      e.at = static_cast<uint32_t>(at);
      e.length = static_cast<uint32_t>(keys_.size() - at);
      e.record.set(r);
    }
    // Stable: of two records with one package and name the list's first
    // stays first, and is the one found.
    std::stable_sort(entries_.begin(), entries_.end(),
                     [this](const Entry& a, const Entry& b) { return key(a) < key(b); });
    // A later record of the same package and name is never found: dropped,
    // so that the entry behind a found one is never its shadow.
    size_t kept = 0;
    for (size_t i = 0; i < entries_.size(); ++i) {
      bool shadow = false;
      for (size_t j = kept; !shadow && j-- > 0 && key(entries_[j]) == key(entries_[i]);) {
        const Record* r = entries_[i].record.get();
        shadow = holds(entries_[j], r->pack(), r->name());
      }
      if (shadow) continue;
      entries_[kept++] = entries_[i];
    }
    entries_.resize(kept);
    slots_.clear();
    head_ = list;
    built_ = true;
    next_[0] = next_[1] = 0;
    last_ = 0;
  }

  std::vector<Entry> entries_;
  std::string keys_;
  std::vector<uint32_t> slots_;  // open addressing over entries_, or empty
  const Record* head_ = nullptr;
  bool built_ = false;
  // Where the next lookup is tried first: behind the entries found last
  // in two places, since a walk in the index's order asks, between two
  // of its own lookups, for a record elsewhere (a class's super class).
  // next_[last_] is the place of the latest answer.
  size_t next_[2] = {0, 0};
  int last_ = 0;
};

}  // namespace tarvo_gen

#endif  // TARVO_GENERATORS_RECORD_TABLE_H_
