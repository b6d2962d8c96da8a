// The members a class writes, checked before anything is removed where C#
// takes them as they are (the compilable profile): no member named like
// its class, no two members of one name that are not one member, and no
// member that an ancestor already has in another form.
#include <algorithm>
#include <cstring>
#include <string_view>
#include <string>
#include <unordered_map>
#include <vector>

#include "exec_ut/exec_ut.h"
#include "generators/gen_steps.h"
#include "generators/gen_util.h"
#include "generators/naming.h"
#include "notation/JYN.h"
#include "notation/member_kinds.h"

namespace tarvo_gen {

namespace {

// A member as a class writes it, with the list that holds it (for its
// place) and where it comes from.
struct Written {
  const MemberRecord* me;
  const MemberRecord* list;               // the list that holds it
  long entry_at;                          // the entry of that list's type
  const char* pack;                       // that type's package
  const InterfaceRecord* face = nullptr;  // the interface, or null: a class's own
  const ClassRecord* ancestor = nullptr;  // the ancestor that writes it, or null
};

class MemberChecks {
 public:
  MemberChecks(JYN& m, Naming& naming) : m_(m), naming_(naming) {}

  void check_class(ClassRecord* c) {
    written_.clear();
    add_record(c->methods(), c->entry_at, c->pack(), nullptr, nullptr);
    for (InterfaceRecord* o = c->offers(); o != nullptr; o = o->next()) {
      add_offer(or_null(o->name()), c->pack());
    }
    check_written(c);
  }

  void check_interface(InterfaceRecord* i) {
    written_.clear();
    // The members of the interfaces it extends, first: it inherits them.
    std::vector<std::string> up = naming_.extended(i);
    if (!up.empty()) add_chain(up.front(), nullptr);
    const size_t inherited = written_.size();
    add_record(i->methods(), i->entry_at, i->pack(), nullptr, nullptr);
    by_name_.clear();
    for (size_t k = 0; k < written_.size(); ++k) {
      auto [first, fresh] = by_name_.emplace(written_[k].me->name(), k);
      if (fresh || k < inherited) continue;
      const Written& before = written_[first->second];
      if (signature(before) != signature(written_[k])) {
        refuse_two("interface", i->name(), before, written_[k]);
      }
    }
  }

 private:
  // The members of `list` in the file's order, constructors left out
  // (one of a signature is written, and C# takes every other).
  void add_record(const MemberRecord* list, long entry_at, const char* pack,
                  const InterfaceRecord* face, const ClassRecord* ancestor) {
    const size_t from = written_.size();
    for (const MemberRecord* me = list; me != nullptr; me = me->next()) {
      const char* name = me->name();
      if (name == nullptr || (name[0] == 'c' && std::strcmp(name, "constructor") == 0)) continue;
      written_.push_back({me, list, entry_at, pack, face, ancestor});
    }
    std::reverse(written_.begin() + static_cast<long>(from), written_.end());
  }
  // The members of an offered interface and of the interfaces it extends.
  void add_offer(const char* offered, const char* pack) {
    const OfferedName offer = offered_name(offered, pack);
    add_chain(offer.pack + "." + offer.name, nullptr);
  }
  // The members of the interface "pack.Name" and of those it extends.
  void add_chain(const std::string& full, const ClassRecord* ancestor) {
    size_t dot = full.rfind('.');
    InterfaceRecord* i = Steps::find_interface_in(m_, full.substr(0, dot).c_str(), full.c_str() + dot + 1);
    open_.clear();
    for (int depth = 0; i != nullptr && depth < 1000; ++depth) {
      for (const InterfaceRecord* seen : open_) {
        if (seen == i) return;
      }
      open_.push_back(i);
      add_record(i->methods(), i->entry_at, i->pack(), i, ancestor);
      const std::vector<std::string> up = naming_.extended(i);
      if (up.empty()) return;
      dot = up.front().rfind('.');
      i = Steps::find_interface_in(m_, up.front().substr(0, dot).c_str(),
                                   up.front().c_str() + dot + 1);
    }
  }
  // Refuses, among the members the class `c` writes: one named like the
  // class; one that differs from the member of its name an ancestor
  // declares (the class inherits that one); two of one name that differ.
  void check_written(const ClassRecord* c) {
    by_name_.clear();
    for (size_t k = 0; k < written_.size(); ++k) {
      const Written& w = written_[k];
      if (std::strcmp(w.me->name(), or_null(c->name())) == 0) refuse_class_name(c, w);
      const AncestorMembers::Found above = naming_.inherited(c, w.me->name());
      if (above.me != nullptr) {
        const Written before{above.me, above.list(), above.entry_at(), above.pack(), above.face,
                             above.ancestor};
        if (signature(before) != signature(w)) refuse_two("class", c->name(), before, w);
        continue;
      }
      auto [first, fresh] = by_name_.emplace(w.me->name(), k);
      if (fresh) continue;
      const Written& before = written_[first->second];
      if (signature(before) != signature(w)) refuse_two("class", c->name(), before, w);
    }
  }
  std::string signature(const Written& w) { return naming_.signature(w.me, w.pack); }

  long place_of(const Written& w) {
    const long at = m_.member_place(w.entry_at, w.list, w.me);
    return at != design_place::kNone ? at : w.entry_at;
  }
  void place_at(const Written& w) { m_.places().checking_at(place_of(w)); }
  // "a property of type int (line 5)", "a method int(string) of interface
  // shop.Named (line 12)", ... inherited from class Base".
  std::string describe(const Written& w) {
    std::string out = naming_.describe(w.me, w.pack);
    if (w.face != nullptr) {
      out.append(" of interface ").append(or_null(w.face->pack())).append(".").append(or_null(w.face->name()));
    }
    if (w.ancestor != nullptr) {
      out.append(w.face != nullptr ? ", which class " : " of class ")
          .append(or_null(w.ancestor->name()))
          .append(w.face != nullptr ? " writes" : "");
    }
    long line = 0;
    long column = 0;
    m_.places().line_column(place_of(w), line, column);
    return out + " (line " + std::to_string(line) + ")";
  }

  void refuse_class_name(const ClassRecord* c, const Written& w) {
    place_at(w);
    exut.append_msg("User: the member '%s' of class %s%s%s has its class's name, which C# "
                    "refuses for a member: rename the member or the class",
                    w.me->name(), or_null(c->name()), w.face != nullptr ? " from interface " : "",
                    w.face != nullptr ? or_null(w.face->name()) : "");
    TARVO_RAISE(kUnit);
  }
  void refuse_two(const char* kind, const char* owner, const Written& first, const Written& second) {
    const std::string was = describe(first);
    const std::string is = describe(second);
    place_at(second);
    exut.append_msg("User: %s %s has two members named '%s' that C# cannot hold as one: %s, "
                    "and here %s; rename one or make them the same",
                    kind, or_null(owner), second.me->name(), was.c_str(), is.c_str());
    TARVO_RAISE(kUnit);
  }

  JYN& m_;
  Naming& naming_;
  std::vector<Written> written_;
  std::unordered_map<std::string_view, size_t> by_name_;
  std::vector<const InterfaceRecord*> open_;
};

}  // namespace

void check_member_clashes(JYN& m, Naming& naming) {
  MemberChecks checks(m, naming);
  // In the file's order: the first refusal is the one that stands first.
  std::vector<ClassRecord*> classes;
  for (ClassRecord* c = m.class_list; c != nullptr; c = c->next()) classes.push_back(c);
  for (auto it = classes.rbegin(); it != classes.rend(); ++it) {
    if (std::strchr(or_null((*it)->name()), '.') == nullptr) checks.check_class(*it);
  }
  std::vector<InterfaceRecord*> faces;
  for (InterfaceRecord* i = m.interface_list; i != nullptr; i = i->next()) faces.push_back(i);
  for (auto it = faces.rbegin(); it != faces.rend(); ++it) checks.check_interface(*it);
}

}  // namespace tarvo_gen
