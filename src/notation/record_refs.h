// record_refs: four-byte references to the records and texts of the model.
//
// Purpose.  A large design holds ten members per type, and every member
// names five places: its name, type, value, parameters and the next member.
// Held as pointers, they are most of a big model.  A reference names a
// place by its window, an aligned 128 KB piece of the address space, and
// its offset in the window: the window is given a slot of a table the
// first time a place in it is named.  The model's records and texts lie in
// large blocks (pools and arena regions), so a model of a million types
// names a few thousand windows, and resolving a reference is one load and
// one add.  Reference 0 is the null pointer.
//
// Limits.  A table has at most kSlots - 1 windows (4 GB of address space
// named at once).  Naming a place in one window more raises ("System: the
// design is too large ..."), unit "JYN", instead of handing out a
// reference that would name another place.  Windows are never given back:
// a reference stays valid as long as the place it names.
//
// Threads.  The process's table is used by the one thread that reads and
// writes models; it is not locked.
#ifndef TARVO_NOTATION_RECORD_REFS_H_
#define TARVO_NOTATION_RECORD_REFS_H_

#include <cstddef>
#include <cstdint>

namespace record_refs {

class Windows {
 public:
  static constexpr int kOffsetBits = 17;
  static constexpr uintptr_t kOffsetMask = (uintptr_t{1} << kOffsetBits) - 1;
  static constexpr uint32_t kSlots = uint32_t{1} << (32 - kOffsetBits);

  // A table of every slot; `withheld` of them are never given out (a test
  // reaches the limit with a few windows).
  constexpr explicit Windows(uint32_t withheld = 0) : withheld_(withheld) {}
  Windows(const Windows&) = delete;
  Windows& operator=(const Windows&) = delete;

  // The reference of p; 0 for null.  Raises when p lies in a window that
  // has no slot and none is left.
  uint32_t ref_of(const void* p) {
    if (p == nullptr) return 0;
    const uintptr_t address = reinterpret_cast<uintptr_t>(p);
    const uintptr_t window = address >> kOffsetBits;
    const Recent& r = recent_[window & (kRecent - 1)];
    const uint32_t slot = r.key == window + 1 ? r.slot : slot_of(window);
    return (slot << kOffsetBits) | static_cast<uint32_t>(address & kOffsetMask);
  }
  // The place that `ref` names; null for 0.
  void* at(uint32_t ref) const {
    return reinterpret_cast<void*>(bases_[ref >> kOffsetBits] + ref);
  }
  uint32_t windows_used() const { return used_; }

 private:
  uint32_t slot_of(uintptr_t window);
  static constexpr uint32_t kLookupSize = 2 * kSlots;  // a probe ends at a free entry

  // A slot's window start less the slot's bits of a reference, so that a
  // reference adds to it whole.  Slot 0 stays 0: reference 0 is null.
  uintptr_t bases_[kSlots] = {};
  uintptr_t lookup_windows_[kLookupSize] = {};  // window + 1, 0 when free
  uint16_t lookup_slots_[kLookupSize] = {};
  // The windows named last, by their lowest bits: the reader names texts
  // and records of a few blocks in turn.
  struct Recent {
    uintptr_t key = 0;  // window + 1, 0 when none
    uint32_t slot = 0;
  };
  static constexpr size_t kRecent = 8;
  Recent recent_[kRecent] = {};
  uint32_t used_ = 0;
  uint32_t withheld_ = 0;
};

// The table of the process's models.
extern Windows process_windows;

// A reference to a T, held in four bytes.
template <class T>
class Ref {
 public:
  T* get() const { return static_cast<T*>(process_windows.at(ref_)); }
  void set(T* p) { ref_ = process_windows.ref_of(p); }

 private:
  uint32_t ref_ = 0;
};

}  // namespace record_refs

#endif  // TARVO_NOTATION_RECORD_REFS_H_
