// The contract of each class: what its documents hold, for the schema
// writer and the C# writer of the compilable profile.
#include "generators/xml_contract.h"

#include <cstring>
#include <string>
#include <string_view>

#include "exec_ut/exec_ut.h"
#include "generators/gen_steps.h"
#include "generators/gen_util.h"
#include "notation/member_kinds.h"

namespace tarvo_gen {

namespace {

// Fixed part of every package namespace: the package name as written
// follows it.  A reserved domain, so that no reader mistakes the
// namespace name for a place to fetch the schema from.
constexpr char kNamespaceBase[] = "http://tarvo.example/";

// Linear search through the names already taken. add_members uses it so that the first member of a
// name wins and later ones of that name are skipped.
bool named(const std::vector<std::string_view>& names, std::string_view name) {
  for (std::string_view n : names) {
    if (n == name) return true;
  }
  return false;
}

}  // namespace

// Exact match against a fixed list. "int" and "System.Guid" are value types; "string",
// "System.Uri" and any unlisted name are not, and so count as references.
bool is_cs_value_type(std::string_view cs) {
  static constexpr std::string_view kValues[] = {
      "bool",  "byte",  "sbyte", "short",   "ushort", "int",
      "uint",  "long",  "ulong", "float",   "double", "decimal",
      "char",  "System.DateTime", "System.DateTimeOffset", "System.TimeSpan",
      "System.Guid"};
  for (std::string_view v : kValues) {
    if (v == cs) return true;
  }
  return false;
}

// Searches only the class's own and interface members, not `inherited`, and returns the first
// match. The pointer stays valid as long as `members` is not changed.
const XmlMember* XmlClass::find(const char* member_name) const {
  for (const XmlMember& m : members) {
    if (strcmp(m.name, member_name) == 0) return &m;
  }
  return nullptr;
}

XmlContracts::XmlContracts(JYN& model, Naming& naming) : m_(model), naming_(naming) {}

std::string XmlContracts::namespace_of(const char* pack) {
  return std::string(kNamespaceBase) + or_null(pack);
}

void XmlContracts::check() {
  // The null call only takes the snapshot of the model's XML package list, before any class is
  // looked up.
  xml_package(nullptr);
  for (ClassRecord* c = m_.class_list; c != nullptr; c = c->next()) {
    // Each class inside an XML package gets its contract built now, so any refusal raised by `of`
    // comes at this point.
    if (xml_package(c->pack()) != nullptr) of(c);
  }
}

// Results are cached by package pointer, not by text. A package gets the first listed XML package
// for which in_package holds, or null; the returned pointers come from `xml_packages_`, so callers
// may compare them with ==.
const char* XmlContracts::xml_package(const char* pack) {
  if (!packages_kept_) {
    packages_kept_ = true;
    xml_packages_ = m_.xml_packages;
  }
  if (pack == nullptr) return nullptr;
  // A miss is stored as null too, so a package outside every XML package is searched only once.
  auto [at, fresh] = xml_package_of_.try_emplace(pack, nullptr);
  if (fresh) {
    for (const char* xp : xml_packages_) {
      if (in_package(pack, xp)) {
        at->second = xp;
        break;
      }
    }
  }
  return at->second;
}

const XmlClass& XmlContracts::of(const ClassRecord* c) {
  auto [at, fresh] = classes_.try_emplace(c, nullptr);
  if (!fresh) return *at->second;
  // Kept before it is filled: a chain of super classes that comes back to
  // the class finds it (empty) and ends.
  at->second = std::make_unique<XmlClass>();
  XmlClass& x = *at->second;
  x.pack = xml_package(c->pack());
  if (x.pack != nullptr) x.ns = namespace_of(x.pack);
  x.name = or_null(c->name());
  // The name prefix alone decides: "AbstrShape" is abstract, "Shape" is not.
  x.abstract = exut.starts_with(x.name, "Abstr");
  // add_base runs before the members, because it sets `inherited`, which the writers emit first.
  add_base(x, c, 0);
  // One list of taken names is shared by the class's methods and every offered interface, so a
  // name is used once across all of them.
  std::vector<std::string_view> names;
  add_members(x, c, c->methods(), c->pack(), nullptr, names);
  // The interfaces on the current extension path, which stops a cycle of interfaces.
  std::vector<const InterfaceRecord*> open;
  for (InterfaceRecord* o = c->offers(); o != nullptr; o = o->next()) {
    const TypePlace p = naming_.place(o->name(), c->pack());
    // Offers that resolve to no interface add nothing.
    if (p.face != nullptr) add_interface(x, c, p.face, names, open);
  }
  if (x.pack != nullptr) {
    // The derived-class map is built once, on the first class of an XML package.
    find_derived();
    auto d = derived_.find(c);
    if (d != derived_.end()) x.derived = d->second;
  }
  return x;
}

void XmlContracts::add_base(XmlClass& x, const ClassRecord* c, int depth) {
  // A class that extends nothing keeps an empty base, no note and no inherited elements.
  if (c->extends() == nullptr || depth > 64) return;
  const TypePlace p = naming_.place(c->extends(), c->pack(), c->super());
  if (p.kind != TypePlace::kClass) {
    if (x.pack != nullptr) {
      x.base_note = "\n<!-- extends " + xml_comment(c->extends()) +
                    ", which this schema does not hold: its members are not declared -->";
    }
    return;
  }
  // A class outside every XML package records nothing about its base.
  if (x.pack == nullptr) return;  // no schema declares the class
  const char* base_pack = xml_package(p.pack);
  // Pointer equality is enough here, since both values come from xml_package.
  if (base_pack == x.pack) {
    x.base = "ns:" + xml_attr(p.cls->name());
    return;
  }
  if (base_pack != nullptr) {
    design_place::checking_scope here(Steps::places(m_), c->entry_at);
    exut.append_msg(
        "User: %s extends %s of the XML package '%s', whose schema is another: "
        "a class of an XML package may extend a class of its own package or of "
        "a package without a schema",
        c->name(), c->extends(), base_pack);
    TARVO_RAISE(kUnit);
  }
  // A super class of a package without a schema: the serializer writes
  // its members first, in the derived class's namespace.
  const XmlClass& b = of(p.cls);
  const std::string full = std::string(or_null(p.pack)) + ".C_" + or_null(p.cls->name());
  x.base_note = "\n<!-- the elements of " + xml_comment(full.c_str()) +
                ", of a package without a schema: -->";
  x.inherited = b.inherited;
  x.inherited.insert(x.inherited.end(), b.members.begin(), b.members.end());
  // Each kept element is rebuilt against this schema's package, so that its class types become
  // "ns:" names here. member() clears from_interface, so the value is saved and restored. Elements
  // already kept out of the XML are left as they are.
  for (XmlMember& m : x.inherited) {
    if (!m.in_xml) continue;
    // Its own types as this schema knows them.
    const char* from = m.from_interface;
    m = member(m.member, p.cls->pack(), x.pack);
    m.from_interface = from;
  }
}

void XmlContracts::add_interface(XmlClass& x, const ClassRecord* c, const InterfaceRecord* i,
                                 std::vector<std::string_view>& names,
                                 std::vector<const InterfaceRecord*>& open) {
  // Only an interface on the current path is skipped; one reached again by another branch is
  // walked again, and `names` drops its duplicate members.
  for (const InterfaceRecord* o : open) {
    if (o == i) return;
  }
  add_members(x, c, i->methods(), i->pack(), or_null(i->name()), names);
  open.push_back(i);
  for (const std::string& extended : naming_.extended(i)) {
    // A full name is split at its last dot, e.g. "a.b.IShape" becomes package "a.b" and name
    // "IShape".
    const size_t dot = extended.rfind('.');
    InterfaceRecord* next = Steps::find_interface_in(
        m_, extended.substr(0, dot).c_str(), extended.c_str() + dot + 1);
    if (next != nullptr) add_interface(x, c, next, names, open);
  }
  // Popped on return, so the guard covers only the path from the class down to this interface.
  open.pop_back();
}

void XmlContracts::add_members(XmlClass& x, const ClassRecord* c, const MemberRecord* list,
                               const char* here, const char* from_interface,
                               std::vector<std::string_view>& names) {
  for (const MemberRecord* me = list; me != nullptr; me = me->next()) {
    if (me->name() == nullptr || named(names, me->name())) continue;
    // The name is recorded before the filters below. A method therefore takes its name, and a
    // later property of that name becomes no element.
    names.push_back(me->name());
    // A member an ancestor declares is an element of the ancestor's.
    if (naming_.inherited(c, me->name()).me != nullptr) continue;
    if (member_body(me->Art) != MemberBody::kProperty) continue;
    if (naming_.returns(me) == nullptr) continue;
    XmlMember m = member(me, here, x.pack);
    m.from_interface = from_interface;
    x.members.push_back(std::move(m));
  }
}

// Worked shapes: int gives kValue {1,1}; string or a class gives kReference {0,1}; int[0..1] gives
// kNullable {0,1}, nillable; int[1..] gives kArray with the bracket's bounds.
XmlMember XmlContracts::member(const MemberRecord* me, const char* here,
                               const char* schema_pack) {
  XmlMember m;
  m.member = me;
  m.name = me->name();
  const TypePlace p = naming_.place(me->returns(), here);
  if (p.kind == TypePlace::kInterface) {
    // Interface-typed members are kept, but with in_xml false and no type; the writers skip them.
    m.in_xml = false;
    return m;
  }
  const bool value = p.kind == TypePlace::kBuiltIn && is_cs_value_type(p.cs);
  if (p.array && is_optional_single(p.occurs)) {
    m.shape = value ? XmlShape::kNullable : XmlShape::kReference;
  } else if (p.array) {
    m.shape = XmlShape::kArray;
  } else {
    m.shape = value ? XmlShape::kValue : XmlShape::kReference;
  }
  switch (m.shape) {
    case XmlShape::kValue: m.occurs = {1, 1}; break;
    case XmlShape::kReference: m.occurs = {0, 1}; break;
    case XmlShape::kNullable:
      m.occurs = {0, 1};
      m.nillable = true;
      break;
    case XmlShape::kArray: m.occurs = p.occurs; break;
  }
  if (p.kind == TypePlace::kBuiltIn) {
    const std::string_view cs = p.cs;
    if (cs == "System.TimeSpan") {
      m.value = XmlValue::kDuration;
      m.type = "xs:duration";
    } else if (cs == "System.DateTimeOffset") {
      m.value = XmlValue::kDateTimeOffset;
      m.type = "xs:dateTime";
    } else if (cs == "System.Uri") {
      m.value = XmlValue::kUri;
      m.type = "xs:anyURI";
    } else if (cs == "char") {
      m.type = "xs:unsignedShort";
    } else if (cs == "byte" && m.shape == XmlShape::kArray) {
      // The serializer writes an array of bytes as one base64 text.
      m.type = "xs:base64Binary";
      // One base64 text: byte[1..] gives {1,1}, and byte[0..] gives {0,1}.
      m.occurs = {p.occurs.min > 0 ? 1 : 0, 1};
    } else {
      m.type = std::string("xs:") + p.xs;
    }
    if (m.value != XmlValue::kPlain) {
      m.value_cs = p.cs;
      // The string stand-in is missing where the value is none.
      m.nillable = false;
    }
    return m;
  }
  // A class in the schema's package or one of its sub-packages is referred to by name; any other
  // type falls to xs:anyType with a note.
  if (p.kind == TypePlace::kClass && schema_pack != nullptr && in_package(p.pack, schema_pack)) {
    m.type = "ns:" + xml_attr(p.cls->name());
    return m;
  }
  m.type = "xs:anyType";
  m.note = " <!-- " + xml_comment(me->returns()) + ": a type this schema does not hold -->";
  return m;
}

void XmlContracts::find_derived() {
  // Runs once. It maps each base to the classes of the same XML package that extend it, in
  // class-list order.
  if (derived_found_) return;
  derived_found_ = true;
  for (ClassRecord* c = m_.class_list; c != nullptr; c = c->next()) {
    if (c->extends() == nullptr) continue;
    const char* pack = xml_package(c->pack());
    if (pack == nullptr) continue;
    const TypePlace p = naming_.place(c->extends(), c->pack(), c->super());
    if (p.kind == TypePlace::kClass && xml_package(p.pack) == pack) {
      derived_[p.cls].push_back(c);
    }
  }
}

}  // namespace tarvo_gen
