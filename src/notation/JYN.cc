// The design model: construction, destruction, and the completion of the
// model after reading (super classes, offered interfaces, the error search).
#include "notation/JYN.h"

#include <cstring>
#include <string>
#include <vector>

#include "exec_ut/exec_ut.h"
#include "notation/text_scan.h"
#include "platform/chars.h"

namespace {
constexpr const char* kUnit = unit_name::kJyn;
// B-tree keys are at most this long; a longer text cannot be a key.
constexpr size_t kMaxKey = Btree::kMaxKey;
}  // namespace

using chars::or_null;

JYN::JYN() : str_set("") {
  exut.trace_entry("JYN.JYN");
  TARVO_CHECKPOINT();
}

JYN::~JYN() {
  exut.trace_entry("JYN.~JYN");
  TARVO_CHECKPOINT();
}

char* JYN::text_end_for(char* p) const {
  if (text_begin_ && p >= text_begin_ && p <= text_end_) return text_end_;
  return p + std::strlen(p);
}

char* JYN::text_begin_for(char* p) const {
  if (text_begin_ && p >= text_begin_ && p <= text_end_) return text_begin_;
  return p;
}

ClassRecord* JYN::superOf(ClassRecord* c) {
  exut.trace_entry("JYN.superOf(");
  const char* ext = c->extends();
  if (std::strlen(ext) <= kMaxKey && external_names.contains(ext)) return nullptr;
  const char* u = std::strchr(ext, '_');
  // "extends Base" names no prefixed type: there is no super class to find.
  if (!u) return nullptr;
  const char* n = u + 1;
  const char* word = (u - ext >= 1) ? n - 2 : ext;
  exut.dump_text("Nam-2", word);
  if (std::strlen(n) <= kMaxKey && external_names.contains(n)) return nullptr;
  if (u - ext >= 1 && jyn_scan::begins(word, "I_")) return nullptr;
  if (linking_) return class_by_name_.find(n);
  for (ClassRecord* k = class_list; k; k = k->next()) {
    if (std::strcmp(k->name(), n) == 0) return k;
  }
  return nullptr;
}

void JYN::link_classes() {
  exut.trace_entry("JYN.link_classes(");
  // The newest class of each name, as a walk of the class list finds it.
  class_by_name_.clear();
  size_t classes = 0;
  for (ClassRecord* k = class_list; k; k = k->next()) ++classes;
  class_by_name_.reserve(classes);
  for (ClassRecord* k = class_list; k; k = k->next()) {
    class_by_name_.emplace(k->name(), k);
  }
  linking_ = true;
  for (ClassRecord* k = class_list; k; k = k->next()) {
    if (k->extends() && link_super(k) == nullptr) warn_missing_super(k);
  }
  linking_ = false;
  class_by_name_.clear();
  TARVO_CHECKPOINT();

  // The generators walk every ancestry to its end; a circle would never
  // end.  Each chain is walked once: 1 marks a class on the chain being
  // walked, 2 a class whose ancestry is known to end.
  for (ClassRecord* k = class_list; k; k = k->next()) k->chain_mark = 0;
  for (ClassRecord* k = class_list; k; k = k->next()) {
    ClassRecord* c = k;
    while (c && c->chain_mark == 0) {
      c->chain_mark = 1;
      c = c->super();
    }
    if (c && c->chain_mark == 1) {
      if (c->entry_at != design_place::kNone) design_place_.reading_at(c->entry_at);
      exut.append_msg(
          "User: the super classes of class %s.%s run in a circle: "
          "it extends itself through \"%s\"",
          or_null(c->pack()), c->name(), or_null(c->extends()));
      TARVO_RAISE(kUnit);
    }
    for (c = k; c && c->chain_mark == 1; c = c->super()) c->chain_mark = 2;
  }
}

void JYN::complete(InterfaceRecord* f) {
  exut.trace_entry("JYN.complete(");
  if (!f->name()) TARVO_RAISE(kUnit);
  if (f->pack()) return;
  // An offer as the reader left it (a name, no package) gets the package,
  // name, extends and members of the interface it names.  The XML step
  // completes every offer of its classes: the interface is found through
  // an index of the full names, not by a walk of the list.
  if (const InterfaceRecord* i = completion_of(f->name())) {
    f->set_name(i->name());
    f->set_pack(i->pack());
    f->set_extends(i->extends());
    f->set_methods(i->methods());
  }
}

int JYN::suchefehler() {
  exut.trace_entry("JYN.suchefehler(");
  TARVO_CHECKPOINT();
  return 0;
}

// Only words that no other warning has named: "C_Name" of the class's own
// package, whose package has no '_', and that is not among the classes not
// specified here.
void JYN::warn_missing_super(const ClassRecord* c) {
  const char* ext = c->extends();
  const char* dot = std::strchr(ext, '.');
  if (c->pack() == nullptr || dot == nullptr || std::strchr(c->pack(), '_') != nullptr) return;
  const char* word = dot + 1;
  if (!jyn_scan::begins(word, "C_") || std::strchr(word, '.') != nullptr) return;
  if (std::strlen(word + 2) <= kMaxKey && external_names.contains(word + 2)) return;
  if (std::strlen(ext) <= kMaxKey && external_names.contains(ext)) return;
  design_place_.warn(c->entry_at,
                     design_notes::kExtendsUnknown,
                     c->name(),
                     word);
}

const InterfaceRecord* JYN::completion_of(const char* name) {
  if (full_names_head_ != interface_list || interface_by_full_name_.empty()) {
    interface_by_full_name_.clear();
    size_t count = 0;
    for (InterfaceRecord* i = interface_list; i; i = i->next()) ++count;
    interface_by_full_name_.reserve(count);
    std::string full;
    for (InterfaceRecord* i = interface_list; i; i = i->next()) {
      full.assign(or_null(i->pack())).append(".").append(i->name());
      interface_by_full_name_.emplace(full.c_str(), i);
    }
    full_names_head_ = interface_list;
  }
  const InterfaceRecord* found = interface_by_full_name_.find(name);
  // A full name always holds a '.': a name without one is no other
  // interface's full name.
  std::string full;
  for (const InterfaceRecord* i = found ? found->next() : nullptr;
       i && std::strchr(found->name(), '.'); i = i->next()) {
    full.assign(or_null(i->pack())).append(".").append(i->name());
    if (full == found->name()) found = i;
  }
  return found;
}

bool JYN::FullNameTraits::matches(const InterfaceRecord* r, const char* full) {
  const char* pack = or_null(r->pack());
  const size_t n = std::strlen(pack);
  return std::strncmp(full, pack, n) == 0 && full[n] == '.' &&
         std::strcmp(full + n + 1, r->name()) == 0;
}

ClassRecord* JYN::link_super(ClassRecord* c) {
  c->set_super(superOf(c));
  return c->super();
}

const char* JYN::keep_placed(const char* text, size_t n) {
  const long at = offset_of(text);
  const uint32_t place = (at == design_place::kNone || static_cast<unsigned long>(at) >= UINT32_MAX)
                             ? UINT32_MAX
                             : static_cast<uint32_t>(at);
  // The place and the text in one copy: most texts are short.
  char short_copy[sizeof place + SharedTexts::kMaxLength];
  std::string long_copy;
  char* bytes = short_copy;
  if (n > SharedTexts::kMaxLength) {
    long_copy.resize(sizeof place + n);
    bytes = long_copy.data();
  }
  std::memcpy(bytes, &place, sizeof place);
  std::memcpy(bytes + sizeof place, text, n);
  char* copy;
  store(&copy, bytes, static_cast<int32_t>(sizeof place + n));
  return copy + sizeof place;
}
