// The C# text of one member of a class: a constructor, a property with its
// backing field's accessors, or a method stub.
#include <cstring>
#include <string>

#include "exec_ut/exec_ut.h"
#include "generators/gen_util.h"
#include "generators/printer.h"
#include "notation/JYN.h"

using tarvo_gen::Template;

namespace {

// What every member text begins with: "\n" behind an earlier member.
struct Frame {
  const char* separate;
  const char* owner_name;  // the owner's name less its prefix
  const std::string& parameters;
};

void append_constructor(std::string& block, const Frame& at,
                        const ParameterList& list) {
  static const Template kHead(
      "$separate$"
      "\n   public $owner$$parameters$"
      "\n     {");
  static const Template kAssignment(
      "\n     this._$name$ = $name$ ;");
  static const Template kEnd(
      "\n     }");
  kHead.append_to(block, {{"separate", at.separate},
                          {"owner", at.owner_name},
                          {"parameters", at.parameters}});
  for (const std::string& name : list.names) {
    kAssignment.append_to(block, {{"name", name, (size_t)list.width}});
  }
  kEnd.append_to(block, {});
}

void append_property(std::string& block, const Frame& at, const MemberRecord* me,
                     const char* comment) {
  static const Template kGet(
      "$separate$"
      "\n   public $name$"
      "\n     {"
      "\n     get {"
      "\n         return this._$name$ ;$comment$"
      "\n         }"
      "\n"
      "\n     set {");
  static const Template kLengthCheck(
      "\n         if ( value.length() < $min$ )"
      "\n            {"
      "\n            throw new ArrayTooShortException();"
      "\n            }"
      "\n   ");
  static const Template kSet(
      "\n         this._$name$ = value ;$comment$"
      "\n         }"
      "\n     }");
  kGet.append_to(block,
                 {{"separate", at.separate}, {"name", me->name}, {"comment", comment}});
  if (me->min_occurs != 0) kLengthCheck.append_to(block, {{"min", me->min_occurs}});
  kSet.append_to(block, {{"name", me->name}, {"comment", comment}});
}

void append_typed_method(std::string& block, const Frame& at,
                         const MemberRecord* me, const char* type,
                         const char* comment) {
  static const Template kMethod(
      "$separate$"
      "\n   public $type$ $name$$parameters$"
      "\n     {"
      "\n     return this._$name$ ;$comment$"
      "\n     }");
  kMethod.append_to(block, {{"separate", at.separate},
                            {"type", type},
                            {"name", me->name},
                            {"parameters", at.parameters},
                            {"comment", comment}});
}

// A method without type: named "constructor", a constructor of the owner;
// else a void method.
void append_stub(std::string& block, const Frame& at, const MemberRecord* me) {
  static const Template kConstructor(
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
  if (strcmp(me->name, "constructor") == 0) {
    kConstructor.append_to(block, {{"separate", at.separate},
                                   {"owner", at.owner_name},
                                   {"parameters", at.parameters}});
  } else {
    kVoidMethod.append_to(block, {{"separate", at.separate},
                                  {"name", me->name},
                                  {"parameters", at.parameters}});
  }
}

}  // namespace

int32_t JYN::doCSharpMethod(FILE* f, MemberRecord* me, const char* owner,
                            int32_t n) {
  exut.trace_entry("JYN.doCSharpMethod");
  tarvo_gen::check_member(f, me);
  setParameterList(me);
  const Frame at{n > 1 ? "\n" : "", tarvo_gen::drop_prefix2(owner), parameter_text};
  static std::string block;  // one write per member
  block.clear();

  if (me->Art == 'c') {
    tarvo_gen::check_constructor_name(me);
    if (exut.starts_with(owner, "C_Abstr")) return n;
    append_constructor(block, at, *parameter_list);
  } else if (me->Art == 'p') {
    if (!members_flag) return n;
    append_property(block, at, me, property_default_comment);
  } else if (me->returns != nullptr) {
    if (!members_flag) return n;
    bool quiet = initialiser_flag != 0 || exut.starts_with(at.owner_name, "Const");
    append_typed_method(block, at, me, csharp(me->returns),
                        quiet ? "" : method_default_comment);
  } else if (members_flag || strcmp(me->name, "constructor") == 0) {
    append_stub(block, at, me);
  }
  if (!block.empty()) tarvo_gen::write_block(f, block);
  return n;
}
