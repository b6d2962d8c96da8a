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

// Copies the n bytes at `from`, a word to two words of them, as a first
// and a last word that overlap.
template <class Word>
inline void copy_two_words(char* to, const char* from, size_t n) {
  Word head;
  Word tail;
  memcpy(&head, from, sizeof head);
  memcpy(&tail, from + n - sizeof tail, sizeof tail);
  memcpy(to, &head, sizeof head);
  memcpy(to + n - sizeof tail, &tail, sizeof tail);
}

// Literal runs and values are mostly a few bytes long: copied in words
// rather than through a call.
inline void copy_short(char* to, const char* from, size_t n) {
  if (n > 16) {
    memcpy(to, from, n);
  } else if (n >= 8) {
    copy_two_words<uint64_t>(to, from, n);
  } else if (n >= 4) {
    copy_two_words<uint32_t>(to, from, n);
  } else {
    for (size_t i = 0; i < n; ++i) to[i] = from[i];
  }
}

}  // namespace

void Slot::set_number(int number) {
  auto [end, ec] = std::to_chars(digits_, digits_ + sizeof digits_, number);
  text_ = std::string_view(digits_, (size_t)(end - digits_));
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

Template::Template(const char* text, const char* compilable)
    : forms_{Form(text), Form(compilable != nullptr ? compilable : text)} {}

Template::Form::Form(const char* text) : source(text) {
  const char* p = text;
  const char* run = p;  // start of the literal run being gathered
  while (const char* dollar = strchr(p, '$')) {
    if (dollar[1] == '$') {
      // The run ends with the first of the two dollars.
      pieces.push_back({std::string_view(run, (size_t)(dollar + 1 - run)), -1});
      p = run = dollar + 2;
      continue;
    }
    const char* close = strchr(dollar + 1, '$');
    if (close == nullptr) {
      broken = true;
      break;
    }
    std::string_view name(dollar + 1, (size_t)(close - dollar - 1));
    // "$!name$": a value taken and not written.
    const bool written = name.empty() || name[0] != '!';
    if (!written) name.remove_prefix(1);
    const int32_t slot = slot_for(name);
    pieces.push_back({std::string_view(run, (size_t)(dollar - run)), written ? slot : -1});
    p = run = close + 1;
  }
  if (!broken && *run != 0) pieces.push_back({std::string_view(run), -1});
  if (names.size() > kMaxSlots) broken = true;
  count_uses();
}

// The slot of `name`, a new one for a name not seen before.
int32_t Template::Form::slot_for(std::string_view name) {
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return (int32_t)i;
  }
  names.push_back(name);
  return (int32_t)(names.size() - 1);
}

void Template::Form::count_uses() {
  for (const Piece& piece : pieces) {
    literal_size += piece.literal.size();
    if (piece.slot >= 0 && !broken) ++uses[piece.slot];
  }
}

void Template::Form::match(std::initializer_list<Slot> slots,
                           const Slot** values) const {
  if (broken) refuse("a slot not closed, or more than 16 slots, at", "", source);
  if (!matches_last(slots, values)) match_anew(slots, values);
}

// A call site names its values with the same literals in the same order
// every time: the slots of the last print are taken again when they fit.
bool Template::Form::matches_last(std::initializer_list<Slot> slots,
                                  const Slot** values) const {
  if (slots.size() != last.count) return false;
  size_t i = 0;
  for (const Slot& s : slots) {
    const std::string_view& name = names[last.slots[i]];
    if (s.name().data() != last.names[i] || s.name().size() != name.size()) return false;
    values[last.slots[i]] = &s;
    ++i;
  }
  return i == names.size();
}

void Template::Form::match_anew(std::initializer_list<Slot> slots,
                                const Slot** values) const {
  const size_t count = names.size();
  for (size_t i = 0; i < count; ++i) values[i] = nullptr;
  last.count = SIZE_MAX;  // until this match is complete
  size_t i = 0;
  for (const Slot& s : slots) {
    const size_t at = slot_named(s.name(), i);
    if (at == count || values[at] != nullptr) {
      refuse("a value for no slot, or twice for one,", s.name(), source);
    }
    values[at] = &s;
    last.names[i] = s.name().data();
    last.slots[i] = (uint8_t)at;
    ++i;
  }
  for (size_t j = 0; j < count; ++j) {
    if (values[j] == nullptr) refuse("no value for the slot", names[j], source);
  }
  last.count = count;
}

// Values are mostly given in the order their slots first appear: the
// slot `hint` is asked first.  names.size() when no slot has the name.
size_t Template::Form::slot_named(std::string_view name, size_t hint) const {
  const size_t count = names.size();
  if (hint < count && same_name(names[hint], name)) return hint;
  for (size_t j = 0; j < count; ++j) {
    if (same_name(names[j], name)) return j;
  }
  return count;
}

void Template::Form::append_to(std::string& out,
                               std::initializer_list<Slot> slots) const {
  const Slot* values[kMaxSlots];
  match(slots, values);
  size_t size = literal_size;
  for (size_t i = 0; i < names.size(); ++i) size += uses[i] * values[i]->size();
  size_t at = out.size();
  out.resize(at + size);
  char* to = out.data() + at;
  for (const Piece& piece : pieces) {
    copy_short(to, piece.literal.data(), piece.literal.size());
    to += piece.literal.size();
    if (piece.slot >= 0) {
      const Slot& value = *values[piece.slot];
      const std::string_view text = value.text();
      copy_short(to, text.data(), text.size());
      to += text.size();
      if (text.size() < value.width()) {
        memset(to, ' ', value.width() - text.size());
        to += value.width() - text.size();
      }
    }
  }
}

Output::Output(Profile profile)
    : gathered_(profile), scratch_(kScratchCount, Composed(profile)) {}

std::string& Output::gathered_for(FILE* f) {
  if (f == nullptr) safe_ut.ok_fwrite(f, "", 0);  // refused: no file
  if (f != file_) {
    write_gathered();
    file_ = f;
  }
  return gathered_.bytes();
}

void Output::write_when_large() {
  if (gathered_.size() >= kGatheredWrite) write_gathered();
}

void Output::write_gathered() {
  if (gathered_.empty()) return;
  safe_ut.ok_fwrite(file_, gathered_.bytes().data(), (long)gathered_.size());
  gathered_.clear();
}

void Output::print(FILE* f, const Template& tmpl, std::initializer_list<Slot> slots) {
  tmpl.append_to(gathered_for(f), profile(), slots);
  write_when_large();
}

void Output::write_block(FILE* f, std::string_view block) {
  gathered_for(f) += block;
  write_when_large();
}

Composed& Output::compose_for(FILE* f) {
  if (f == nullptr) return scratch(kNoFile);
  gathered_for(f);
  return gathered_;
}

void Output::composed(FILE* f, Composed& block) {
  if (&block != &gathered_) {
    if (!block.empty()) write_block(f, block);
    return;
  }
  write_when_large();
}

void Output::close_file(FILE*& f, const char* file, int line) {
  if (f != nullptr && f == file_) {
    write_gathered();
    file_ = nullptr;
  }
  safe_ut.ok_fclose(f, file, line);
}

}  // namespace tarvo_gen
