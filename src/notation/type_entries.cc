// Class and interface entries: the entry word, the extends, offers and
// comment items, the members, and the type index.
#include <cstring>
#include <string>

#include "exec_ut/exec_ut.h"
#include "notation/JYN.h"
#include "notation/text_scan.h"
#include "platform/chars.h"
#include "safe_uts/safe_uts.h"

using jyn_scan::begins;
using chars::or_null;
using jyn_scan::past_blanks;
using jyn_scan::past_white;
using jyn_scan::step;
using jyn_scan::to_char;
using jyn_scan::to_white;

namespace {

constexpr const char* kUnit = unit_name::kJyn;

// "pack.word" for the word from w to r, as both readers keep an extends.
const char* extends_text(str_set& set, const char* pack, const char* w,
                         const char* r) {
  std::string text = std::string(or_null(pack)) + "." + std::string(w, r - w);
  char* kept;
  set.store(&kept, text.data(), static_cast<int32_t>(text.size()));
  return kept;
}

// Where the next item is looked for behind a member: `next`, unless that
// passes over a whole name.  The member reader stops at the first
// character of the next line when no empty line lies between, and the type
// readers move on from there (one character, or two for an interface); the
// member reader moves back to the start of the name it is started in, so a
// longer name is read whole, but a shorter one would be passed over and
// the word behind it taken for the member.
char* behind_member(char* stop, char* next, const char* end) {
  // Only the name's first characters up to one behind `next` matter.
  const char* limit = next + 1 < end ? next + 1 : end;
  const char* p = stop;
  while (p < limit && safe_uts::is_name_char(static_cast<unsigned char>(*p))) ++p;
  return (p > stop && p <= next) ? stop : next;
}

}  // namespace

bool JYN::to_classes(const char* key, const char* content) {
  exut.trace_entry("JYN.to_classes(");
  if (std::strlen(key) > Btree::kMaxKey) explain_long_key(key);  // the index refuses it
  const bool known = std::strlen(key) <= Btree::kMaxKey && type_index.contains(key);
  if (known) con_printf("\nMehrfach definiert: %s = %s", content, key);
  if (!known) type_index.StrIns('i', key, content);
  return !known;
}

// Enters the entry word into the type index; a second one in a package tells.
static void enter_type(JYN& model, const char* pack, const char* word, const char* kind) {
  std::string key = std::string(or_null(pack)) + "~" + word;
  const bool first = model.to_classes(key.c_str(), (std::string("+ ") + word).c_str());
  if (!first) model.tell_type_twice(pack, word, kind);
}

char* JYN::spec_Class(char* p, const char* pack) {
  exut.trace_entry("JYN.spec_Class(");
  char* const end = text_end_for(p);
  char* e = to_white(p, end);
  *e = 0;

  ClassRecord* c = make(class_pool_);
  c->set_next(class_list);
  class_list = c;
  c->set_pack(pack);
  c->set_name(store(p + 2));
  c->entry_at = offset_of(p);
  enter_type(*this, pack, p, "class");

  char* q = past_blanks(step(e, end), end);
  char* r = e;
  while (q < end && *q != '\n') {
    if (*q == '|') {
      q = past_white(q + 1, end);
      if (q >= end) break;
    }
    if (begins(q, "extends ")) {
      char* w = past_white(q + 8, end);
      r = to_white(w, end);
      c->set_extends(extends_text(*this, pack, w, r));
      warn_extends(w, r, pack, true);
    } else if (begins(q, "offers ")) {
      char* w = past_white(q + 7, end);
      r = to_white(w, end);
      if (begins(w, "C_") || begins(w, "I_")) w += 2;
      if (w > r) w = r;
      InterfaceRecord* f = make(interface_pool_);
      // Many classes offer the same interface: one copy of its name.
      f->set_name(keep_shared(w, strnlen(w, static_cast<size_t>(r - w))));
      f->set_next(c->offers());
      c->set_offers(f);
    } else {
      MemberRecord* m = make(member_pool_);
      m->set_next(c->methods());
      c->set_methods(m);
      r = spec_Method(q, m);
      if (r < end && *r == '-') break;
      q = past_blanks(behind_member(r, step(r, end), end), end);
      continue;
    }
    q = past_blanks(step(r, end), end);
  }
  warn_lines_dropped(r, q, "class", c->name());
  c->abstract = begins(c->name(), "Abstr") ? 1 : 0;
  TARVO_CHECKPOINT();
  return r;
}

char* JYN::spec_Interface(char* p, const char* pack) {
  exut.trace_entry("JYN.spec_Interface(");
  char* const end = text_end_for(p);
  char* e = to_white(p, end);
  *e = 0;

  InterfaceRecord* i = make(interface_pool_);
  i->set_next(interface_list);
  interface_list = i;
  i->set_name(store(p + 2));
  i->set_pack(pack);
  i->entry_at = offset_of(p);
  enter_type(*this, pack, p, "interface");

  char* q = past_blanks(step(e, end), end);
  char* r = e;
  while (q < end && *q != '\n') {
    exut.dump_text("c", q);
    if (begins(q, "extends ")) {
      char* w = past_white(q + 8, end);
      r = to_white(w, end);
      i->set_extends(extends_text(*this, pack, w, r));
      warn_extends(w, r, pack, false);
    } else if (begins(q, "//") || *q == '|') {
      r = to_char(q, end, '\n');
    } else {
      MemberRecord* m = make(member_pool_);
      m->set_next(i->methods());
      i->set_methods(m);
      // One character further than a class: single empty lines may stand
      // between the members of an interface.
      char* stop = spec_Method(q, m);
      r = step(stop, end);
      if (r < end && *r == '-') break;
      q = past_blanks(behind_member(stop, step(r, end), end), end);
      continue;
    }
    q = past_blanks(step(r, end), end);
  }
  warn_lines_dropped(r, q, "interface", i->name());
  exut.dump_text("nn->name+88-88", i->name());
  if (std::strstr(i->name(), "GUID")) {
    exut.dump_pointer("nn->methods+55-55", i->methods());
  }
  if (suchefehler() != 0) TARVO_RAISE(kUnit);
  TARVO_CHECKPOINT();
  return r;
}

// An entry ends at the first line end that the reader meets where it looks
// for the next item.  Behind the entry word, an extends or offers word, a
// value or a parameter list's ')', blanks make that the end of the item's
// own line: the lines below it, meant as the entry's items, are then free
// text that nobody reads.
void JYN::warn_lines_dropped(const char* r, const char* q, const char* kind,
                             const char* name) {
  const char* const end = text_end_;
  long at = offset_of(q);
  if (at == design_place::kNone || q >= end || *q != '\n') return;
  // Only blanks lie between the last item and q, so the loop stopped on the
  // item's own line when the text the file had at r was no line end.
  if (design_place_.was_line_end(offset_of(r))) return;
  // A ')' that closes no list ended the entry, and its member said so.
  if (r < end && *r == ')') return;
  const char* next = q + 1;
  if (begins(next, "-  ")) return;  // the next entry follows: nothing is lost
  const char* t = next;
  while (t < end && jyn_scan::is_blank(*t)) ++t;
  if (t >= end || *t == '\n') return;
  // Point at the first of the blanks, where the mending is done.
  while (at > 1 && design_place_.was_blank(at - 1)) --at;
  design_place_.warn(at,
                     design_notes::kEntryEndedByBlanks,
                     kind,
                     name);
}

// The class and interface heads write the extends word behind its package
// less its first two characters, and the super class is linked by the text
// behind the first '_' of "pack.word".  Words that do not fit this read
// without a complaint and give a cut name or no link.
void JYN::warn_extends(const char* w, const char* r, const char* pack,
                       bool of_class) {
  // A type without a package is refused when it is written.
  if (pack == nullptr || r <= w) return;
  const bool other_package = std::memchr(w, '.', r - w) != nullptr;
  const bool no_prefix = !begins(w, "C_") && !begins(w, "I_");
  const bool unlinked = of_class && std::strchr(pack, '_') != nullptr && !begins(w, "I_");
  if (!other_package && !no_prefix && !unlinked) return;
  const long at = offset_of(w);
  const std::string word(w, r - w);
  const char* head = of_class ? "class" : "interface";
  const char* cut = word.c_str() + (word.size() < 2 ? word.size() : 2);
  if (other_package) {
    design_place_.warn(at,
                       design_notes::kExtendsOtherPackage,
                       word.c_str(), pack,
                       head, cut);
  } else if (no_prefix) {
    design_place_.warn(at,
                       design_notes::kExtendsWithoutPrefix,
                       word.c_str(),
                       head, cut);
  }
  if (unlinked) {
    design_place_.warn(at,
                       design_notes::kSuperNeverLinked,
                       pack,
                       pack,
                       word.c_str());
  }
}

void JYN::explain_long_key(const char* key) {
  const char* tilde = std::strchr(key, '~');
  design_place_.explain(design_notes::kLongName, tilde != nullptr ? tilde + 1 : key,
                        std::strlen(key), static_cast<size_t>(Btree::kMaxKey));
}

namespace {

bool same_text(const char* a, const char* b) {
  return (a == nullptr || b == nullptr) ? a == b : std::strcmp(a, b) == 0;
}

// Where the type of the package and name of `later` was defined before it
// (the lists hold the newest first), or kNone.
template <typename Record>
long earlier_definition(const Record* later) {
  for (const Record* r = later->next(); r != nullptr; r = r->next()) {
    if (same_text(r->pack(), later->pack()) && same_text(r->name(), later->name())) {
      return r->entry_at;
    }
  }
  return design_place::kNone;
}

}  // namespace

void JYN::tell_type_twice(const char* pack, const char* word, const char* kind) {
  // The entry just read heads its list.
  const bool of_class = std::strcmp(kind, "class") == 0;
  const long later = of_class ? class_list->entry_at : interface_list->entry_at;
  const long first =
      of_class ? earlier_definition(class_list) : earlier_definition(interface_list);
  if (first == design_place::kNone) return;
  long line = 0;
  long column = 0;
  design_place_.line_column(first, line, column);
  if (compilable_output) {
    // Which of the two a writer would take is chance: the design is
    // refused while it is read, before anything is removed.
    design_place_.reading_at(later);
    design_place_.explain(design_notes::kTypeTwiceRefused,
                          kind, word, or_null(pack),
                          line, column);
    exut.append_msg("User: %s %s is defined twice in package %s", kind, word, or_null(pack));
    TARVO_RAISE(kUnit);
  }
  design_place_.warn(later, design_notes::kTypeTwice, kind, word, or_null(pack), line, column);
}
