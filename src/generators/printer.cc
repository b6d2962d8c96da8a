#include "generators/printer.h"

#include <charconv>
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

void Slot::append_to(std::string& out) const {
  if (is_number_) {
    char digits[16];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, number_);
    out.append(digits, (size_t)(end - digits));
    return;
  }
  out.append(text_);
  if (text_.size() < width_) out.append(width_ - text_.size(), ' ');
}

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
}

void Template::match(std::initializer_list<Slot> slots,
                     const Slot** values) const {
  if (broken_) refuse("a slot not closed, or more than 16 slots, at", "", source_);
  const size_t count = names_.size();
  for (size_t i = 0; i < count; ++i) values[i] = nullptr;
  size_t matched = 0;
  size_t i = 0;
  for (const Slot& s : slots) {
    // Values are mostly given in the order their slots first appear.
    size_t at = i < count && names_[i] == s.name() ? i : count;
    for (size_t j = 0; at == count && j < count; ++j) {
      if (names_[j] == s.name()) at = j;
    }
    if (at == count || values[at] != nullptr) {
      refuse("a value for no slot, or twice for one,", s.name(), source_);
    }
    values[at] = &s;
    ++matched;
    ++i;
  }
  if (matched == count) return;
  for (size_t j = 0; j < count; ++j) {
    if (values[j] == nullptr) refuse("no value for the slot", names_[j], source_);
  }
}

void Template::append_to(std::string& out,
                         std::initializer_list<Slot> slots) const {
  const Slot* values[kMaxSlots];
  match(slots, values);
  for (const Piece& piece : pieces_) {
    out.append(piece.literal);
    if (piece.slot >= 0) values[piece.slot]->append_to(out);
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
