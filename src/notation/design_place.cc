#include "notation/design_place.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// After reading, only refusals decided from the model name a place: those
// raise with the unit names of the notation and of the generators.
bool is_model_unit(const char* unit) {
  return unit != nullptr &&
         (std::strcmp(unit, unit_name::kJyn) == 0 ||
          std::strcmp(unit, unit_name::kGenerators) == 0);
}

// The first byte at or behind p that is not zero, or `end`: eight bytes a
// step, for long runs of zero bytes.
const char* past_zeros(const char* p, const char* end) {
  while (p < end && (reinterpret_cast<uintptr_t>(p) & 7) != 0 && *p == 0) ++p;
  if (p < end && *p != 0) return p;
  while (end - p >= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    if (word != 0) break;
    p += 8;
  }
  while (p < end && *p == 0) ++p;
  return p;
}

}  // namespace

void line_end_index::clear() {
  before_.assign(1, 0);
  part_at_.clear();
  parts_.clear();
  pending_.clear();
}

void line_end_index::add(uint64_t offset) {
  while ((offset >> kBlockShift) > part_at_.size()) close_block();
  pending_.push_back(static_cast<uint16_t>(offset & (kBlock - 1)));
}

void line_end_index::close_block() {
  part_at_.push_back(parts_.size());
  before_.push_back(before_.back() + pending_.size());
  if (pending_.size() > kBitWords) {
    const size_t at = parts_.size();
    parts_.resize(at + kBitWords, 0);
    for (uint16_t o : pending_) parts_[at + (o >> 4)] |= static_cast<uint16_t>(1u << (o & 15));
  } else {
    parts_.insert(parts_.end(), pending_.begin(), pending_.end());
  }
  pending_.clear();
}

void line_end_index::finish(uint64_t size) {
  const uint64_t blocks = (size + kBlock - 1) >> kBlockShift;
  while (part_at_.size() < blocks) close_block();
  before_.shrink_to_fit();
  part_at_.shrink_to_fit();
  parts_.shrink_to_fit();
  pending_ = std::vector<uint16_t>();
}

uint64_t line_end_index::count_below(uint64_t offset) const {
  const uint64_t block = offset >> kBlockShift;
  if (block >= part_at_.size()) return before_.back();
  const uint64_t o = offset & (kBlock - 1);
  const uint16_t* part = parts_.data() + part_at_[block];
  uint64_t count = before_[block];
  if (is_bits(block)) {
    // Four words at a time, then the last few.
    uint64_t w = 0;
    for (; w + 4 <= (o >> 4); w += 4) {
      uint64_t four;
      std::memcpy(&four, part + w, sizeof four);
      count += static_cast<uint64_t>(__builtin_popcountll(four));
    }
    for (; w < (o >> 4); ++w) count += static_cast<uint64_t>(__builtin_popcount(part[w]));
    count += static_cast<uint64_t>(__builtin_popcount(part[o >> 4] & ((1u << (o & 15)) - 1)));
  } else {
    count += static_cast<uint64_t>(std::lower_bound(part, part + in_block(block), o) - part);
  }
  return count;
}

uint64_t line_end_index::offset_of(uint64_t i) const {
  // The block that holds it: the last one with fewer line ends before it.
  const uint64_t block =
      static_cast<uint64_t>(std::upper_bound(before_.begin(), before_.end() - 1, i) - before_.begin()) - 1;
  const uint16_t* part = parts_.data() + part_at_[block];
  uint64_t n = i - before_[block];
  uint64_t o = 0;
  if (is_bits(block)) {
    for (uint64_t w = 0;; ++w) {
      const uint64_t here = static_cast<uint64_t>(__builtin_popcount(part[w]));
      if (n < here) {
        unsigned bits = part[w];
        for (; n > 0; --n) bits &= bits - 1;
        o = w * 16 + static_cast<uint64_t>(__builtin_ctz(bits));
        break;
      }
      n -= here;
    }
  } else {
    o = part[n];
  }
  return (block << kBlockShift) + o;
}

design_place::~design_place() {
  if (exut.current_input_place() == this) exut.set_input_place(nullptr);
}

void design_place::open(const char* path, const char* text, size_t size) {
  path_ = path;
  size_ = static_cast<long>(size);
  near_misses_.clear();
  near_misses_warned_ = 0;
  has_entries_ = false;
  told_no_entries_ = false;
  reason_.clear();
  line_ends_.clear();
  // Offset 0 is the line end put in front of the file: line 1 begins
  // behind it, so that one is not counted.
  for (const char* p = text + (size > 0 ? 1 : 0); p < text + size;) {
    const void* nl = std::memchr(p, '\n', text + size - p);
    if (nl == nullptr) break;
    const size_t at = static_cast<const char*>(nl) - text;
    line_ends_.add(at);
    if (at + 3 < size && text[at + 1] == '-' && text[at + 2] == ' ') {
      if (text[at + 3] == ' ') has_entries_ = true;
      if (text[at + 3] == '-') near_misses_.push_back(static_cast<long>(at + 1));
    }
    p = static_cast<const char*>(nl) + 1;
  }
  line_ends_.finish(size);
  find_zeros(text, size);
  next_near_miss_ = near_misses_.empty() ? kNoMore : near_misses_[0];
  live_ = text;
  at_ = kNone;
  reading_ = false;
  exut.set_input_place(this);
}

// Each line's zero bytes as one span: runs of zero bytes are passed over
// eight bytes a step, and a line's end is looked for once a span.
void design_place::find_zeros(const char* text, size_t size) {
  zeros_.clear();
  const char* const end = text + size;
  const char* line_end = text;  // the end of the last span's line
  for (const char* p = text; p < end;) {
    const char* z = static_cast<const char*>(std::memchr(p, 0, end - p));
    if (z == nullptr) break;
    const char* run_end = past_zeros(z, end);
    const uint64_t first = static_cast<uint64_t>(z - text);
    const uint64_t last = static_cast<uint64_t>(run_end - text) - 1;
    if (!zeros_.empty() && z < line_end) {
      zeros_.back().last = last;
    } else {
      zeros_.push_back({first, last});
    }
    if (run_end >= line_end) {
      const void* nl = std::memchr(run_end, '\n', end - run_end);
      line_end = nl != nullptr ? static_cast<const char*>(nl) : end;
    }
    p = run_end;
  }
  zeros_.shrink_to_fit();
}

bool design_place::was_file_zero(long offset) const {
  const uint64_t o = static_cast<uint64_t>(offset);
  auto after = std::upper_bound(zeros_.begin(), zeros_.end(), o,
                                [](uint64_t x, const zero_span& s) { return x < s.first; });
  return after != zeros_.begin() && o <= (after - 1)->last;
}

void design_place::line_column(long offset, long& line, long& column) const {
  if (offset > size_) offset = size_;
  if (offset < 1) offset = 1;
  const uint64_t count = line_ends_.count_below(static_cast<uint64_t>(offset));
  line = static_cast<long>(count) + 1;
  // The line begins behind the last line end below the offset, or at 1.
  const long start = count == 0 ? 1 : static_cast<long>(line_ends_.offset_of(count - 1)) + 1;
  column = offset - start + 1;
}

bool design_place::was_blank(long offset) const {
  if (live_ == nullptr || offset < 0 || offset >= size_ || was_line_end(offset)) return false;
  switch (live_[offset]) {
    case ' ': case '\t': case '\r': case '\v': case '\f':
      return true;
    case '\n':  // a line end the reader put over white space
      return true;
    case 0:  // the reader cut a word here, unless the file had a zero byte
      return !was_file_zero(offset);
    default:
      return false;
  }
}

bool design_place::where(const char* unit, input_position& where) const {
  if (!is_open() || at_ == kNone) return false;
  // An explained place is what the raise is about, whatever unit raises.
  if (!reading_ && !is_model_unit(unit) && reason_.empty()) return false;
  long line = 0;
  long column = 0;
  line_column(at_, line, column);
  where = input_position{path_, line, column};
  return true;
}

void design_place::warn(long offset, design_note note, ...) {
  if (!is_open() || offset < 0 || offset > size_) return;
  input_position at{path_, 0, 0};
  line_column(offset, at.line, at.column);
  va_list ap;
  va_start(ap, note);
  std::string text = con_vformat(note.format, ap);
  va_end(ap);
  con_diagnostic(false, note.code, &at, text);
}

void design_place::explain(design_note note, ...) {
  va_list ap;
  va_start(ap, note);
  reason_ = con_vformat(note.format, ap);
  va_end(ap);
  reason_code_ = note.code;
}

void design_place::end_reading() {
  forget();
  live_ = nullptr;
  if (!is_open()) return;
  warn_near_misses(kNoMore);
  if (!has_entries_ && !told_no_entries_) {
    warn(1, design_notes::kNoEntries);
    told_no_entries_ = true;
  }
}

void design_place::warn_near_misses(long before) {
  while (near_misses_warned_ < near_misses_.size() &&
         near_misses_[near_misses_warned_] < before) {
    warn(near_misses_[near_misses_warned_], design_notes::kLooksLikeEntry);
    ++near_misses_warned_;
  }
  next_near_miss_ = near_misses_warned_ < near_misses_.size()
                        ? near_misses_[near_misses_warned_]
                        : kNoMore;
}

void design_place::warn_design(design_note note, ...) {
  if (!is_open()) return;
  va_list ap;
  va_start(ap, note);
  std::string text = con_vformat(note.format, ap);
  va_end(ap);
  const input_position at{path_, 0, 0};
  con_diagnostic(false, note.code, &at, text);
}
