// record_table: the generators' lookup of class and interface records by
// package and name.
//
// Purpose.  The C# walk and the checks before it ask for the record of
// every entry of the `type index`, in the index's order ("pack~C_Name").
// The table keeps the records sorted by that key in one array, so that a
// lookup first tries the entry behind the one found last, on memory read a
// moment ago, and only otherwise searches the array in halves.  Asked in
// any other order it answers the same, only slower.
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

namespace tarvo_gen {

template <class Record>
class RecordTable {
 public:
  Record* find(Record* list, const char* pack, const char* name) {
    if (!built_ || head_ != list) build(list);
    if (pack == nullptr || name == nullptr) return nullptr;
    if (next_ < entries_.size() && holds(entries_[next_], pack, name)) {
      return entries_[next_++].record;
    }
    probe_.assign(pack).append(1, '~').append(name);
    const std::string_view probe(probe_);
    auto at = std::lower_bound(entries_.begin(), entries_.end(), probe,
                               [this](const Entry& e, std::string_view k) { return key(e) < k; });
    // One key may stand for two records when a name holds a '~'.
    for (; at != entries_.end() && key(*at) == probe; ++at) {
      if (holds(*at, pack, name)) {
        next_ = (size_t)(at - entries_.begin()) + 1;
        return at->record;
      }
    }
    return nullptr;
  }

 private:
  // The key "pack~name" stands in `keys_`, all keys one behind the other:
  // a large design's table is then a few allocations, not one a record.
  struct Entry {
    size_t at;
    Record* record;
    uint32_t length;
  };
  std::string_view key(const Entry& e) const { return std::string_view(keys_).substr(e.at, e.length); }

  static bool holds(const Entry& e, const char* pack, const char* name) {
    return std::strcmp(e.record->name, name) == 0 &&
           std::strcmp(e.record->pack, pack) == 0;
  }

  void build(Record* list) {
    size_t count = 0;
    for (Record* r = list; r != nullptr; r = r->next) ++count;
    entries_.clear();
    entries_.reserve(count);
    keys_.clear();
    for (Record* r = list; r != nullptr; r = r->next) {
      if (r->pack == nullptr || r->name == nullptr) continue;
      const size_t at = keys_.size();
      keys_.append(r->pack).append(1, '~').append(r->name);
      entries_.push_back({at, r, static_cast<uint32_t>(keys_.size() - at)});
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
        shadow = holds(entries_[j], entries_[i].record->pack, entries_[i].record->name);
      }
      if (shadow) continue;
      entries_[kept++] = entries_[i];
    }
    entries_.resize(kept);
    head_ = list;
    built_ = true;
    next_ = 0;
  }

  std::vector<Entry> entries_;
  std::string keys_;
  std::string probe_;  // the key of a lookup that missed the next entry
  const Record* head_ = nullptr;
  bool built_ = false;
  size_t next_ = 0;  // the entry behind the one found last
};

}  // namespace tarvo_gen

#endif  // TARVO_GENERATORS_RECORD_TABLE_H_
