#include "generators/printer.h"

#include <charconv>
#include <cstdint>
#include <cstring>

#include "exec_ut/exec_ut.h"
#include "generators/gen_util.h"
#include "safe_uts/safe_uts.h"

namespace tarvo_gen {

namespace {

// More distinct slots than any writer needs; a template with more is
// refused when printed.
constexpr size_t kMaxSlots = 16;

// Ends the run for a template that cannot be printed as asked: `what`
// says why, `name` is the slot it concerns (empty when none).
[[noreturn]] void refuse(const char* what, std::string_view name,
                         const char* source) {
  exut.append_msg("System: %s $%.*s$ in the template \"%.60s\"", what,
                  (int)name.size(), name.data(), source);
  TARVO_RAISE(kUnit);
}

}  // namespace

void Slot::set_number(int number) {
  auto [end, ec] = std::to_chars(digits_, digits_ + sizeof digits_, number);
  text_ = std::string_view(digits_, (size_t)(end - digits_));
}

void Slot::copy_to(char* to) const {
  memcpy(to, text_.data(), text_.size());
  if (text_.size() < width_) memset(to + text_.size(), ' ', width_ - text_.size());
}

namespace {

// Slot names are a few letters: compared here rather than through memcmp.
inline bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace

Template::Template(const char* text) : source_(text) {
  const char* p = text;
  const char* run = p;  // start of the literal run being gathered
  while (const char* dollar = strchr(p, '$')) {
    if (dollar[1] == '$') {
      // The run ends with the first of the two dollars.
      pieces_.push_back({std::string_view(run, (size_t)(dollar + 1 - run)), -1});
      p = run = dollar + 2;
      continue;
    }
    const char* close = strchr(dollar + 1, '$');
    if (close == nullptr) {
      broken_ = true;
      break;
    }
    std::string_view name(dollar + 1, (size_t)(close - dollar - 1));
    int32_t slot = -1;
    for (size_t i = 0; i < names_.size(); ++i) {
      if (names_[i] == name) slot = (int32_t)i;
    }
    if (slot < 0) {
      slot = (int32_t)names_.size();
      names_.push_back(name);
    }
    pieces_.push_back({std::string_view(run, (size_t)(dollar - run)), slot});
    p = run = close + 1;
  }
  if (!broken_ && *run != 0) pieces_.push_back({std::string_view(run), -1});
  if (names_.size() > kMaxSlots) broken_ = true;
  for (const Piece& piece : pieces_) literal_size_ += piece.literal.size();
}

void Template::match(std::initializer_list<Slot> slots,
                     const Slot** values) const {
  if (broken_) refuse("a slot not closed, or more than 16 slots, at", "", source_);
  const size_t count = names_.size();
  if (slots.size() == last_.count) {
    size_t i = 0;
    for (const Slot& s : slots) {
      const std::string_view& name = names_[last_.slots[i]];
      if (s.name().data() != last_.names[i] || s.name().size() != name.size()) break;
      values[last_.slots[i]] = &s;
      ++i;
    }
    if (i == count) return;
  }
  for (size_t i = 0; i < count; ++i) values[i] = nullptr;
  last_.count = SIZE_MAX;  // until this match is complete
  size_t i = 0;
  for (const Slot& s : slots) {
    // Values are mostly given in the order their slots first appear.
    size_t at = i < count && same_name(names_[i], s.name()) ? i : count;
    for (size_t j = 0; at == count && j < count; ++j) {
      if (same_name(names_[j], s.name())) at = j;
    }
    if (at == count || values[at] != nullptr) {
      refuse("a value for no slot, or twice for one,", s.name(), source_);
    }
    values[at] = &s;
    last_.names[i] = s.name().data();
    last_.slots[i] = (uint8_t)at;
    ++i;
  }
  for (size_t j = 0; j < count; ++j) {
    if (values[j] == nullptr) refuse("no value for the slot", names_[j], source_);
  }
  last_.count = count;
}

void Template::append_to(std::string& out,
                         std::initializer_list<Slot> slots) const {
  const Slot* values[kMaxSlots];
  match(slots, values);
  size_t size = literal_size_;
  for (const Piece& piece : pieces_) {
    if (piece.slot >= 0) size += values[piece.slot]->size();
  }
  size_t at = out.size();
  out.resize(at + size);
  char* to = out.data() + at;
  for (const Piece& piece : pieces_) {
    memcpy(to, piece.literal.data(), piece.literal.size());
    to += piece.literal.size();
    if (piece.slot >= 0) {
      const Slot& value = *values[piece.slot];
      value.copy_to(to);
      to += value.size();
    }
  }
}

void print(FILE* f, const Template& tmpl, std::initializer_list<Slot> slots) {
  static std::string text;
  text.clear();
  tmpl.append_to(text, slots);
  write_block(f, text);
}

void write_block(FILE* f, const std::string& text) {
  safe_ut.ok_fwrite(f, text.data(), (long)text.size());
}

}  // namespace tarvo_gen
