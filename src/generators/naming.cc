// The notation's naming and the compilable profile's: type names, bases,
// parameter lists and the check of the types a design names.
#include "generators/naming.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "exec_ut/exec_ut.h"
#include "generators/gen_steps.h"
#include "generators/gen_util.h"
#include "generators/writer.h"
#include "generators/xml_contract.h"
#include "notation/member_kinds.h"

namespace tarvo_gen {

namespace {

// A design's type name, what C# calls it and what XML Schema calls it
// (empty: nothing an element can hold).
struct BuiltIn {
  std::string_view design;
  const char* cs;
  const char* xs;
};

// The notation's own table, which the notation's C# maps by, and then the
// C# names and the System types that the compilable profile knows besides.
constexpr size_t kNotationTypes = 11;
constexpr BuiltIn kBuiltIns[] = {
    {"boolean", "bool", "boolean"},    {"uint8", "byte", "unsignedByte"},
    {"uint16", "ushort", "unsignedShort"}, {"uint32", "uint", "unsignedInt"},
    {"uint64", "ulong", "unsignedLong"}, {"int8", "sbyte", "byte"},
    {"int16", "short", "short"},       {"int32", "int", "int"},
    {"int64", "long", "long"},         {"float32", "float", "float"},
    {"float64", "double", "double"},
    {"bool", "bool", "boolean"},       {"byte", "byte", "unsignedByte"},
    {"sbyte", "sbyte", "byte"},        {"short", "short", "short"},
    {"ushort", "ushort", "unsignedShort"}, {"int", "int", "int"},
    {"uint", "uint", "unsignedInt"},   {"long", "long", "long"},
    {"ulong", "ulong", "unsignedLong"}, {"float", "float", "float"},
    {"double", "double", "double"},    {"decimal", "decimal", "decimal"},
    {"char", "char", "string"},        {"string", "string", "string"},
    {"object", "object", "anyType"},   {"void", "void", ""},
    {"Boolean", "bool", "boolean"},    {"Byte", "byte", "unsignedByte"},
    {"SByte", "sbyte", "byte"},        {"Int16", "short", "short"},
    {"UInt16", "ushort", "unsignedShort"}, {"Int32", "int", "int"},
    {"UInt32", "uint", "unsignedInt"}, {"Int64", "long", "long"},
    {"UInt64", "ulong", "unsignedLong"}, {"Single", "float", "float"},
    {"Double", "double", "double"},    {"Decimal", "decimal", "decimal"},
    {"Char", "char", "string"},        {"String", "string", "string"},
    {"Object", "object", "anyType"},   {"DateTime", "System.DateTime", "dateTime"},
    {"DateTimeOffset", "System.DateTimeOffset", "dateTime"},
    {"TimeSpan", "System.TimeSpan", "duration"},
    {"Guid", "System.Guid", "string"}, {"Uri", "System.Uri", "anyURI"},
};

// The whole table by name, made on first use: every type a design names
// is looked up in it.
const BuiltIn* built_in(std::string_view name) {
  static const std::unordered_map<std::string_view, const BuiltIn*> by_name = [] {
    std::unordered_map<std::string_view, const BuiltIn*> m;
    for (const BuiltIn& b : kBuiltIns) m.emplace(b.design, &b);
    return m;
  }();
  if (name.substr(0, 7) == "System.") name.remove_prefix(7);
  auto found = by_name.find(name);
  return found != by_name.end() ? found->second : nullptr;
}

// A design type cut into its name and its multiplicity ("[1..]", "[]",
// "[0..1]"): at most one bracket, its bounds read where written.
struct TypeText {
  std::string name;
  bool array = false;
  Occurs occurs;
};

TypeText cut(const char* type) {
  TypeText t;
  const char* p = or_null(type);
  while (is_white(*p)) ++p;
  const char* end = p;
  while (*end && *end != '[' && !is_white(*end)) ++end;
  t.name.assign(p, end - p);
  if (*end != '[') return t;
  t.array = true;
  t.occurs = {0, -1};
  const char* q = end + 1;
  if (*q >= '0' && *q <= '9') t.occurs.min = atoi(q);
  const char* dots = strstr(q, "..");
  const char* close = strchr(q, ']');
  if (dots != nullptr && (close == nullptr || dots < close) && dots[2] >= '0' &&
      dots[2] <= '9') {
    t.occurs.max = atoi(dots + 2);
  }
  return t;
}

// A parameter line "2, int32 left": its direction code, type and name.
struct Parameter {
  int code;
  std::string type;
  std::string name;
};

// Where the type of a parameter line begins in it.
size_t parameter_type_from(const char* text) {
  const char* type = text + strnlen(text, 2);
  while (is_white(*type)) ++type;
  return static_cast<size_t>(type - text);
}

Parameter cut_parameter_text(const char* text) {
  Parameter out;
  out.code = text[0] - '0';
  // Behind the direction code and its comma, with or without a blank.
  const char* type = text + parameter_type_from(text);
  const char* name = type;
  while (*name && !is_white(*name)) ++name;
  out.type.assign(type, name - type);
  while (is_white(*name)) ++name;
  out.name = name;
  while (!out.name.empty() && is_white(out.name.back())) out.name.pop_back();
  return out;
}

Parameter cut_parameter(const ParameterEntry* p) { return cut_parameter_text(p->text()); }

// Hashes texts by their bytes, for look-ups with a view of a text.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Without a "C_" or "I_" in front.
std::string_view unprefixed(std::string_view word) {
  if (word.size() > 2 && (word.substr(0, 2) == "C_" || word.substr(0, 2) == "I_")) {
    word.remove_prefix(2);
  }
  return word;
}

// C#'s reserved words, each behind the '@' that makes it a name.
constexpr const char* kKeywords[] = {
    "@abstract", "@as", "@base", "@bool", "@break", "@byte", "@case", "@catch",
    "@char", "@checked", "@class", "@const", "@continue", "@decimal", "@default",
    "@delegate", "@do", "@double", "@else", "@enum", "@event", "@explicit",
    "@extern", "@false", "@finally", "@fixed", "@float", "@for", "@foreach",
    "@goto", "@if", "@implicit", "@in", "@int", "@interface", "@internal", "@is",
    "@lock", "@long", "@namespace", "@new", "@null", "@object", "@operator",
    "@out", "@override", "@params", "@private", "@protected", "@public",
    "@readonly", "@ref", "@return", "@sbyte", "@sealed", "@short", "@sizeof",
    "@stackalloc", "@static", "@string", "@struct", "@switch", "@this", "@throw",
    "@true", "@try", "@typeof", "@uint", "@ulong", "@unchecked", "@unsafe",
    "@ushort", "@using", "@virtual", "@void", "@volatile", "@while",
};

// `name` with its '@' when it is a C# keyword, else null.
const char* as_keyword(std::string_view name) {
  // Every keyword is 2 to 10 lower-case letters.
  if (name.size() < 2 || name.size() > 10 || name[0] < 'a' || name[0] > 'w') return nullptr;
  static const std::unordered_map<std::string_view, const char*> by_word = [] {
    std::unordered_map<std::string_view, const char*> m;
    for (const char* k : kKeywords) m.emplace(std::string_view(k + 1), k);
    return m;
  }();
  auto found = by_word.find(name);
  return found != by_word.end() ? found->second : nullptr;
}

// The dotted name `name` with a '@' before each part that is a keyword,
// appended to `out`.
void append_identifiers(std::string& out, std::string_view name) {
  for (size_t at = 0;;) {
    const size_t dot = name.find('.', at);
    const std::string_view part = name.substr(at, dot == std::string_view::npos ? dot : dot - at);
    if (const char* k = as_keyword(part)) {
      out.append(k);
    } else {
      out.append(part);
    }
    if (dot == std::string_view::npos) return;
    out += '.';
    at = dot + 1;
  }
}

}  // namespace

// ================================================================ notation

// Where the notation's types of each first letter stand in the table, as
// [from, to); empty for a letter that starts none.  Most types a design
// names ("string", its own classes) start with a letter of no run.
struct LetterRun {
  uint8_t from = 0;
  uint8_t to = 0;
};
constexpr std::array<LetterRun, 26> kNotationRuns = [] {
  std::array<LetterRun, 26> runs{};
  for (size_t i = 0; i < kNotationTypes; ++i) {
    LetterRun& run = runs[kBuiltIns[i].design[0] - 'a'];
    if (run.to == 0) run.from = static_cast<uint8_t>(i);
    run.to = static_cast<uint8_t>(i + 1);
  }
  return runs;
}();
static_assert(
    [] {
      for (size_t letter = 0; letter < 26; ++letter) {
        for (size_t i = kNotationRuns[letter].from; i < kNotationRuns[letter].to; ++i) {
          if (kBuiltIns[i].design[0] != static_cast<char>('a' + letter)) return false;
        }
      }
      return true;
    }(),
    "the notation's types of one first letter stand together in the table");

const char* Naming::csharp(const char* type, const char*) {
  const unsigned letter = static_cast<unsigned char>(type[0]) - 'a';
  if (letter >= 26) return type;
  const LetterRun run = kNotationRuns[letter];
  for (size_t i = run.from; i < run.to; ++i) {
    // Names compare in full: the type ends where the table's name does.
    const std::string_view design = kBuiltIns[i].design;
    size_t k = 1;
    while (k < design.size() && type[k] == design[k]) ++k;
    if (k == design.size() && type[k] == 0) return kBuiltIns[i].cs;
  }
  return type;
}

std::string Naming::base(const char* extends, const char* pack) {
  // Without the owner's package and the point behind it, and without the
  // "C_" or "I_" prefix.
  const char* rest = extends;
  if (pack != nullptr && exut.starts_with(extends, pack)) {
    rest += strlen(pack);
    if (*rest) ++rest;
  }
  return drop_prefix2(rest);
}

std::string Naming::offered(const char* name, const char*) { return or_null(name); }

void Naming::parameters(const MemberRecord* me, const char*, std::string& text,
                        ParameterList& list, std::string& outs) {
  outs.clear();
  // The list of one line per parameter is the text only for a count of
  // two or more; the counts 0 and 1 have shapes of their own.
  const bool lines = me->param_count != 0 && me->param_count != 1;
  if (lines) text.assign("\n            (");
  const char* separator = "  ";
  const char* only_declaration = "";
  for (ParameterEntry* p = me->params(); p != nullptr; p = p->next()) {
    // Behind the direction code and its blank.
    const char* declaration = p->text() + strnlen(p->text(), 3);
    const char* name = declaration;
    while (*name && !is_white(*name)) ++name;
    while (*name && is_white(*name)) ++name;
    const std::string& kept = list.names.emplace_back(name);
    int32_t width = (int32_t)kept.size();
    if (width > list.width) list.width = width;
    if (lines) {
      text += "\n            ";
      text += separator;
      text += declaration;
    }
    separator = ", ";
    only_declaration = declaration;
  }
  if (lines) text += "\n            )";
  if (me->param_count == 0) {
    // Most members take none: appended to the emptied text, which costs
    // less than a general assignment.
    text.clear();
    text.append("()", 2);
  } else if (me->param_count == 1) {
    text.assign("( ");
    // The declaration with each run of white space made one blank.
    for (const char* c = only_declaration; *c;) {
      if (is_white(*c)) {
        text += ' ';
        while (is_white(*c)) ++c;
        continue;
      }
      const char* word = c;
      while (*c && !is_white(*c)) ++c;
      text.append(word, static_cast<size_t>(c - word));
    }
    text += "  x )";
  }
}

std::string Naming::schema_base(const ClassRecord*, const char* rest, const char*,
                                std::string&) {
  return drop_prefix2(rest);
}

std::string Naming::element_type(const char* type, const char*, const char*,
                                 Occurs&, std::string&) {
  // The type name ends at the first '[' or white space behind its
  // package part.  Only a '.' before the first '[' is a package point:
  // the points of a multiplicity mark such as "[1..]" are not.
  const char* t = type;
  size_t bracket = strcspn(t, "[");
  const char* from = t;
  for (size_t i = 0; i < bracket; ++i) {
    if (t[i] == '.') from = t + i;
  }
  const char* end = from;
  while (*end && *end != '[' && !is_white(*end)) ++end;
  return std::string(t, end - t);
}

// ================================================================ resolver

// Where every name the design gives a type by leads: built in, a class or
// interface of the design, or a type of the list of types not specified
// here ("lib.people.Customer", also named "Customer").  A name without a
// package that the package at hand does not hold is looked for in every
// package.
class Resolver {
 public:
  enum Kind { kBuiltIn, kClass, kInterface, kExternal, kUnknown };
  struct Found {
    Kind kind = kUnknown;
    const BuiltIn* built_in = nullptr;
    ClassRecord* cls = nullptr;
    InterfaceRecord* face = nullptr;
    const char* pack = nullptr;  // of a class or interface
    std::string_view name;       // its name, or the external's full name
  };

  explicit Resolver(JYN& m) : m_(m) {
    // The list's types stand in the type index as "ns~Name", "- C_Name".
    Btree_elem st;
    for (uint32_t s = m.type_index.GetFirst(st); s != 0; s = m.type_index.Next(st)) {
      if (st.c[0] != '-') continue;
      std::string full = st.k;
      size_t tilde = full.find('~');
      if (tilde == std::string::npos) continue;
      full[tilde] = '.';
      const std::string& kept = *externals_.insert(full).first;
      by_name_.emplace(std::string_view(kept).substr(tilde + 1), kept);
    }
  }

  // `super`, when given, is the super class the linking found for a class
  // that extends `name`: the first class of its name in the class list.
  // Where its package and name are those looked for it is also the first
  // class of both, the answer of the class table, found without asking it.
  Found find(std::string_view name, const char* here, const ClassRecord* super = nullptr) {
    Found f;
    if ((f.built_in = built_in(name))) {
      f.kind = kBuiltIn;
      return f;
    }
    if (auto e = externals_.find(name); e != externals_.end()) {
      return external(*e);
    }
    // "I_shop.Named" as an offered interface may be written.
    std::string_view whole = name;
    if (whole.find('.') != std::string_view::npos) whole = unprefixed(whole);
    const size_t dot = whole.rfind('.');
    const bool bare = dot == std::string_view::npos;
    std::string pack = bare ? or_null(here) : std::string(whole.substr(0, dot));
    std::string_view word = bare ? whole : whole.substr(dot + 1);
    std::string plain(unprefixed(word));
    const bool may_be_class = word.substr(0, 2) != "I_";
    const bool may_be_face = word.substr(0, 2) != "C_";
    ClassRecord* c = nullptr;
    if (may_be_class) {
      const bool known = super != nullptr && plain == super->name() && same_text(super->pack(), pack.c_str());
      c = known ? const_cast<ClassRecord*>(super) : Steps::find_class_in(m_, pack.c_str(), plain.c_str());
    }
    InterfaceRecord* i =
        may_be_face && c == nullptr ? Steps::find_interface_in(m_, pack.c_str(), plain.c_str()) : nullptr;
    // A super class is kept with the package of its subclass in front
    // ("shop.orders.C_Document"): a name the package does not hold is
    // looked for by itself.
    if (c == nullptr && i == nullptr) {
      if (auto e = by_name_.find(plain); e != by_name_.end()) return external(e->second);
      index_by_name();
      if (auto k = classes_.find(plain); may_be_class && k != classes_.end()) c = k->second;
      if (auto k = faces_.find(plain); c == nullptr && may_be_face && k != faces_.end()) i = k->second;
    }
    if (c != nullptr) {
      f.kind = kClass;
      f.cls = c;
      f.pack = c->pack();
      f.name = c->name();
    } else if (i != nullptr) {
      f.kind = kInterface;
      f.face = i;
      f.pack = i->pack();
      f.name = i->name();
    }
    return f;
  }

 private:
  // Every class and interface by its name alone, made when first asked:
  // newest first, as the lists hold them; the first of a name stays.
  void index_by_name() {
    if (indexed_) return;
    indexed_ = true;
    for (ClassRecord* c = m_.class_list; c != nullptr; c = c->next()) {
      if (c->name() != nullptr) classes_.emplace(c->name(), c);
    }
    for (InterfaceRecord* i = m_.interface_list; i != nullptr; i = i->next()) {
      if (i->name() != nullptr) faces_.emplace(i->name(), i);
    }
  }
  static Found external(std::string_view full) {
    Found f;
    f.kind = kExternal;
    f.name = full;
    return f;
  }
  JYN& m_;
  std::unordered_set<std::string, TextHash, std::equal_to<>> externals_;
  std::unordered_map<std::string_view, std::string_view> by_name_;
  std::unordered_map<std::string_view, ClassRecord*> classes_;
  std::unordered_map<std::string_view, InterfaceRecord*> faces_;
  bool indexed_ = false;
};

// ================================================================ checks

Naming::Naming(JYN& model) : m_(model) {}
Naming::~Naming() = default;

Resolver& Naming::resolver() {
  if (resolver_ == nullptr) resolver_ = std::make_unique<Resolver>(m_);
  return *resolver_;
}

void Naming::unknown_type(const std::string& name, long at, bool head) {
  // Super classes and interfaces have warnings and refusals of their own.
  if (head || !warned_.insert(name).second) return;
  Steps::places(m_).warn(at, design_notes::kUnknownType,
                         name.c_str());
}

void Naming::check_types() {
  // No trace: the notation's standard output stays as it was.
  Resolver& r = resolver();
  // Member types and parameter lines are kept once per text, so a text
  // of the model (its address) found known need not be resolved again in
  // the same package; the records of a package mostly stand together.  A
  // small table by address is enough: a text it has lost is only resolved
  // once more.
  // A slot holds a text and the number of the package it was found in.
  constexpr size_t kKnownSlots = 4096;
  std::vector<std::pair<const char*, uint32_t>> known(kKnownSlots, {nullptr, 0});
  uint32_t package_number = 0;
  std::string known_here;
  const char* last_here = nullptr;  // the package text asked for last
  // A refusing naming names the unknown type that stands first in the
  // design; a warning one warns as the walk meets them.
  const bool refuses = refuses_unknown_types();
  struct First {
    long at = design_place::kNone;
    std::string name;
    bool head = false;
  } first;
  // `at` is the entry of the type that names `text`; a member's type and
  // a parameter line know their own place, the type's first character.
  auto check = [&](const char* text, const char* here, long at, bool head,
                   bool parameter) {
    if (text == nullptr) return;
    if (here != last_here || here == nullptr) {
      last_here = here;
      if (!same_text(here, known_here.c_str())) {
        ++package_number;
        known_here = or_null(here);
      }
    }
    auto& seen = known[(reinterpret_cast<uintptr_t>(text) >> 3) % kKnownSlots];
    if (seen.first == text && seen.second == package_number) return;
    TypeText t;
    size_t type_from = 0;  // where the type begins in `text`
    if (parameter) {
      const Parameter param = cut_parameter_text(text);
      t = cut(param.type.c_str());
      type_from = parameter_type_from(text);
    } else {
      t = cut(text);
      while (is_white(text[type_from])) ++type_from;
    }
    if (!t.name.empty() && r.find(t.name, here).kind == Resolver::kUnknown) {
      if (!refuses) {
        unknown_type(t.name, at, head);
        return;
      }
      if (!head && JYN::placed_at(text) != design_place::kNone) {
        at = JYN::placed_at(text) + static_cast<long>(type_from);
      }
      if (first.at == design_place::kNone || (at != design_place::kNone && at < first.at)) {
        first = {at, t.name, head};
      }
      return;
    }
    seen = {text, package_number};
  };
  auto check_members = [&](const MemberRecord* list, const char* here, long at) {
    for (const MemberRecord* me = list; me != nullptr; me = me->next()) {
      check(me->returns(), here, at, false, false);
      for (const ParameterEntry* p = me->params(); p != nullptr; p = p->next()) {
        check(p->text(), here, at, false, true);
      }
    }
  };
  for (ClassRecord* c = m_.class_list; c != nullptr; c = c->next()) {
    // A super class the linking found is a class of the design, which
    // the resolver finds too: nothing to look up.
    if (c->super() == nullptr) check(c->extends(), c->pack(), c->entry_at, true, false);
    for (InterfaceRecord* o = c->offers(); o != nullptr; o = o->next()) {
      check(o->name(), c->pack(), c->entry_at, true, false);
    }
    check_members(c->methods(), c->pack(), c->entry_at);
  }
  for (InterfaceRecord* i = m_.interface_list; i != nullptr; i = i->next()) {
    check(i->extends(), i->pack(), i->entry_at, true, false);
    check_members(i->methods(), i->pack(), i->entry_at);
  }
  if (!first.name.empty()) unknown_type(first.name, first.at, first.head);
  this->check_members();
}

std::string Naming::signature(const MemberRecord* me, const char* here) {
  std::string out(1, me->Art);
  out += ':';
  const char* type = returns(me);
  out += type != nullptr ? csharp(type, here) : "void";
  if (member_body(me->Art) == MemberBody::kProperty) return out;
  out += '(';
  const char* separator = "";
  for (const ParameterEntry* p = me->params(); p != nullptr; p = p->next()) {
    static const char* const kDirection[] = {"", "", "out ", "ref "};
    const Parameter param = cut_parameter(p);
    out.append(separator)
        .append(param.code >= 1 && param.code <= 3 ? kDirection[param.code] : "")
        .append(csharp(param.type.c_str(), here));
    separator = ", ";
  }
  return out += ')';
}

std::string Naming::describe(const MemberRecord* me, const char* here) {
  const std::string s = signature(me, here);
  if (member_body(me->Art) == MemberBody::kProperty) return "a property of type " + s.substr(2);
  return "a method " + s.substr(2);
}

// ================================================================ compilable

namespace {

class CompilableNaming : public Naming {
 public:
  using Naming::Naming;

  const char* identifier(const char* name) override {
    const char* k = as_keyword(or_null(name));
    return k != nullptr ? k : name;
  }
  std::string namespace_name(const char* pack) override {
    std::string out;
    append_identifiers(out, or_null(pack));
    return out;
  }
  // The answers stay in cs_names_ until the package changes.
  const char* csharp(const char* type, const char* here) override {
    return cs_name(type, here).c_str();
  }
  const char* interface_type(const char* type, const char* here) override {
    return cs_name(type, here).c_str();
  }
  const char* property_type(const char* type, const char* here) override {
    return cs_name(type, here).c_str();
  }
  const char* returns(const MemberRecord* me) override {
    const char* const type = me->returns();
    if (type == nullptr) return nullptr;
    const char* t = type;
    while (is_white(*t)) ++t;
    const bool is_void = t[0] == 'v' && t[1] == 'o' && t[2] == 'i' && t[3] == 'd' &&
                         (t[4] == 0 || is_white(t[4]));
    return is_void ? nullptr : type;
  }
  std::string initial_value(const char* value, const char* type) override {
    // A number without a suffix is an int or a double to C#.
    const bool number = (value[0] >= '0' && value[0] <= '9') ||
                        (value[0] == '-' && value[1] >= '0' && value[1] <= '9');
    if (value[0] == 0) return value;
    const char last = value[strlen(value) - 1];
    const bool suffixed = !(last >= '0' && last <= '9');
    if (number && !suffixed && strcmp(type, "float") == 0) return std::string(value) + "f";
    if (number && !suffixed && strcmp(type, "decimal") == 0) return std::string(value) + "m";
    return value;
  }
  std::string base(const char* extends, const char* pack) override {
    return cs_name(extends, pack);
  }
  // Each class names a base of its own: resolved at once, not kept.
  std::string class_base(const ClassRecord* c) override {
    return resolve_cs_name(c->extends(), c->pack(), c->super());
  }
  std::string offered(const char* name, const char* pack) override {
    return cs_name(name, pack);
  }
  void parameters(const MemberRecord* me, const char* here, std::string& text,
                  ParameterList& list, std::string& outs) override {
    static const char* const kDirection[] = {"", "", "out ", "ref "};
    text.clear();
    text += '(';
    outs.clear();
    const char* separator = "";
    for (ParameterEntry* p = me->params(); p != nullptr; p = p->next()) {
      const CsParameter& param = cs_parameter(p, here);
      const std::string& cs = param.cs;
      const int code = param.code;
      text.append(separator).append(code >= 1 && code <= 3 ? kDirection[code] : "");
      const char* name = identifier(param.name.c_str());
      text.append(cs).append(" ").append(name);
      if (code == 2) outs.append("\n            ").append(name).append(" = default(").append(cs).append(");");
      list.names.push_back(param.name);
      if ((int32_t)param.name.size() > list.width) list.width = (int32_t)param.name.size();
      separator = ", ";
    }
    text += ")";
  }
  std::vector<std::string> extended(const InterfaceRecord* i) override {
    if (i->extends() == nullptr) return {};
    Resolver::Found f = resolver().find(cut(i->extends()).name, i->pack());
    if (f.face == nullptr) return {};
    return {std::string(or_null(f.pack)) + "." + std::string(f.name)};
  }
  bool one_member_per_name() const override { return true; }
  AncestorMembers::Found inherited(const ClassRecord* c, std::string_view name) override {
    if (c == nullptr || c->super() == nullptr) return {};
    if (!ancestors_.built()) {
      ancestors_.build(
          m_.class_list,
          [this](const char* offer, const char* pack) -> const InterfaceRecord* {
            return interface_named(offer, pack);
          },
          [this](const InterfaceRecord* i) -> const InterfaceRecord* {
            return i->extends() != nullptr ? interface_named(i->extends(), i->pack()) : nullptr;
          });
    }
    return ancestors_.find(c, name);
  }
  std::string_view member_key(const MemberRecord* me, const char* here,
                              std::string& storage) override {
    const char* name = or_null(me->name());
    if (name[0] != 'c' || strcmp(name, "constructor") != 0) return name;
    std::string& key = storage;
    key = "constructor(";
    for (const ParameterEntry* p = me->params(); p != nullptr; p = p->next()) {
      key.append(cs_parameter(p, here).cs).append(",");
    }
    return key += ')';
  }
  bool assigns(const ClassRecord* c, const MemberRecord* me, size_t index) override {
    const ParameterEntry* p = me->params();
    for (size_t i = 0; p != nullptr && i < index; ++i) p = p->next();
    if (p == nullptr || c == nullptr) return false;
    const CsParameter& param = cs_parameter(p, c->pack());
    const char* field = field_of(c, param.name, 0);
    return field != nullptr && cs_name(field, c->pack()) == param.cs;
  }

  std::string schema_base(const ClassRecord* c, const char* /*rest*/,
                          const char* schema_pack, std::string& note) override {
    Resolver::Found f = resolver().find(cut(c->extends()).name, c->pack(), c->super());
    if (f.kind == Resolver::kClass && in_package(f.pack, schema_pack)) {
      return "ns:" + xml_attr(std::string(f.name).c_str());
    }
    note = "\n<!-- extends " + xml_comment(c->extends()) + ", which this schema does not hold -->";
    return "";
  }
  std::string element_type(const char* type, const char* here, const char* schema_pack,
                           Occurs& occurs, std::string& note) override {
    // A schema names the same few types for member after member: the
    // answers are kept by the three texts' addresses (the model's).
    const ElementKey key{type, here, schema_pack};
    auto kept = elements_.find(key);
    if (kept == elements_.end()) {
      Element e;
      e.type = resolve_element_type(type, here, schema_pack, e.occurs, e.note);
      kept = elements_.emplace(key, std::move(e)).first;
    }
    occurs = kept->second.occurs;
    note = kept->second.note;
    return kept->second.type;
  }
  bool looks_up_in_schemas() const override { return true; }

 protected:
  bool refuses_unknown_types() const override { return true; }
  void check_members() override { check_member_clashes(m_, *this); }
  void unknown_type(const std::string& name, long at, bool) override {
    design_place::checking_scope here(Steps::places(m_), at);
    exut.append_msg("User: unknown type '%s'", name.c_str());
    TARVO_RAISE(kUnit);
  }

 private:
  struct ElementKey {
    const char* type;
    const char* here;
    const char* schema_pack;
    bool operator==(const ElementKey&) const = default;
  };
  struct ElementKeyHash {
    size_t operator()(const ElementKey& k) const {
      const std::hash<const void*> h;
      return (h(k.type) * 31 + h(k.here)) * 31 + h(k.schema_pack);
    }
  };
  struct Element {
    std::string type;
    Occurs occurs;
    std::string note;
  };
  std::unordered_map<ElementKey, Element, ElementKeyHash> elements_;
  std::string resolve_element_type(const char* type, const char* here, const char* schema_pack,
                                   Occurs& occurs, std::string& note) {
    TypeText t = cut(type);
    occurs = t.array ? t.occurs : Occurs{};
    Resolver::Found f = resolver().find(t.name, here);
    if (f.kind == Resolver::kBuiltIn && f.built_in->xs[0] != 0) {
      return std::string("xs:") + f.built_in->xs;
    }
    if (f.kind == Resolver::kClass && in_package(f.pack, schema_pack)) {
      return "ns:" + xml_attr(std::string(f.name).c_str());
    }
    note = " <!-- " + xml_comment(type) + ": a type this schema does not hold -->";
    return "xs:anyType";
  }

  // The C# name of a design type seen from the package `here`.
  // Answers are kept for the package at hand: a design names the same
  // few types over and over.
  const std::string& cs_name(const char* type, const char* here) {
    at_package(here);
    // Most texts asked for are the model's, asked again and again: a
    // small table by the text's address answers them without hashing the
    // text (the text is compared, since a caller's buffer may hold
    // another text at the same address later).
    Recent& recent = recent_[(reinterpret_cast<uintptr_t>(type) >> 3) % kRecent];
    if (recent.text == type && recent.value != nullptr && same_text(recent.key.c_str(), type)) {
      return *recent.value;
    }
    auto found = cs_names_.find(std::string_view(type));
    if (found == cs_names_.end()) {
      found = cs_names_.emplace(type, resolve_cs_name(type, here)).first;
    }
    recent.text = type;
    recent.key = type;
    recent.value = &found->second;
    return found->second;
  }
  struct Recent {
    const char* text = nullptr;
    std::string key;
    const std::string* value = nullptr;
  };
  static constexpr size_t kRecent = 256;
  Recent recent_[kRecent];
  void package_changed(const char* pack) override {
    if (pack == here_seen_) here_seen_ = nullptr;
  }
  // The answers kept hold for the package `here`: most calls name the
  // text of the call before, which is then not compared again.
  void at_package(const char* here) {
    if (here == here_seen_ && here != nullptr) return;
    here_seen_ = here;
    if (same_text(here, cs_here_.c_str())) return;
    for (Recent& r : recent_) r.value = nullptr;
    cs_names_.clear();
    parameters_.clear();
    cs_here_ = or_null(here);
  }
  // A parameter line with its type as C# names it, kept by the line's
  // text (the model keeps each line once) for the package at hand.
  struct CsParameter {
    int code;
    std::string cs;
    std::string name;
  };
  const CsParameter& cs_parameter(const ParameterEntry* p, const char* here) {
    at_package(here);
    auto found = parameters_.find(p->text());
    if (found != parameters_.end()) return found->second;
    Parameter param = cut_parameter(p);
    CsParameter cs{param.code, cs_name(param.type.c_str(), here), std::move(param.name)};
    return parameters_.emplace(p->text(), std::move(cs)).first->second;
  }
  std::string resolve_cs_name(const char* type, const char* here,
                              const ClassRecord* super = nullptr) {
    TypeText t = cut(type);
    Resolver::Found f = resolver().find(t.name, here, super);
    // A qualified name is written from the global namespace on, so that a
    // class of the design named like a namespace (System) hides none.
    std::string out;
    switch (f.kind) {
      case Resolver::kBuiltIn:
        if (strchr(f.built_in->cs, '.') != nullptr) out = "global::";
        out.append(f.built_in->cs);
        break;
      case Resolver::kClass:
      case Resolver::kInterface:
        if (!same_text(f.pack, here) && f.pack != nullptr) {
          out = "global::";
          append_identifiers(out, f.pack);
          out += '.';
        }
        append_identifiers(out, f.name);
        break;
      case Resolver::kExternal:
        if (f.name.find('.') != std::string_view::npos) out = "global::";
        append_identifiers(out, f.name);
        break;
      case Resolver::kUnknown:
        out = t.name;
        break;
    }
    // "[0..1]" is one value that may be missing: a value type is made
    // nullable, a reference may be null as it is.
    if (t.array && is_optional_single(t.occurs)) {
      if (f.kind == Resolver::kBuiltIn && is_cs_value_type(f.built_in->cs)) out += "?";
    } else if (t.array) {
      out += "[]";
    }
    return out;
  }

  // The design type of the backing field `name` that the class `c` has,
  // its own, of an interface it offers, or of an ancestor; null if none.
  const char* field_of(const ClassRecord* c, const std::string& name, int depth) {
    if (c == nullptr || depth > 64) return nullptr;
    if (const char* t = field_in(c->methods(), name)) return t;
    for (InterfaceRecord* o = c->offers(); o != nullptr; o = o->next()) {
      if (const char* t = field_in_face(o->name(), c->pack(), name, 0)) return t;
    }
    return field_of(c->super(), name, depth + 1);
  }
  const char* field_in_face(const char* face, const char* here, const std::string& name,
                            int depth) {
    if (face == nullptr || depth > 64) return nullptr;
    InterfaceRecord* i = interface_named(face, here);
    if (i == nullptr) return nullptr;
    if (const char* t = field_in(i->methods(), name)) return t;
    return field_in_face(i->extends(), i->pack(), name, depth + 1);
  }
  // The interface an offers or extends text of the model names, seen
  // from `here`; kept by the two texts' addresses.
  InterfaceRecord* interface_named(const char* text, const char* here) {
    const std::pair<const char*, const char*> key(text, here);
    auto found = interfaces_.find(key);
    if (found != interfaces_.end()) return found->second;
    InterfaceRecord* i = resolver().find(cut(text).name, here).face;
    interfaces_.emplace(key, i);
    return i;
  }
  struct PairHash {
    size_t operator()(const std::pair<const char*, const char*>& p) const {
      return std::hash<const void*>{}(p.first) * 31 + std::hash<const void*>{}(p.second);
    }
  };
  std::unordered_map<std::pair<const char*, const char*>, InterfaceRecord*, PairHash> interfaces_;
  const char* field_in(const MemberRecord* list, const std::string& name) {
    for (const MemberRecord* me = list; me != nullptr; me = me->next()) {
      const MemberKind* kind = member_kind(me->Art);
      if (me->name() != nullptr && name == me->name() && kind != nullptr && kind->field &&
          returns(me) != nullptr) {
        return me->returns();
      }
    }
    return nullptr;
  }

  AncestorMembers ancestors_;
  std::string cs_here_;
  const char* here_seen_ = nullptr;  // a text equal to cs_here_
  std::unordered_map<std::string, std::string, TextHash, std::equal_to<>> cs_names_;
  std::unordered_map<const char*, CsParameter> parameters_;
};

}  // namespace

TypePlace Naming::place(const char* type, const char* here, const ClassRecord* super) {
  const TypeText t = cut(type);
  const Resolver::Found f = resolver().find(t.name, here, super);
  TypePlace p;
  p.array = t.array;
  p.occurs = t.occurs;
  p.cls = f.cls;
  p.face = f.face;
  p.pack = f.pack;
  switch (f.kind) {
    case Resolver::kBuiltIn:
      p.kind = TypePlace::kBuiltIn;
      p.cs = f.built_in->cs;
      p.xs = f.built_in->xs;
      break;
    case Resolver::kClass: p.kind = TypePlace::kClass; break;
    case Resolver::kInterface: p.kind = TypePlace::kInterface; break;
    case Resolver::kExternal: p.kind = TypePlace::kExternal; break;
    case Resolver::kUnknown: p.kind = TypePlace::kUnknown; break;
  }
  return p;
}

std::unique_ptr<Naming> make_naming(Profile profile, JYN& model) {
  if (profile == Profile::kCompilable) return std::make_unique<CompilableNaming>(model);
  return std::make_unique<Naming>(model);
}

}  // namespace tarvo_gen
