// The inside of a C# class or interface: backing fields, constructors,
// properties, methods, parameter lists and the type table.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "exec_ut/exec_ut.h"
#include "generators/gen_steps.h"
#include "generators/gen_util.h"
#include "generators/printer.h"
#include "notation/JYN.h"
#include "safe_uts/safe_uts.h"

using tarvo_gen::check_member;
using tarvo_gen::is_white;
using tarvo_gen::kUnit;
using tarvo_gen::print;
using tarvo_gen::Steps;
using tarvo_gen::Template;

namespace {

struct TypeName {
  std::string_view design;
  const char* cs;
};

const TypeName kTypeTable[] = {
    {"boolean", "bool"},  {"uint8", "byte"},    {"uint16", "ushort"},
    {"uint32", "uint"},   {"uint64", "ulong"},  {"int8", "sbyte"},
    {"int16", "short"},   {"int32", "int"},     {"int64", "long"},
    {"float32", "float"}, {"float64", "double"},
};

// Where a field's type text ends: at the first "[1..]", which the field
// declares as "[]" (`at_least_one`); else behind the whole type.
size_t field_type_end(const char* returns, bool& at_least_one) {
  for (const char* p = returns; (p = strchr(p, '[')) != nullptr; ++p) {
    if (strncmp(p, "[1..]", 5) == 0) {
      at_least_one = true;
      return (size_t)(p - returns);
    }
  }
  at_least_one = false;
  return strlen(returns);
}

}  // namespace

const char* JYN::csharp(const char* type) {
  exut.trace_entry("JYN.csharp");
  if (type == nullptr || type[0] == 0) TARVO_RAISE(kUnit);
  unsigned char first = (unsigned char)type[0];
  if (!(first >= 'a' && first <= 'z')) return type;
  // Names compare in full; none in the table is longer than seven letters.
  const size_t n = strnlen(type, 8);
  for (const TypeName& t : kTypeTable) {
    if (t.design.size() == n && t.design[0] == type[0] &&
        memcmp(t.design.data(), type, n) == 0) {
      return t.cs;
    }
  }
  return type;
}

void JYN::setParameterList(MemberRecord* me) {
  exut.trace_entry("JYN.setParameterList");
  // One list at a time, each member's made afresh in the same storage.
  if (parameter_list == nullptr) parameter_list = new ParameterList();
  parameter_list->width = 0;
  parameter_list->names.clear();
  // The list of one line per parameter is the text only for a count of
  // two or more; the counts 0 and 1 have shapes of their own.
  const bool lines = me->param_count != 0 && me->param_count != 1;
  parameter_text = "\n            (";
  const char* separator = "  ";
  const char* only_declaration = "";
  for (ParameterEntry* p = me->params; p != nullptr; p = p->next) {
    // Behind the direction code and its blank.
    const char* declaration = p->text + strnlen(p->text, 3);
    const char* name = declaration;
    while (*name && !is_white(*name)) ++name;
    while (*name && is_white(*name)) ++name;
    parameter_list->names.emplace_back(name);
    int32_t width = (int32_t)strlen(name);
    if (width > parameter_list->width) parameter_list->width = width;
    if (lines) {
      parameter_text += "\n            ";
      parameter_text += separator;
      parameter_text += declaration;
    }
    separator = ", ";
    only_declaration = declaration;
  }
  if (lines) parameter_text += "\n            )";
  if (me->param_count == 0) {
    parameter_text = "()";
  } else if (me->param_count == 1) {
    parameter_text = "( ";
    bool after_white = false;
    for (const char* c = only_declaration; *c; ++c) {
      if (is_white(*c)) {
        if (!after_white) parameter_text += ' ';
        after_white = true;
      } else {
        parameter_text += *c;
        after_white = false;
      }
    }
    parameter_text += "  x )";
  }
}

void JYN::doCSharpMethods(FILE* f, const char* owner, const char* heading,
                          MemberRecord* list, char kind) {
  exut.trace_entry("JYN.doCSharpMethods");
  static const Template kHeading(
      "\n"
      "\n   // This class's code for interface $interface$:\n");
  static const Template kField(
      "\n   private $type$ _$name$ ;$comment$");
  static const Template kFieldWithValue(
      "\n   private $type$ _$name$ = $value$ ;$comment$");
  static const Template kFieldsEnd("\n");
  static const char kAtLeastOne[] = " // [] = [1..]";

  // The width pass finds each typed member's field type; the field pass
  // writes them.
  std::vector<JYN::GenState::FieldType>& types = Steps::state(*this).field_types;
  types.clear();
  size_t type_width = 0;
  size_t name_width = 0;
  for (MemberRecord* me = list; me != nullptr; me = me->next) {
    if (me->returns == nullptr) continue;
    bool at_least_one;
    size_t end = field_type_end(me->returns, at_least_one);
    if (at_least_one) me->min_occurs = 1;
    size_t type_length = end + (at_least_one ? 2 : 0);  // "[]"
    if (type_length > type_width) type_width = type_length;
    size_t n = strlen(me->name);
    if (n > name_width) name_width = n;
    types.push_back({end, at_least_one});
  }

  // The heading and the fields in one write: nothing between them can
  // fail, since `csharp` refuses only an empty type, and the reader leaves
  // none in `returns`.
  static std::string block;
  block.clear();
  if (heading != nullptr && heading[0] != 0) {
    kHeading.append_to(block, {{"interface", heading}});
  }
  bool any_field = false;
  if (members_flag && kind != 'I') {
    std::string& declared = Steps::state(*this).declared_type;
    const JYN::GenState::FieldType* next_type = types.data();
    for (MemberRecord* me = list; me != nullptr; me = me->next) {
      if (me->returns == nullptr) continue;
      const bool at_least_one = next_type->at_least_one;
      const char* type = me->returns;
      if (at_least_one) {
        type = declared.assign(me->returns, next_type->end).append("[]").c_str();
      }
      ++next_type;
      const char* comment = at_least_one ? kAtLeastOne : "";
      const char* cs_type = csharp(type);
      if (me->value != nullptr) {
        initialiser_flag = 1;
        kFieldWithValue.append_to(
            block, {{"type", cs_type, type_width}, {"name", me->name, name_width},
                    {"value", me->value}, {"comment", comment}});
      } else {
        kField.append_to(block, {{"type", cs_type, type_width},
                                 {"name", me->name, name_width},
                                 {"comment", comment}});
      }
      any_field = true;
    }
  }
  if (any_field) kFieldsEnd.append_to(block, {});
  if (!block.empty()) tarvo_gen::write_block(f, block);

  int32_t n = 0;
  for (MemberRecord* me = list; me != nullptr; me = me->next) {
    n = kind == 'I' ? doCSharpMethod_in_Interface(f, me, owner, n + 1)
                    : doCSharpMethod(f, me, owner, n + 1);
  }
  initialiser_flag = 0;
}

int32_t JYN::doCSharpMethod(FILE* f, MemberRecord* me, const char* owner,
                            int32_t n) {
  exut.trace_entry("JYN.doCSharpMethod");
  static const Template kConstructorHead(
      "$separate$"
      "\n   public $owner$$parameters$"
      "\n     {");
  static const Template kAssignment(
      "\n     this._$name$ = $name$ ;");
  static const Template kConstructorEnd(
      "\n     }");
  static const Template kPropertyGet(
      "$separate$"
      "\n   public $name$"
      "\n     {"
      "\n     get {"
      "\n         return this._$name$ ;$comment$"
      "\n         }"
      "\n"
      "\n     set {");
  static const Template kPropertyLengthCheck(
      "\n         if ( value.length() < $min$ )"
      "\n            {"
      "\n            throw new ArrayTooShortException();"
      "\n            }"
      "\n   ");
  static const Template kPropertySet(
      "\n         this._$name$ = value ;$comment$"
      "\n         }"
      "\n     }");
  static const Template kTypedMethod(
      "$separate$"
      "\n   public $type$ $name$$parameters$"
      "\n     {"
      "\n     return this._$name$ ;$comment$"
      "\n     }");
  static const Template kConstructorMethod(
      "$separate$"
      "\n   public $owner$$parameters$"
      "\n     {"
      "\n     // TODO: add your implementation here ..."
      "\n     }");
  static const Template kVoidMethod(
      "$separate$"
      "\n   public void $name$$parameters$"
      "\n     {"
      "\n     // TODO: add your implementation here ..."
      "\n     }");

  check_member(f, me);
  setParameterList(me);
  const char* separate = n > 1 ? "\n" : "";
  const char* owner_name = tarvo_gen::drop_prefix2(owner);
  const std::string& parameters = parameter_text;
  static std::string block;  // one write per member
  block.clear();

  if (me->Art == 'c') {
    if (strcmp(me->name, "constructor") != 0) TARVO_RAISE(kUnit);
    if (exut.starts_with(owner, "C_Abstr")) return n;
    kConstructorHead.append_to(
        block, {{"separate", separate}, {"owner", owner_name}, {"parameters", parameters}});
    size_t w = (size_t)parameter_list->width;
    for (const std::string& name : parameter_list->names) {
      kAssignment.append_to(block, {{"name", name, w}});
    }
    kConstructorEnd.append_to(block, {});
  } else if (me->Art == 'p') {
    if (!members_flag) return n;
    kPropertyGet.append_to(block, {{"separate", separate},
                                   {"name", me->name},
                                   {"comment", property_default_comment}});
    if (me->min_occurs != 0) {
      kPropertyLengthCheck.append_to(block, {{"min", me->min_occurs}});
    }
    kPropertySet.append_to(
        block, {{"name", me->name}, {"comment", property_default_comment}});
  } else if (me->returns != nullptr) {
    if (!members_flag) return n;
    bool quiet = initialiser_flag != 0 || exut.starts_with(owner_name, "Const");
    kTypedMethod.append_to(block, {{"separate", separate},
                                   {"type", csharp(me->returns)},
                                   {"name", me->name},
                                   {"parameters", parameters},
                                   {"comment", quiet ? "" : method_default_comment}});
  } else if (strcmp(me->name, "constructor") == 0) {
    kConstructorMethod.append_to(
        block, {{"separate", separate}, {"owner", owner_name}, {"parameters", parameters}});
  } else {
    if (!members_flag) return n;
    kVoidMethod.append_to(
        block, {{"separate", separate}, {"name", me->name}, {"parameters", parameters}});
  }
  tarvo_gen::write_block(f, block);
  return n;
}
