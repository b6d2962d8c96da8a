/*
 * Defines the process's window table and the slow path of ref_of: slot_of finds a window in an
 * open-addressed lookup, gives a new window the next slot and its base, and refreshes the recent
 * entry that ref_of checks first.
 */
#include "notation/record_refs.h"

#include "exec_ut/exec_ut.h"

namespace record_refs {

// All zero: the table takes no page of memory until a model names a place.
constinit Windows process_windows;

uint32_t Windows::slot_of(uintptr_t window) {
  // Adding one keeps window 0 apart from a free entry, which holds 0.
  const uintptr_t key = window + 1;
  size_t i = static_cast<size_t>((window * 0x9E3779B97F4A7C15ull) >> 40) & (kLookupSize - 1);
  while (lookup_windows_[i] != 0 && lookup_windows_[i] != key) i = (i + 1) & (kLookupSize - 1);
  if (lookup_windows_[i] == 0) {
    if (used_ + 1 + withheld_ >= kSlots) {
      exut.append_msg(
          "System: the design is too large: its records and texts span more than "
          "%u windows of %u KB",
          static_cast<unsigned>(kSlots - 1 - withheld_),
          static_cast<unsigned>((kOffsetMask + 1) >> 10));
      TARVO_RAISE(unit_name::kJyn);
    }
    ++used_;
    // Subtracting the slot's bits lets at() add a whole reference and reach the window start plus
    // the offset.
    bases_[used_] = (window << kOffsetBits) - (uintptr_t{used_} << kOffsetBits);
    lookup_windows_[i] = key;
    lookup_slots_[i] = static_cast<uint16_t>(used_);
  }
  recent_[window & (kRecent - 1)] = {key, lookup_slots_[i]};
  return lookup_slots_[i];
}

}  // namespace record_refs
