// shared_texts: one kept copy of a text that many records name.
//
// Purpose.  A design names the same few types again and again: every
// member's type text is one of a small vocabulary ("int32", "string", a
// class of the design).  Kept once per member they are a large part of a
// big model's texts; kept once per distinct text they cost a table probe.
// The records only read these texts, so one copy serves them all.
//
// Cost.  A look-up of a text that the table does not hold reads the
// tags (one byte a slot) only, not the slots themselves.
//
// Bounds.  The table takes at most kMaxTexts distinct texts of at most
// kMaxLength bytes; a text beyond either bound is kept anew each time, as
// without the table, so that a design of a million distinct types does not
// pay for a table larger than what it saves.
//
// Ownership and lifetime.  The table points at copies that `keep` (the
// model's arena) made; they live as long as the model, and the table
// with it.
#ifndef TARVO_NOTATION_SHARED_TEXTS_H_
#define TARVO_NOTATION_SHARED_TEXTS_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "notation/hashes.h"

class SharedTexts {
 public:
  static constexpr size_t kMaxTexts = size_t{1} << 14;
  static constexpr size_t kMaxLength = 64;

  // The kept copy of the n bytes at `text` (which hold no zero byte): the
  // one made before for the same bytes, or `keep(text, n)`'s, which is
  // remembered.
  template <class Keep>
  const char* get(const char* text, size_t n, Keep&& keep) {
    if (n > kMaxLength) return keep(text, n);
    if (slots_.empty()) {
      slots_.resize(2 * kMaxTexts);
      tags_.resize(2 * kMaxTexts);
    }
    const uint32_t hash = jyn_index::hash_bytes(text, n);
    const uint8_t tag = tag_of(hash);
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      if (tags_[i] == 0) {
        const char* copy = keep(text, n);
        if (count_ < kMaxTexts) {
          slots_[i] = {copy, static_cast<uint32_t>(n), hash};
          tags_[i] = tag;
          ++count_;
        }
        return copy;
      }
      if (tags_[i] != tag) continue;
      const Slot& s = slots_[i];
      if (s.hash == hash && s.length == n && memcmp(s.text, text, n) == 0) return s.text;
    }
  }

 private:
  struct Slot {
    const char* text = nullptr;
    uint32_t length = 0;
    uint32_t hash = 0;
  };
  // Eight bits of the hash, never 0, which marks a free slot.
  static uint8_t tag_of(uint32_t hash) {
    const uint8_t tag = static_cast<uint8_t>(hash >> 24);
    return tag != 0 ? tag : 1;
  }
  // Twice the most texts it takes, so that a probe ends at an empty slot.
  std::vector<Slot> slots_;
  // The tag of each slot's text.  A probe reads these first: a byte a slot
  // stays in the nearer caches, while the slots do not, and once the table
  // is full nearly every look-up is of a text that it does not hold (a
  // large design's member names), so a probe touches no slot at all.
  std::vector<uint8_t> tags_;
  size_t count_ = 0;
};

#endif  // TARVO_NOTATION_SHARED_TEXTS_H_
