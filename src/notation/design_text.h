// design_text: the buffer that holds a whole design file while `cash`
// reads it.
//
// Sized once, at the file's size, and taken from the host's pages (large
// ones for a large design): the text of a large design is tens of
// megabytes, and a growing buffer would copy it and fault its pages in
// twice.  Appending past the reserved size still works, by moving to a
// larger region, for a file that grew while it was read.
//
// The reader walks the text once, front to back, and looks back from where
// it stands only within the entry it reads: `done_before` gives the
// memory of the part it has left behind back to the host, so that the text
// and the model it turns into are not both held whole at the end of a
// large design.
//
// Ownership and lifetime.  The object owns its region; the text lives until
// the object is destroyed, except the part given back, which nobody reads
// again.
#ifndef TARVO_NOTATION_DESIGN_TEXT_H_
#define TARVO_NOTATION_DESIGN_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "safe_uts/safe_uts.h"

class DesignText {
 public:
  DesignText() = default;
  DesignText(const DesignText&) = delete;
  DesignText& operator=(const DesignText&) = delete;
  ~DesignText() { safe_uts::free_pages(data_, capacity_); }

  void reserve(size_t n) {
    if (n <= capacity_) return;
    char* region = static_cast<char*>(safe_uts::alloc_pages(n));
    if (region == nullptr) throw std::bad_alloc();
    if (size_ > 0) memcpy(region, data_, size_);
    safe_uts::free_pages(data_, capacity_);
    data_ = region;
    capacity_ = n;
  }
  void append(const char* from, const char* to) {
    size_t n = (size_t)(to - from);
    room_for(n);
    memcpy(data_ + size_, from, n);
    size_ += n;
  }
  void append(size_t count, char c) {
    room_for(count);
    memset(data_ + size_, c, count);
    size_ += count;
  }
  // Nothing before `offset` is read again.  The memory goes back in large
  // steps, at boundaries of large pages.
  void done_before(size_t offset) {
    constexpr uintptr_t kStep = 8u << 20;
    constexpr uintptr_t kLargePage = 2u << 20;
    if (offset > size_) offset = size_;
    if (offset < given_back_ + kStep) return;
    const uintptr_t to = reinterpret_cast<uintptr_t>(data_ + offset) / kLargePage * kLargePage;
    const uintptr_t from = reinterpret_cast<uintptr_t>(data_ + given_back_);
    if (to <= from) return;
    safe_uts::discard_pages(data_ + given_back_, to - from);
    given_back_ = to - reinterpret_cast<uintptr_t>(data_);
  }
  char* data() { return data_; }
  size_t size() const { return size_; }

 private:
  void room_for(size_t n) {
    if (size_ + n > capacity_) reserve(2 * (size_ + n));
  }
  char* data_ = nullptr;
  size_t size_ = 0;
  size_t given_back_ = 0;  // bytes from the start that went back to the host
  size_t capacity_ = 0;
};

#endif  // TARVO_NOTATION_DESIGN_TEXT_H_
