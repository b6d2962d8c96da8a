// record_links: what the class writer looks up for every class it writes,
// kept so that each lookup costs the same however large the design is.
//
// Purpose.  A class writes the interfaces that it and each of its ancestors
// offer.  `OfferingAncestors` answers, for a class, the nearest class at or
// above it in its chain of super classes that offers any: a chain is
// climbed once, not once for each class below it.  `InterfaceLines` answers
// the interface an offer names and the trace lines "\niii --- pack.name" of
// the interfaces the writer passes before it, all of them made once as one
// text.
//
// `AncestorMembers` answers, for a class and a member name, the member
// that an ancestor of the class already declares by that name: its own,
// or one of an interface it offers (or of the interfaces that one
// extends).  The class inherits that member and does not declare it again.
// Each class is numbered once by a walk of the inheritance tree, so that
// whether one class is an ancestor of another is two comparisons; only
// the classes that some class extends have their members indexed.
//
// Answers.  Both answer as a walk of the model's lists would: the first
// interface of the list (newest first) with the package and the name
// (records without either are never found), the classes of the `super`
// chain in order.  Each is made anew when its list has changed (its head is
// another) since it was made.
//
// Ownership and lifetime.  They point at the records and their texts, which
// live as long as the model.
#ifndef TARVO_GENERATORS_RECORD_LINKS_H_
#define TARVO_GENERATORS_RECORD_LINKS_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "notation/JYN.h"
#include "notation/record_index.h"

namespace tarvo_gen {

class OfferingAncestors {
 public:
  // The first of c, c->super(), c->super()->super(), ... whose offers list is not
  // empty; null when none is.  `list` is the model's class list.
  ClassRecord* nearest(const ClassRecord* list, ClassRecord* c);

 private:
  // Classes that offer nothing, each with its answer (null kept as
  // kNoAncestor): open addressing over a power-of-two table.
  static ClassRecord* const kNoAncestor;
  bool known(const ClassRecord* c, ClassRecord*& answer) const;
  void keep(const ClassRecord* c, ClassRecord* answer);
  size_t slot_of(const ClassRecord* c) const;
  // Four-byte references: a design of a million classes keeps most of them.
  std::vector<record_refs::Ref<const ClassRecord>> keys_;
  std::vector<record_refs::Ref<ClassRecord>> answers_;
  size_t count_ = 0;
  std::vector<ClassRecord*> climbed_;  // the classes of one climb
  const ClassRecord* head_ = nullptr;
};

class InterfaceLines {
 public:
  struct Found {
    InterfaceRecord* record;  // null when none
    // The lines of the interfaces before it in the list; of every
    // interface when there is none.
    std::string_view passed;
  };
  Found find(InterfaceRecord* list, const char* pack, const char* name);

 private:
  // An interface with the offset of its line in `lines_`.
  struct Place {
    InterfaceRecord* record;
    size_t at;
  };
  struct Key {
    const char* pack;
    const char* name;
  };
  struct PlaceTraits {
    static uint32_t hash(const Key& k) { return jyn_index::hash_pack_name(k.pack, k.name); }
    static bool matches(const Place* p, const Key& k) {
      return jyn_index::has_pack_name(p->record, k.pack, k.name);
    }
  };
  void build(InterfaceRecord* list);
  std::string lines_;
  std::vector<Place> places_;
  RecordIndex<Place, Key, PlaceTraits> index_;
  const InterfaceRecord* head_ = nullptr;
  bool built_ = false;
};

class AncestorMembers {
 public:
  // An ancestor's member: `face` is the interface that declares it, or
  // null for the ancestor's own.
  struct Found {
    const MemberRecord* me = nullptr;
    const ClassRecord* ancestor = nullptr;
    const InterfaceRecord* face = nullptr;

    // The list that holds it, the entry and the package of its type.
    const MemberRecord* list() const { return face != nullptr ? face->methods() : ancestor->methods(); }
    long entry_at() const { return face != nullptr ? face->entry_at : ancestor->entry_at; }
    const char* pack() const { return face != nullptr ? face->pack() : ancestor->pack(); }
  };
  // The interface an offer text of a class of package `pack` names, and
  // the one an interface extends; null for none.
  using Offered = std::function<const InterfaceRecord*(const char* offer, const char* pack)>;
  using Extended = std::function<const InterfaceRecord*(const InterfaceRecord*)>;

  // Numbers the classes of `list` and indexes the members of those that
  // another extends.  Constructors are left out: C# inherits none.
  void build(const ClassRecord* list, const Offered& offered, const Extended& extended);
  bool built() const { return built_; }
  // The member that the nearest ancestor of `c` declaring one of the name
  // `name` declares; `me` null when none does.
  Found find(const ClassRecord* c, std::string_view name) const;

 private:
  struct Span {
    uint32_t pre = 0;   // when the walk enters the class
    uint32_t post = 0;  // the last number given below it
  };
  struct Entry {
    Span span;
    Found found;
    // The nearest entry of the same name whose class holds this one's
    // below it; kNoEntry for none.
    uint32_t enclosing = 0;
  };
  static constexpr uint32_t kNoEntry = UINT32_MAX;
  void index(const ClassRecord* c, Span span, const Offered& offered, const Extended& extended);
  void add(std::string_view name, Span span, const Found& found);

  std::unordered_map<const ClassRecord*, Span> spans_;
  // Each name's declarations, by the walk's order (`pre`).
  std::unordered_map<std::string_view, std::vector<Entry>> by_name_;
  bool built_ = false;
};

}  // namespace tarvo_gen

#endif  // TARVO_GENERATORS_RECORD_LINKS_H_
