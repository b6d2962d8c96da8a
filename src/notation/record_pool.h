// record_pool: where the model's records are made.
//
// Records are made one by one as the reader meets them and live as long
// as the model.  A pool carves them from blocks of pages that double in
// size up to a few megabytes: their addresses stay fixed, a small design
// costs little, and a large one a handful of allocations, its pages
// touched only as records are made.
#ifndef TARVO_NOTATION_RECORD_POOL_H_
#define TARVO_NOTATION_RECORD_POOL_H_

#include <cstddef>
#include <new>
#include <type_traits>
#include <vector>

#include "safe_uts/safe_uts.h"

template <class Record>
class RecordPool {
  static_assert(std::is_trivially_destructible_v<Record>);

 public:
  RecordPool() = default;
  RecordPool(const RecordPool&) = delete;
  RecordPool& operator=(const RecordPool&) = delete;
  ~RecordPool() {
    for (const Block& b : blocks_) safe_uts::free_pages(b.records, b.bytes);
  }
  Record* make() {
    if (blocks_.empty() || used_ == blocks_.back().count) grow();
    return new (&blocks_.back().records[used_++]) Record();
  }

 private:
  struct Block {
    Record* records;
    size_t count;
    size_t bytes;
  };
  // Block sizes double from a page to kLargest bytes, so that the
  // large blocks are whole large pages of the host.
  static constexpr size_t kSmallest = 4096;
  static constexpr size_t kLargest = size_t{4} << 20;
  void grow() {
    size_t bytes = blocks_.empty() ? kSmallest : blocks_.back().bytes;
    if (!blocks_.empty() && bytes < kLargest) bytes *= 2;
    void* p = safe_uts::alloc_pages(bytes);
    if (p == nullptr) throw std::bad_alloc();
    blocks_.push_back({static_cast<Record*>(p), bytes / sizeof(Record), bytes});
    used_ = 0;
  }
  std::vector<Block> blocks_;
  size_t used_ = 0;  // records handed out from the newest block
};

#endif  // TARVO_NOTATION_RECORD_POOL_H_
