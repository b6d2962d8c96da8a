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

}  // namespace

design_place::~design_place() {
  if (exut.current_input_place() == this) exut.set_input_place(nullptr);
}

void design_place::open(const char* path, const char* text, size_t size) {
  path_ = path;
  size_ = static_cast<long>(size);
  near_misses_.clear();
  near_misses_warned_ = 0;
  has_entries_ = false;
  reason_.clear();
  const size_t words = (size + 63) / 64;
  line_ends_.assign_zero(words);
  // Offset 0 is the line end put in front of the file: line 1 begins
  // behind it, so that one is not counted.
  for (const char* p = text + (size > 0 ? 1 : 0); p < text + size;) {
    const void* nl = std::memchr(p, '\n', text + size - p);
    if (nl == nullptr) break;
    const size_t at = static_cast<const char*>(nl) - text;
    line_ends_[at >> 6] |= uint64_t{1} << (at & 63);
    if (at + 3 < size && text[at + 1] == '-' && text[at + 2] == ' ') {
      if (text[at + 3] == ' ') has_entries_ = true;
      if (text[at + 3] == '-') near_misses_.push_back(static_cast<long>(at + 1));
    }
    p = static_cast<const char*>(nl) + 1;
  }
  block_lines_.assign(words / kBlockWords + 1, 0);
  uint64_t lines = 0;
  for (size_t w = 0; w < words; ++w) {
    if (w % kBlockWords == 0) block_lines_[w / kBlockWords] = lines;
    lines += static_cast<uint64_t>(__builtin_popcountll(line_ends_[w]));
  }
  if (words % kBlockWords == 0) block_lines_[words / kBlockWords] = lines;
  zeros_.clear();
  for (const char* p = text; p < text + size;) {
    const void* z = std::memchr(p, 0, text + size - p);
    if (z == nullptr) break;
    zeros_.push_back(static_cast<const char*>(z) - text);
    p = static_cast<const char*>(z) + 1;
  }
  next_near_miss_ = near_misses_.empty() ? kNoMore : near_misses_[0];
  live_ = text;
  at_ = kNone;
  reading_ = false;
  exut.set_input_place(this);
}

void design_place::line_column(long offset, long& line, long& column) const {
  if (offset > size_) offset = size_;
  if (offset < 1) offset = 1;
  // Line ends in [1, offset): whole words from the block's count on, then
  // the part of the last word below the offset.
  const long word = offset >> 6;
  const long block = word / kBlockWords;
  uint64_t count = block_lines_.empty() ? 0 : block_lines_[block];
  for (long w = block * kBlockWords; w < word; ++w) {
    count += static_cast<uint64_t>(__builtin_popcountll(line_ends_[w]));
  }
  const uint64_t below = (uint64_t{1} << (offset & 63)) - 1;
  if (word < static_cast<long>(line_ends_.size())) {
    count += static_cast<uint64_t>(__builtin_popcountll(line_ends_[word] & below));
  }
  line = static_cast<long>(count) + 1;
  // The line begins behind the last line end below the offset, or at 1.
  long start = 1;
  for (long w = word; w >= 0; --w) {
    if (w >= static_cast<long>(line_ends_.size())) continue;
    uint64_t bits = line_ends_[w];
    if (w == word) bits &= below;
    if (bits != 0) {
      start = w * 64 + (63 - __builtin_clzll(bits)) + 1;
      break;
    }
  }
  column = offset - start + 1;
}

bool design_place::was_blank(long offset) const {
  if (live_ == nullptr || offset < 0 || offset >= size_ || bit(offset)) return false;
  switch (live_[offset]) {
    case ' ': case '\t': case '\r': case '\v': case '\f':
      return true;
    case '\n':  // a line end the reader put over white space
      return true;
    case 0:  // the reader cut a word here, unless the file had a zero byte
      return !std::binary_search(zeros_.begin(), zeros_.end(), offset);
    default:
      return false;
  }
}

bool design_place::where(const char* unit, std::string& where) const {
  if (!is_open() || at_ == kNone) return false;
  // An explained place is what the raise is about, whatever unit raises.
  if (!reading_ && !is_model_unit(unit) && reason_.empty()) return false;
  long line = 0;
  long column = 0;
  line_column(at_, line, column);
  where = path_ + ":" + std::to_string(line) + ":" + std::to_string(column);
  return true;
}

void design_place::warn(long offset, const char* fmt, ...) {
  if (!is_open() || offset < 0 || offset > size_) return;
  long line = 0;
  long column = 0;
  line_column(offset, line, column);
  va_list ap;
  va_start(ap, fmt);
  std::string text = con_vformat(fmt, ap);
  va_end(ap);
  con_err_printf("%s:%ld:%ld: warning: %s\n", path_.c_str(), line, column, text.c_str());
}

void design_place::explain(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  reason_ = con_vformat(fmt, ap);
  va_end(ap);
}

void design_place::end_reading() {
  forget();
  live_ = nullptr;
  if (!is_open()) return;
  warn_near_misses(kNoMore);
  if (!has_entries_) {
    warn(1, "the design has no entries (lines that begin with a hyphen and two "
            "blanks, \"-  \"): the output tree will be empty");
    has_entries_ = true;  // said once
  }
}

void design_place::warn_near_misses(long before) {
  while (near_misses_warned_ < near_misses_.size() &&
         near_misses_[near_misses_warned_] < before) {
    warn(near_misses_[near_misses_warned_],
         "this line looks like an entry but is read as free text: an entry begins "
         "with a hyphen and two blanks (\"-  \")");
    ++near_misses_warned_;
  }
  next_near_miss_ = near_misses_warned_ < near_misses_.size()
                        ? near_misses_[near_misses_warned_]
                        : kNoMore;
}

void design_place::warn_design(const char* fmt, ...) {
  if (!is_open()) return;
  va_list ap;
  va_start(ap, fmt);
  std::string text = con_vformat(fmt, ap);
  va_end(ap);
  con_err_printf("%s: warning: %s\n", path_.c_str(), text.c_str());
}
