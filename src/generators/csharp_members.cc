// The inside of a C# class or interface: backing fields, constructors,
// properties, methods, parameter lists and the type table.
#include <cstring>
#include <string>

#include "exec_ut/exec_ut.h"
#include "generators/gen_util.h"
#include "notation/JYN.h"
#include "safe_uts/safe_uts.h"

using tarvo_gen::check_member;
using tarvo_gen::is_white;
using tarvo_gen::kUnit;
using tarvo_gen::put;

namespace {

struct TypeName {
  const char* design;
  const char* cs;
};

const TypeName kTypeTable[] = {
    {"boolean", "bool"},  {"uint8", "byte"},    {"uint16", "ushort"},
    {"uint32", "uint"},   {"uint64", "ulong"},  {"int8", "sbyte"},
    {"int16", "short"},   {"int32", "int"},     {"int64", "long"},
    {"float32", "float"}, {"float64", "double"},
};

// The type a field is declared with: the first "[1..]" becomes "[]" and
// ends the text.  `at_least_one` tells whether that happened.
std::string field_type(const char* returns, bool& at_least_one) {
  const char* mark = strstr(returns, "[1..]");
  at_least_one = mark != nullptr;
  if (!at_least_one) return returns;
  return std::string(returns, mark - returns) + "[]";
}

}  // namespace

const char* JYN::csharp(const char* type) {
  exut.trace_entry("JYN.csharp");
  if (type == nullptr || type[0] == 0) TARVO_RAISE(kUnit);
  unsigned char first = (unsigned char)type[0];
  if (!(first >= 'a' && first <= 'z')) return type;
  for (const TypeName& t : kTypeTable) {
    if (strcmp(t.design, type) == 0) return t.cs;
  }
  return type;
}

void JYN::setParameterList(MemberRecord* me) {
  exut.trace_entry("JYN.setParameterList");
  delete parameter_list;
  parameter_list = new ParameterList();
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
    parameter_text += "\n            ";
    parameter_text += separator;
    parameter_text += declaration;
    separator = ", ";
    only_declaration = declaration;
  }
  parameter_text += "\n            )";
  if (me->param_count == 0) {
    parameter_text = "()";
  } else if (me->param_count == 1) {
    std::string shrunk;
    for (const char* c = only_declaration; *c; ++c) {
      if (is_white(*c)) {
        if (!shrunk.empty() && shrunk.back() == ' ') continue;
        shrunk += ' ';
      } else {
        shrunk += *c;
      }
    }
    parameter_text = "( " + shrunk + "  x )";
  }
}

void JYN::doCSharpMethods(FILE* f, const char* owner, const char* heading,
                          MemberRecord* list, char kind) {
  exut.trace_entry("JYN.doCSharpMethods");
  int type_width = 0;
  int name_width = 0;
  for (MemberRecord* me = list; me != nullptr; me = me->next) {
    if (me->returns == nullptr) continue;
    bool at_least_one;
    std::string type = field_type(me->returns, at_least_one);
    if (at_least_one) me->min_occurs = 1;
    if ((int)type.size() > type_width) type_width = (int)type.size();
    int n = (int)strlen(me->name);
    if (n > name_width) name_width = n;
  }

  if (heading != nullptr && heading[0] != 0) {
    put(f, "\n\n   // This class's code for interface %s:\n", heading);
  }

  bool any_field = false;
  if (members_flag && kind != 'I') {
    for (MemberRecord* me = list; me != nullptr; me = me->next) {
      if (me->returns == nullptr) continue;
      bool at_least_one;
      std::string type = field_type(me->returns, at_least_one);
      std::string initialiser;
      if (me->value != nullptr) {
        initialiser = std::string(" = ") + me->value;
        initialiser_flag = 1;
      }
      put(f, "\n   private %-*s _%-*s%s ;%s", type_width, csharp(type.c_str()),
          name_width, me->name, initialiser.c_str(),
          at_least_one ? " // [] = [1..]" : "");
      any_field = true;
    }
  }
  if (any_field) put(f, "\n");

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
  check_member(f, me);
  setParameterList(me);
  const char* separate = n > 1 ? "\n" : "";
  const char* owner_name = tarvo_gen::drop_prefix2(owner);

  if (me->Art == 'c') {
    if (strcmp(me->name, "constructor") != 0) TARVO_RAISE(kUnit);
    if (exut.starts_with(owner, "C_Abstr")) return n;
    put(f, "%s\n   public %s%s%s\n     {", separate, "", owner_name,
        parameter_text.c_str());
    int w = parameter_list->width;
    for (const std::string& name : parameter_list->names) {
      put(f, "\n     this._%-*s = %-*s ;", w, name.c_str(), w, name.c_str());
    }
    put(f, "\n     }");
  } else if (me->Art == 'p') {
    if (!members_flag) return n;
    put(f,
        "%s\n   public %s\n     {\n     get {\n         return this._%s ;%s"
        "\n         }\n\n     set {",
        separate, me->name, me->name, property_default_comment);
    if (me->min_occurs != 0) {
      put(f,
          "\n         if ( value.length() < %i )\n            {\n"
          "            throw new ArrayTooShortException();\n            }\n   ",
          me->min_occurs);
    }
    put(f, "\n         this._%s = value ;%s\n         }\n     }", me->name,
        property_default_comment);
  } else if (me->returns != nullptr) {
    if (!members_flag) return n;
    bool quiet = initialiser_flag != 0 || exut.starts_with(owner_name, "Const");
    put(f, "%s\n   public %s %s%s\n     {\n     return this._%s ;%s\n     }",
        separate, csharp(me->returns), me->name, parameter_text.c_str(),
        me->name, quiet ? "" : method_default_comment);
  } else if (strcmp(me->name, "constructor") == 0) {
    put(f,
        "%s\n   public %s%s\n     {\n     // TODO: add your implementation "
        "here ...\n     }",
        separate, owner_name, parameter_text.c_str());
  } else {
    if (!members_flag) return n;
    put(f,
        "%s\n   public void %s%s\n     {\n     // TODO: add your "
        "implementation here ...\n     }",
        separate, me->name, parameter_text.c_str());
  }
  return n;
}
