// XML Schema files: one per package marked "pack,XML", each class of the
// package and of its sub-packages a complexType.
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "exec_ut/exec_ut.h"
#include "generators/gen_steps.h"
#include "generators/gen_util.h"
#include "generators/printer.h"
#include "notation/JYN.h"
#include "notation/member_kinds.h"
#include "generators/writer.h"
#include "safe_uts/safe_uts.h"

using tarvo_gen::Writer;
using tarvo_gen::is_white;
using tarvo_gen::kUnit;
using tarvo_gen::Template;
using tarvo_gen::xml_attr;

namespace {

// Fixed part of every package namespace: the package name as written
// follows it.  A reserved domain, so that no reader mistakes the
// namespace name for a place to fetch the schema from.
constexpr char kNamespaceBase[] = "http://tarvo.example/";


// The base of a class behind its package part, where every '.' must open a
// ".C_" step; refused (dump "ac.extends") otherwise.
const char* schema_base_step(const char* extends) {
  const char* rest = extends;
  while (strchr(rest, '.') != nullptr) {
    const char* step = strstr(rest, ".C_");
    if (step == nullptr) {
      exut.dump_text("ac.extends", extends);
      TARVO_RAISE(kUnit);
    }
    rest = step + 1;
  }
  return rest;
}

[[noreturn]] void refuse_type_twice(const char* name) {
  exut.append_msg(
      "System: es muss noch doch jedes pack einen eigenen Namespace "
      "bekommen: class %s mehrfach definiert",
      name);
  TARVO_RAISE(kUnit);
}


constexpr char kVisitCaption[] = "ac->name+1-1";
constexpr char kClassVisitTrace[] = "JYN.class_to_XMLSchema";

// The classes' names and packages as the walk shows and tests them, made
// on the first XML package (and again should the list have grown since).
const tarvo_gen::ClassVisits& class_visits(JYN& m, ClassRecord* list) {
  static_assert(exec_ut::kDumpedText <= UINT8_MAX, "a dumped length fits a byte");
  tarvo_gen::ClassVisits& v = tarvo_gen::Steps::state(m).class_visits;
  if (v.built && v.head == list) return v;
  v = tarvo_gen::ClassVisits();
  v.built = true;
  v.head = list;
  std::unordered_map<std::string_view, uint32_t> numbers;
  const char* last_pack = nullptr;
  uint32_t last_number = 0;
  for (ClassRecord* c = list; c != nullptr; c = c->next()) {
    const char* name = c->name() != nullptr ? c->name() : "( null )";
    const size_t n = strnlen(name, exec_ut::kDumpedText);
    uint32_t number = 0;
    if (c->pack() == last_pack) {
      number = last_number;
    } else if (c->pack() != nullptr) {
      auto [at, fresh] = numbers.try_emplace(c->pack(), static_cast<uint32_t>(v.packs.size()));
      if (fresh) v.packs.push_back(c->pack());
      number = at->second;
    }
    last_pack = c->pack();
    last_number = number;
    v.names.append(name, n);
    v.name_lengths.push_back(static_cast<uint8_t>(n));
    v.pack_of.push_back(number);
  }
  return v;
}

}  // namespace

void Writer::pack_to_XMLSchema(const char* pack) {
  exut.trace_entry("JYN.pack_to_XMLSchema");
  if (m_.suchefehler() != 0) TARVO_RAISE(kUnit);
  std::string path = tarvo_gen::schema_file(m_.codeRoot, pack);
  FILE* f = safe_ut.ok_create_path(path.data());
  std::string ns = xml_attr((std::string(kNamespaceBase) + pack).c_str());
  static const Template kHeader(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<xs:schema\n"
      " xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"\n"
      " xmlns:ns=\"$namespace$\"\n"
      " elementFormDefault=\"qualified\" attributeFormDefault=\"unqualified\"\n"
      " targetNamespace=\"$namespace$\"\n"
      ">");
  static const Template kEnd("\n</xs:schema>\n");
  print(f, kHeader, {{"namespace", ns}});
  // Every class is visited and named in the trace; only those of the
  // package and its sub-packages are written.  The walk reads the names
  // and package numbers gathered once, so that a visit of a class outside
  // the package touches neither its record nor its texts.
  const tarvo_gen::ClassVisits& visits = class_visits(m_, m_.class_list);
  std::vector<char> inside(visits.packs.size(), 0);
  for (size_t k = 1; k < visits.packs.size(); ++k) inside[k] = tarvo_gen::in_package(visits.packs[k], pack);
  const char* name = visits.names.data();
  ClassRecord* c = m_.class_list;
  for (size_t i = 0; i < visits.pack_of.size(); ++i) {
    const size_t n = visits.name_lengths[i];
    exut.dump_text(kVisitCaption, sizeof kVisitCaption - 1, name, n);
    name += n;
    if (inside[visits.pack_of[i]]) {
      class_to_XMLSchema(f, pack, c);
    } else {
      exut.trace_entry(kClassVisitTrace);
    }
    c = c->next();
  }
  print(f, kEnd, {});
  out_.close_file(f, __FILE__, __LINE__);
  con_printf("\ncreated: %s", path.c_str());

  // The pretty-printer reformats the file by its path, so only while the path still names
  // the file written; its absence or failure is the command runner's matter.
  std::string command = "pretty " + safe_uts::ok_quote(("X:" + path).c_str());
  if (safe_ut.ok_path_names_held(path.c_str())) safe_ut.ok_system(command.c_str());
  TARVO_CHECKPOINT();
}

void Writer::class_to_XMLSchema(FILE* f, const char* pack, ClassRecord* c) {
  exut.trace_entry(kClassVisitTrace);
  if (!tarvo_gen::in_package(c->pack(), pack)) return;
  schema_pack_ = pack;
  // What is refused below is refused for the class's entry.
  design_place::checking_scope here(Steps::places(m_), c->entry_at);
  if (contracts_ != nullptr) {
    contract_to_XMLSchema(f, contracts_->of(c));
  } else {
    class_members_to_XMLSchema(f, pack, c);
  }

  // The check follows the write, so a failing file ends with the second
  // complexType of the name.
  if (m_.schema_types.contains(c->name()) != 0) {
    m_.design_place_.explain(design_notes::kClassTwice, c->name());
    refuse_type_twice(c->name());
  }
  m_.schema_types.StrIns('i', c->name());
}

void Writer::contract_to_XMLSchema(FILE* f, const tarvo_gen::XmlClass& x) {
  static const Template kElement("\n<xs:element name=\"$name$\" type=\"ns:$name$\"/>");
  static const Template kTypeHead("\n<xs:complexType name=\"$name$\"$abstract$>");
  static const Template kExtension(
      "\n<xs:complexContent>"
      "\n<xs:extension base=\"$base$\">");
  static const Template kExtensionEnd(
      "\n</xs:extension>"
      "\n</xs:complexContent>");
  static const Template kTypeEnd("\n</xs:complexType>");
  static const Template kNote("$note$");
  static const Template kSequence("\n<xs:sequence>");
  static const Template kSequenceEnd("\n</xs:sequence>");
  static const Template kFrom("\n<!-- from interface $name$: -->");
  static const Template kMember(
      "\n<xs:element name=\"$name$\" type=\"$type$\"$occurs$$nillable$/>$note$");
  static const Template kOccurs(" minOccurs=\"$min$\" maxOccurs=\"$max$\"");
  static const Template kMinOccurs(" minOccurs=\"$min$\"");
  const std::string name = xml_attr(x.name);
  Composed& block = out_.scratch(Output::kSchemaBlock);
  kElement.append_to(block, {{"name", name}});
  kTypeHead.append_to(block, {{"name", name}, {"abstract", x.abstract ? " abstract=\"true\"" : ""}});
  if (!x.base.empty()) {
    kExtension.append_to(block, {{"base", x.base}});
  } else if (x.inherited.empty()) {
    kNote.append_to(block, {{"note", x.base_note}});
  }
  bool any = false;
  for (const auto* list : {&x.inherited, &x.members}) {
    for (const tarvo_gen::XmlMember& m : *list) any = any || m.in_xml;
  }
  if (any) {
    kSequence.append_to(block, {});
    if (!x.inherited.empty()) kNote.append_to(block, {{"note", x.base_note}});
    const char* from = nullptr;
    for (const auto* list : {&x.inherited, &x.members}) {
      for (const tarvo_gen::XmlMember& m : *list) {
        if (!m.in_xml) continue;
        if (list == &x.members && m.from_interface != nullptr && m.from_interface != from) {
          kFrom.append_to(block, {{"name", tarvo_gen::xml_comment(m.from_interface)}});
        }
        if (list == &x.members) from = m.from_interface;
        Composed occurs(out_.profile());
        if (m.occurs.max == 1 && m.occurs.min != 1) {
          kMinOccurs.append_to(occurs, {{"min", m.occurs.min}});
        } else if (m.occurs.min != 1 || m.occurs.max != 1) {
          kOccurs.append_to(occurs, {{"min", m.occurs.min},
                                     {"max", m.occurs.max < 0 ? "unbounded"
                                                              : std::to_string(m.occurs.max)}});
        }
        kMember.append_to(block, {{"name", xml_attr(m.name)},
                                  {"type", m.type},
                                  {"occurs", occurs},
                                  {"nillable", m.nillable ? " nillable=\"true\"" : ""},
                                  {"note", m.note}});
      }
    }
    kSequenceEnd.append_to(block, {});
  }
  if (!x.base.empty()) kExtensionEnd.append_to(block, {});
  kTypeEnd.append_to(block, {});
  write_block(f, block);
}

void Writer::class_members_to_XMLSchema(FILE* f, const char* pack, ClassRecord* c) {
  static const Template kTypeHead("\n<xs:complexType name=\"$name$\">");
  static const Template kRestriction("\n<xs:restriction base=\"ns:$base$\">");
  static const Template kNote("$note$");
  static const Template kSequence("\n<xs:sequence>");
  static const Template kSequenceEnd("\n</xs:sequence>");
  static const Template kRestrictionEnd("\n</xs:restriction>");
  static const Template kTypeEnd("\n</xs:complexType\n>");
  print(f, kTypeHead, {{"name", xml_attr(c->name())}});
  std::string base;  // what the type derives from; empty for none
  if (c->extends() != nullptr) {
    std::string note;
    base = naming_->schema_base(c, schema_base_step(c->extends()), pack, note);
    if (!base.empty()) {
      print(f, kRestriction, {{"base", xml_attr(base.c_str())}});
    } else {
      print(f, kNote, {{"note", note}});
    }
  }
  if (c->methods() != nullptr || c->offers() != nullptr) {
    print(f, kSequence, {});
    for (MemberRecord* me = c->methods(); me != nullptr; me = me->next()) {
      record_pack_ = c->pack();
      meth_to_XMLSchema(f, me);
    }
    for (InterfaceRecord* o = c->offers(); o != nullptr; o = o->next()) {
      face_to_XMLSchema(f, pack, o);
    }
    print(f, kSequenceEnd, {});
  }
  if (!base.empty()) print(f, kRestrictionEnd, {});
  print(f, kTypeEnd, {});
}

void Writer::face_to_XMLSchema(FILE* f, const char* pack, InterfaceRecord* face) {
  exut.trace_entry("JYN.face_to_XMLSchema");
  static const Template kComment("\n<!-- aus Interface $name$: -->");
  if (face->pack() == nullptr) m_.complete(face);
  exut.dump_text("af.pack+0", face->pack());
  exut.dump_text("af.name", face->name());
  if (face->pack() == nullptr) {
    m_.refuse_offer(face);
    TARVO_RAISE(kUnit);
  }
  if (!tarvo_gen::in_package(face->pack(), pack)) return;
  print(f, kComment, {{"name", tarvo_gen::xml_comment(face->name())}});
  for (MemberRecord* me = face->methods(); me != nullptr; me = me->next()) {
    record_pack_ = face->pack();
    meth_to_XMLSchema(f, me);
  }
}

void Writer::meth_to_XMLSchema(FILE* f, MemberRecord* me) {
  exut.trace_entry("JYN.meth_to_XMLSchema");
  static const Template kElement(
      "\n<xs:element name=\"$name$\" type=\"$type$\"/>$!occurs$$!note$");
  static const Template kOccurs(" minOccurs=\"$min$\" maxOccurs=\"$max$\"");
  const MemberKind* kind = member_kind(me->Art);
  if (me->returns() == nullptr || me->param_count != 0) return;
  if (kind != nullptr && !kind->element) return;
  tarvo_gen::Occurs occurs;
  std::string note;
  std::string type = naming_->element_type(me->returns(), record_pack_, or_null(schema_pack_),
                                           occurs, note);
  Composed& occurs_text = out_.scratch(Output::kOccurs);
  if (occurs.min != 1 || occurs.max != 1) {
    kOccurs.append_to(occurs_text, {{"min", occurs.min},
                                    {"max", occurs.max < 0 ? "unbounded" : std::to_string(occurs.max)}});
  }
  print(f, kElement, {{"name", xml_attr(me->name())},
                      {"type", xml_attr(type.c_str())},
                      {"occurs", occurs_text},
                      {"note", note}});
}

// Dumps the offered interface and explains that it lacks its package.
void JYN::refuse_offer(const InterfaceRecord* face) {
  exut.dump_text("af.name", face->name());
  design_place_.explain(design_notes::kSchemaOffer, face->name(), face->name());
}

namespace tarvo_gen {

namespace {

// The package and name that `complete` would give `face`, without
// completing it: the C# step, which runs first, reads the offered name as
// written.
InterfaceRecord completed(JYN& m, const InterfaceRecord* face) {
  if (face->name() == nullptr) TARVO_RAISE(kUnit);
  InterfaceRecord done;
  done.set_name(face->name());
  done.set_pack(face->pack());
  if (done.pack() != nullptr) return done;
  // The check runs for every offer of every class of each XML package, so
  // the interface is found as `complete` finds it, through the model's
  // index of full names: a walk of the interface list for each would cost
  // the classes times the interfaces.
  if (const InterfaceRecord* i = m.completion_of(done.name())) {
    done.set_name(i->name());
    done.set_pack(i->pack());
  }
  return done;
}

}  // namespace

void Steps::check_schemas(JYN& m) {
  // The packages and classes in the order the XML step writes them, the
  // complex types named so far kept as the schema register keeps them.
  // Each class of each schema is an item of the list of refusals.
  std::unordered_map<std::string_view, std::pair<const ClassRecord*, const char*>> named;
  uint64_t from_last = 0;
  for (auto p = m.xml_packages.rbegin(); p != m.xml_packages.rend(); ++p, ++from_last) {
    if (state(m).refused_schemas.count(or_null(*p)) != 0) continue;
    uint64_t step = 0;
    for (ClassRecord* c = m.class_list; c != nullptr; c = c->next()) {
      ++step;
      if (!in_package(c->pack(), *p)) continue;
      check_item(walk_order::schema(from_last), step, [&] {
        design_place::checking_scope here(places(m), c->entry_at);
        if (c->extends() != nullptr) schema_base_step(c->extends());
        for (InterfaceRecord* o = c->offers(); o != nullptr; o = o->next()) {
          const InterfaceRecord done = completed(m, o);
          if (done.pack() != nullptr) continue;
          exut.dump_text("af.pack+0", done.pack());
          exut.dump_text("af.name", done.name());
          m.refuse_offer(&done);
          TARVO_RAISE(kUnit);
        }
        // A second complex type of the name: the error line stands at the
        // later of the two entries.
        const auto met = named.try_emplace(c->name(), c, *p);
        if (!met.second) refuse_schema_twice(places(m), met.first->second.first, met.first->second.second, c, *p);
      });
    }
  }
}

// The line names the later entry of the two and the place and package of
// the other; one class met twice names its two schemas.
void Steps::refuse_schema_twice(design_place& places, const ClassRecord* first,
                                const char* first_schema, const ClassRecord* second,
                                const char* second_schema) {
  const char* name = second->name();
  if (first == second) {
    places.explain(design_notes::kClassInTwoSchemas, name, or_null(second->pack()), first_schema, second_schema);
    refuse_type_twice(name);
  }
  if (first->entry_at > second->entry_at) {
    std::swap(first, second);
    std::swap(first_schema, second_schema);
  }
  long line = 0;
  long column = 0;
  places.line_column(first->entry_at, line, column);
  places.checking_at(second->entry_at);
  const char* pack = or_null(second->pack());
  if (std::strcmp(pack, or_null(first->pack())) == 0) {
    places.explain(design_notes::kSchemaClassTwice, name, pack, line, column, first_schema);
    refuse_type_twice(name);
  }
  places.explain(design_notes::kClassTwice, name, pack, name, or_null(first->pack()), line, column, first_schema);
  refuse_type_twice(name);
}

}  // namespace tarvo_gen
