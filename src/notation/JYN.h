// JYN: the design model and the reader of the JYN notation.
//
// Purpose.  One `JYN` object holds everything a design file says: the
// class and interface records with their members, the `type index` that the
// generators walk in key order, the names of the types the design only
// refers to, the packages marked for XML Schema output and the code root.
// `cash` fills the model from a ".jyn" file; `generate` (implemented with the
// generators) reads the file and writes the output tree.
//
// Ownership and lifetime.  The driver makes exactly one model per run and
// never destroys it.  Every text that a record, a setting or a B-tree entry
// refers to is a copy made with the string set's `store`, so it lives as
// long as the object: the reader cuts words out of its own copy of the file
// text, which does not outlive `cash`.  Records are made one by one and kept
// until the model is destroyed; nothing is ever removed from the model.
//
// Order of lists.  The class list, the interface list, every member list
// and every offers list hold their records newest first (the reverse of the
// file); the parameters of a member keep the file's order.
//
// Errors.  Every failed check raises through exut.throw_error with the unit
// name "JYN"; an operation that returns has succeeded.
#ifndef TARVO_NOTATION_JYN_H_
#define TARVO_NOTATION_JYN_H_

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "btree/Btree.h"
#include "notation/design_place.h"
#include "notation/hashes.h"
#include "notation/member_kinds.h"
#include "notation/record_index.h"
#include "notation/record_pool.h"
#include "notation/record_refs.h"
#include "notation/shared_texts.h"
#include "safe_uts/safe_uts.h"
#include "str_set/str_set.h"

// The records hold their texts and links as four-byte references
// (notation/record_refs.h) behind accessors named as the fields, so that a
// design of a million types keeps its model small.

// One parameter line of a member, from its direction code ("1," in, "2,"
// out, "3," inout) to the end of the line, as written: "1, int32 count".
struct ParameterEntry {
  const char* text() const { return text_.get(); }
  ParameterEntry* next() const { return next_.get(); }
  void set_text(const char* t) { text_.set(t); }
  void set_next(ParameterEntry* e) { next_.set(e); }

 private:
  record_refs::Ref<const char> text_;
  record_refs::Ref<ParameterEntry> next_;
};

// One member line of a class or interface.  The initial value, which few
// members have, is kept in an entry of its own in front of the parameter
// lines, so that a member takes 20 bytes, not 24.
struct MemberRecord {
  // The most parameter lines a member may have; the reader refuses more.
  static constexpr int32_t kMaxParams = UINT16_MAX;

  const char* name() const { return name_.get(); }
  const char* returns() const { return returns_.get(); }  // type after the kind letter, or null
  // Initial value written after '=', or null.
  const char* value() const { return has_value_ ? params_.get()->text() : nullptr; }
  // File order.
  ParameterEntry* params() const {
    ParameterEntry* first = params_.get();
    return has_value_ ? first->next() : first;
  }
  MemberRecord* next() const { return next_.get(); }
  void set_name(const char* t) { name_.set(t); }
  void set_returns(const char* t) { returns_.set(t); }
  // Keeps `t` as the initial value, in `holder` (an entry of no list) the
  // first time.
  void set_value(ParameterEntry* holder, const char* t) {
    if (!has_value_) {
      holder->set_next(params_.get());
      params_.set(holder);
      has_value_ = true;
    }
    params_.get()->set_text(t);
  }
  void set_params(ParameterEntry* e) {
    if (has_value_) {
      params_.get()->set_next(e);
    } else {
      params_.set(e);
    }
  }
  void set_next(MemberRecord* m) { next_.set(m); }
  // Links e behind `last`, the parameter read before it (null for the first).
  void link_param(ParameterEntry* last, ParameterEntry* e) {
    if (last == nullptr) {
      set_params(e);
    } else {
      last->set_next(e);
    }
  }

  uint16_t param_count = 0;
  char Art = 0;  // kind letter (notation/member_kinds.h)

 private:
  bool has_value_ = false;  // the first entry behind params_ holds the value
  record_refs::Ref<const char> name_;
  record_refs::Ref<const char> returns_;
  record_refs::Ref<ParameterEntry> params_;
  record_refs::Ref<MemberRecord> next_;
};
static_assert(sizeof(MemberRecord) == 20, "a large design holds ten members a type");

// One interface entry; also the type of an offered-interface entry of a
// class, of which the reader sets only `name` and `next` (`complete` copies
// the rest from the interface the entry names).
struct InterfaceRecord {
  const char* name() const { return name_.get(); }        // entry word less "I_"
  const char* pack() const { return pack_.get(); }        // package when read, or null
  const char* extends() const { return extends_.get(); }  // "pack.word" as written, or null
  InterfaceRecord* next() const { return next_.get(); }
  MemberRecord* methods() const { return methods_.get(); }  // newest first
  void set_name(const char* t) { name_.set(t); }
  void set_pack(const char* t) { pack_.set(t); }
  void set_extends(const char* t) { extends_.set(t); }
  void set_next(InterfaceRecord* i) { next_.set(i); }
  void set_methods(MemberRecord* m) { methods_.set(m); }

  long entry_at = design_place::kNone;  // entry word's offset in the design text

 private:
  record_refs::Ref<const char> name_;
  record_refs::Ref<const char> pack_;
  record_refs::Ref<const char> extends_;
  record_refs::Ref<InterfaceRecord> next_;
  record_refs::Ref<MemberRecord> methods_;
};

// One class entry.
struct ClassRecord {
  const char* pack() const { return pack_.get(); }        // package when read, or null
  const char* name() const { return name_.get(); }        // entry word less "C_"
  const char* extends() const { return extends_.get(); }  // "pack.word" as written ("shop.C_Base"), or null
  ClassRecord* super() const { return super_.get(); }     // linked after the whole file is read
  InterfaceRecord* offers() const { return offers_.get(); }  // newest first
  MemberRecord* methods() const { return methods_.get(); }   // newest first
  ClassRecord* next() const { return next_.get(); }
  void set_pack(const char* t) { pack_.set(t); }
  void set_name(const char* t) { name_.set(t); }
  void set_extends(const char* t) { extends_.set(t); }
  void set_super(ClassRecord* c) { super_.set(c); }
  void set_offers(InterfaceRecord* i) { offers_.set(i); }
  void set_methods(MemberRecord* m) { methods_.set(m); }
  void set_next(ClassRecord* c) { next_.set(c); }

  long entry_at = design_place::kNone;  // entry word's offset in the design text
  int8_t abstract = 0;                  // 1 when `name` begins with "Abstr"
  int8_t chain_mark = 0;                // working mark of link_classes' circle check

 private:
  record_refs::Ref<const char> pack_;
  record_refs::Ref<const char> name_;
  record_refs::Ref<const char> extends_;
  record_refs::Ref<ClassRecord> super_;
  record_refs::Ref<InterfaceRecord> offers_;
  record_refs::Ref<MemberRecord> methods_;
  record_refs::Ref<ClassRecord> next_;
};

namespace tarvo_gen {
struct Steps;
class Writer;
}

class JYN : public str_set {
 public:
  // The "\n// " line of 77 hyphens written behind every type head.
  static constexpr const char* kSeparatorComment =
      "\n// -----------------------------------------------------------------------------";
  static constexpr const char* kDefaultCodeRoot = "./xxfs/oo";

  JYN();
  ~JYN() override;
  JYN(const JYN&) = delete;
  JYN& operator=(const JYN&) = delete;

  // ================================================================ model
  Btree schema_types;    // complexType names written by the XML step
  Btree type_index;      // "pack~C_Name" -> "+ C_Name"; "ns~Name" -> "- C_Name"
  Btree external_names;  // types not specified here: "ns~Name" and "Name"
  const char* separator_comment = kSeparatorComment;
  const char* codeRoot = kDefaultCodeRoot;
  // Set by the driver with `codeRoot` (the command line's -o): the design's
  // codeRoot line is then read and checked, but does not replace it.
  bool code_root_given = false;
  // Packages of "pack,XML" lines in file order; grows without limit.
  std::vector<const char*> xml_packages;
  ClassRecord* class_list = nullptr;          // newest first
  InterfaceRecord* interface_list = nullptr;  // newest first

  int32_t xml_package_count() const {
    return static_cast<int32_t>(xml_packages.size());
  }

  // ================================================================ reader
  // Reads the design file at `path` into the model and links every class to
  // its super class.  Refuses a path that names no plain file or does not
  // end in ".jyn", any entry of no known kind, and a chain of super classes
  // that runs in a circle.
  void cash(const char* path);
  // Read one type entry whose entry word starts at `p`; answer where they
  // stopped.  `pack` may be null (no package line came before).
  char* spec_Class(char* p, const char* pack);
  char* spec_Interface(char* p, const char* pack);
  // Enters one type into the `type index`; a key that is there already is
  // reported ("Mehrfach definiert") and the first entry kept, and the answer
  // is false.
  bool to_classes(const char* key, const char* content);
  // The class or interface entry just read (the head of its list) defines
  // `word` of `pack` a second time: a warning on standard error naming both
  // entries, and under `compilable_output` a refusal.
  void tell_type_twice(const char* pack, const char* word, const char* kind);
  // Reads one member starting at or inside its name into `me`; answers
  // where it stopped.
  char* spec_Method(char* p, MemberRecord* me);

  // ================================================================ completion
  ClassRecord* superOf(ClassRecord* c);
  void complete(InterfaceRecord* f);
  // The interface whose package and name `complete` gives an offered
  // interface named `name` ("pack.name" as the interface list spells it),
  // or null when none: the first of the list with that full name, or, where
  // its name is in turn another one's full name, that one further on.
  const InterfaceRecord* completion_of(const char* name);
  int suchefehler();
  // Where the name of the member `me` of the class or interface whose
  // entry is at `entry_at` and whose member list is `list` stands in the
  // design text: the model keeps no member's place, so the design file is
  // read again (a refusal's cost only).  kNone when the file no longer
  // shows it there.
  long member_place(long entry_at, const MemberRecord* list, const MemberRecord* me) const;
  // The place keeping, for a refusal at a member's place.
  design_place& places() { return design_place_; }
  // The offset in the design text where a member's type text or a
  // parameter line (`returns()`, `text()` of the model) stood first: a
  // text kept once stands for every member that names it alike.  kNone
  // when the design text was longer than an offset can tell.
  static long placed_at(const char* kept) {
    uint32_t at;
    std::memcpy(&at, kept - sizeof at, sizeof at);
    return at == UINT32_MAX ? design_place::kNone : static_cast<long>(at);
  }

  // ================================================================ generators
  // Implemented in src/generators: reads the design at `path`, checks it,
  // empties the code root and writes the output tree.  The writers and
  // their working state are the generators' own (generators/writer.h).
  void generate(const char* path);
  // Set by the driver before `generate`: write C# that a compiler accepts
  // and schemas that a validator accepts instead of the notation's own
  // templates.
  bool compilable_output = false;

  // ============================================================ end generators

 private:
  friend class JYNTestPeer;
  // The generators' own steps (generators/gen_steps.h) and their state,
  // made on first use; of a type that only the generators know.
  friend struct tarvo_gen::Steps;
  // The writers explain the refusals they make at the design's places.
  friend class tarvo_gen::Writer;
  struct GenState;
  std::unique_ptr<GenState, void (*)(GenState*)> gen_state_{nullptr, nullptr};
  // Reads the entries of the design text for `cash`.
  class EntryReader;
  // Reads one member entry for `spec_Method`.
  class MemberReader;

  // Bounds of the text a reader works in: the design text while `cash`
  // runs, else the zero-terminated text at p.
  char* text_end_for(char* p) const;
  char* text_begin_for(char* p) const;
  // Sets `super` of every class with an `extends`, newest first, and
  // refuses a chain of super classes that runs in a circle.
  void link_classes();
  // Sets and answers the super class of c.
  ClassRecord* link_super(ClassRecord* c);
  // Counts one more parameter line of `me`; refuses one beyond kMaxParams.
  void count_param(MemberRecord* me);

  // Places in the design, for the lines on standard error.  `offset_of` is
  // the offset of p in the design text, kNone outside it; `mark` makes p
  // the place that a raise while reading names.
  long offset_of(const char* p) const {
    return (text_begin_ != nullptr && p >= text_begin_ && p <= text_end_)
               ? static_cast<long>(p - text_begin_)
               : design_place::kNone;
  }
  void mark(const char* p) {
    long at = offset_of(p);
    if (at != design_place::kNone) design_place_.reading_at(at);
  }
  // Warnings about the notation's silent traps (the design reads, but not
  // as its writer meant).
  void warn_lines_dropped(const char* r, const char* q, const char* kind,
                          const char* name);
  void warn_extends(const char* w, const char* r, const char* pack,
                    bool of_class);
  // Warns of a ')' at `q` behind a member's type; answers q.
  char* warn_stray_close(char* q, const char* end, const char* member);
  design_place design_place_;
  // Members that the writers refuse (static ones, constructors named
  // otherwise) with their offsets, so that a refusal names the member's own
  // line; few designs have any.
  void note_member(const MemberRecord* me, const char* at) {
    const MemberBody body = member_body(me->Art);
    if (body == MemberBody::kNone ||
        (body == MemberBody::kConstructor && std::strcmp(me->name(), "constructor") != 0)) {
      refused_members_.push_back({me, offset_of(at)});
    }
  }
  std::vector<std::pair<const MemberRecord*, long>> refused_members_;
  // Warns of a class whose extends names a class that is nowhere.
  void warn_missing_super(const ClassRecord* c);
  // Explains a type name too long for the type index.
  void explain_long_key(const char* key);
  // Dumps an offered interface of a schema's class that names no package
  // and explains the refusal that follows.
  void refuse_offer(const InterfaceRecord* face);

  // The design text that `cash` reads: the file behind a leading line end,
  // CR LF pairs turned into line ends, always ending with a line end and
  // followed by zero bytes.  The readers cut words out of it in place.
  char* text_begin_ = nullptr;
  char* text_end_ = nullptr;  // first byte behind the valid text

  template <class Record>
  Record* make(RecordPool<Record>& pool) {
    return pool.make();
  }
  // Records, made one by one as the reader meets them (see record_pool.h).
  RecordPool<ClassRecord> class_pool_;
  RecordPool<InterfaceRecord> interface_pool_;
  RecordPool<MemberRecord> member_pool_;
  RecordPool<ParameterEntry> parameter_pool_;
  // One copy of each text that many records name alike: member types,
  // offered interfaces and parameter lines in one table, member names in
  // another, so that a design of ever new names does not crowd the types
  // out of the first.
  SharedTexts shared_texts_;
  SharedTexts shared_names_;
  // A kept type text (a member's type, a parameter line, an offered
  // interface) carries in the four bytes before it the offset in the
  // design text where the copy was made, its first place (see placed_at).
  const char* keep_shared(const char* text, size_t n) {
    return shared_texts_.get(text, n, [this](const char* t, size_t length) {
      return keep_placed(t, length);
    });
  }
  const char* keep_shared_name(const char* text, size_t n) {
    return shared_names_.get(text, n, [this](const char* t, size_t length) {
      char* copy;
      store(&copy, t, static_cast<int32_t>(length));
      return copy;
    });
  }
  const char* keep_placed(const char* text, size_t n);

  // While `cash` links super classes: newest class of each name.
  bool linking_ = false;
  RecordIndex<ClassRecord, const char*, jyn_index::NameTraits<ClassRecord>> class_by_name_;
  // For `completion_of`: the first interface of each full name, made for
  // the interface list that `full_names_head_` begins.
  struct FullNameTraits {
    static uint32_t hash(const char* full) { return jyn_index::hash_text(full); }
    static bool matches(const InterfaceRecord* r, const char* full);
  };
  RecordIndex<InterfaceRecord, const char*, FullNameTraits> interface_by_full_name_;
  const InterfaceRecord* full_names_head_ = nullptr;
};

#endif  // TARVO_NOTATION_JYN_H_
