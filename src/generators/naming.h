// naming: the values that the writers fill their templates with, as an
// output profile spells them.
//
// Purpose.  The two output profiles (generators/printer.h) differ in their
// templates and in what goes into them: the notation writes types and
// bases as the design spells them and parameter lists of its own shapes;
// the compilable profile maps every type to the name C# or XML Schema
// knows it by, qualifies it where another package holds it, and writes
// parameter lists with `out` and `ref`.  `Naming` is the notation's way;
// `make_naming` gives the chosen profile's, once per writer.  It also
// decides the few things a compiler needs that the notation does without:
// the members of the interfaces an offered one extends, one member of a
// name per class, and a constructor without parameters beside others.
//
// Ownership and lifetime.  A naming refers to the model, which outlives
// it; the texts it returns are its own until its next call, or the
// caller's (std::string).
//
// Errors.  A refusal raises through exut.throw_error with the unit
// "generators".
#ifndef TARVO_GENERATORS_NAMING_H_
#define TARVO_GENERATORS_NAMING_H_

#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "generators/printer.h"
#include "generators/record_links.h"
#include "platform/chars.h"
#include "notation/JYN.h"

struct ParameterList;

namespace tarvo_gen {

class Resolver;

// How many times an element of a schema may stand.
struct Occurs {
  int min = 1;
  int max = 1;  // -1: unbounded
};

// Where a design type leads, and how many times it stands.
struct TypePlace {
  enum Kind { kBuiltIn, kClass, kInterface, kExternal, kUnknown };
  Kind kind = kUnknown;
  const char* cs = nullptr;        // a built-in's C# name
  const char* xs = nullptr;        // a built-in's XML Schema name ("" for void)
  ClassRecord* cls = nullptr;      // a class of the design
  InterfaceRecord* face = nullptr; // an interface of the design
  const char* pack = nullptr;      // the package of either
  bool array = false;              // a bracket behind the name
  Occurs occurs;                   // the bracket's bounds
};

class Naming {
 public:
  explicit Naming(JYN& model);
  virtual ~Naming();
  Naming(const Naming&) = delete;
  Naming& operator=(const Naming&) = delete;

  // ------------------------------------------------------------ C#
  // The texts named `here` below are the model's, which never change, or
  // the writer's package text `pack`, which changes in place: the writer
  // says so each time.
  virtual void package_changed(const char* /*pack*/) {}
  // The type of a member or field of a class (`here` is the package
  // being written), and of a member of an interface.  The text is the
  // caller's `type` or this naming's own until the next call.
  virtual const char* csharp(const char* type, const char* here);
  virtual const char* interface_type(const char* type, const char* /*here*/) { return type; }
  // The type of a property of a class, which the notation does not write.
  virtual const char* property_type(const char* type, const char* /*here*/) { return type; }
  // A name of the design where C# takes it as a name of a class, an
  // interface, a member or a parameter: the compilable profile writes a C#
  // keyword with its '@' ("@event", which C# and its XML serializer name
  // "event"); the notation writes the name as it is.
  virtual const char* identifier(const char* name) { return name; }
  // A package where C# takes it as a namespace: each part an identifier.
  virtual std::string namespace_name(const char* pack) { return chars::or_null(pack); }
  // The type of a member as far as its body goes: null for none.
  virtual const char* returns(const MemberRecord* me) { return me->returns(); }
  // An initial value as the field's type takes it.
  virtual std::string initial_value(const char* value, const char* /*type*/) { return value; }
  // The base of a class or interface as its head names it: `extends` as
  // written in the package `pack`, or an offered interface.
  virtual std::string base(const char* extends, const char* pack);
  // The base of the class `c` as its head names it; the super class the
  // linking found may spare a lookup.
  virtual std::string class_base(const ClassRecord* c) { return base(c->extends(), c->pack()); }
  virtual std::string offered(const char* name, const char* pack);
  // The parameter list of `me` into `text`, its names into `list`; the
  // lines that give every out parameter a value into `outs`.
  virtual void parameters(const MemberRecord* me, const char* here,
                          std::string& text, ParameterList& list,
                          std::string& outs);
  // What C# needs beyond the notation's text (see the header comment):
  // the interfaces ("pack.Name") whose members a class that offers `i`
  // writes besides those of `i`; whether a class writes one member of a
  // name (one constructor of a signature) only.
  virtual std::vector<std::string> extended(const InterfaceRecord*) { return {}; }
  virtual bool one_member_per_name() const { return false; }
  // The member that an ancestor of the class `c` declares by the name
  // `name` (its own, or one of an interface it offers), which the class
  // inherits instead of declaring it again; `me` null when none does, and
  // always where the naming writes the members as the design lists them.
  virtual AncestorMembers::Found inherited(const ClassRecord* /*c*/, std::string_view /*name*/) {
    return {};
  }
  // What makes a member one of a kind in its class: its name, and for a
  // constructor its parameter types.  The text is the model's or is made
  // in `storage`.
  virtual std::string_view member_key(const MemberRecord* me, const char* /*here*/,
                                      std::string& /*storage*/) {
    return chars::or_null(me->name());
  }
  // Whether a constructor of the class `c` assigns its parameter `index`
  // of `me` to the backing field of the parameter's name.  The notation
  // assigns every parameter.
  virtual bool assigns(const ClassRecord* /*c*/, const MemberRecord* /*me*/,
                       size_t /*index*/) {
    return true;
  }

  // ------------------------------------------------------------ XML Schema
  // The base type of a class's complex type (the class's `extends`, with
  // `rest` the part behind its package); empty when the schema cannot
  // derive from it, `note` then says why.
  virtual std::string schema_base(const ClassRecord* c, const char* rest,
                                  const char* schema_pack, std::string& note);
  // The element type of a member typed `type`, its occurrences and a note
  // for a type the schema cannot know.  The three texts are the model's,
  // which live as long as it: a naming may keep answers by their addresses.
  virtual std::string element_type(const char* type, const char* here,
                                   const char* schema_pack, Occurs& occurs,
                                   std::string& note);
  // Whether element_type and schema_base look records up: the C# walk's
  // lookup tables are then kept for the schemas, not made twice.
  virtual bool looks_up_in_schemas() const { return false; }

  // Where the type text `type` of a record of the package `here` leads;
  // `super` as for class_base.
  TypePlace place(const char* type, const char* here, const ClassRecord* super = nullptr);

  // ------------------------------------------------------------ checks
  // Refuses (compilable) or warns of (notation, once a name) every type the
  // design names that is neither built in, nor in the design, nor in its
  // list of classes not specified here: member and parameter types, super
  // classes, offered and extended interfaces.  Runs before anything is
  // removed; the walks must not have begun (it walks the type index).
  // Then checks the members (check_members).
  void check_types();
  // Refuses (compilable) what C# cannot hold among the members a class
  // writes: a member named like its class, and two members of one name
  // that are not one member (its own, its interfaces', those its
  // ancestors write for theirs).  The notation writes them as they are.
  virtual void check_members() {}
  // What makes two members of one name one member to C#: kind, type and
  // parameter types; and how an error line names a member ("a property of
  // type int", "a method bool(int, out string)").
  virtual std::string signature(const MemberRecord* me, const char* here);
  virtual std::string describe(const MemberRecord* me, const char* here);

 protected:
  // A type of the design that check_types cannot place, at `at`: the
  // entry of the type that names it (the notation's warnings), or, for a
  // refusing naming, the member's or parameter's type itself; `head` when
  // a super class or an interface names it (`at` is then the entry).
  virtual void unknown_type(const std::string& name, long at, bool head);
  // Whether unknown_type refuses: it is then told only of the one that
  // stands first in the design, at the place of the type itself.
  virtual bool refuses_unknown_types() const { return false; }
  Resolver& resolver();

  JYN& m_;

 private:
  std::unique_ptr<Resolver> resolver_;
  std::unordered_set<std::string> warned_;
};

// The refusals of Naming::check_members, over the naming that spells the
// types (generators/member_checks.cc).
void check_member_clashes(JYN& model, Naming& naming);

// The naming of `profile` over `model`.
std::unique_ptr<Naming> make_naming(Profile profile, JYN& model);

}  // namespace tarvo_gen

#endif  // TARVO_GENERATORS_NAMING_H_
