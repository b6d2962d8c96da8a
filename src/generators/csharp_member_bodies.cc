// The C# text of one member of a class: a constructor, a property with its
// backing field's accessors, or a method stub.
#include <cstring>

#include "exec_ut/exec_ut.h"
#include "generators/gen_steps.h"
#include "generators/gen_util.h"
#include "generators/printer.h"
#include "notation/JYN.h"
#include "notation/member_kinds.h"
#include "generators/writer.h"

using tarvo_gen::Writer;
using tarvo_gen::kUnit;
using tarvo_gen::Template;

namespace {

// What every member text begins with: "\n" behind an earlier member.
// `outs` gives the member's out parameters their values (compilable
// profile; empty in the notation's).
struct Frame {
  const char* separate;
  const char* owner_name;  // the owner's name less its prefix, as C# spells it
  const std::string& parameters;
  const std::string& outs;
  tarvo_gen::Naming& naming;
  const char* identifier(const char* name) const { return naming.identifier(name); }
};

// `assigned` says which parameters the constructor assigns to a field.
template <class Assigned>
void append_constructor(std::string& block, const Frame& at,
                        const ParameterList& list, Assigned assigned) {
  static const Template kHead(
      "$separate$"
      "\n   public $owner$$parameters$"
      "\n     {");
  static const Template kAssignment(
      "\n     this._$name$ = $name$ ;$!id$",
      "\n     this._$name$ = $id$ ;");
  static const Template kEnd(
      "$!outs$"
      "\n     }",
      "$outs$"
      "\n     }");
  kHead.append_to(block, {{"separate", at.separate},
                          {"owner", at.owner_name},
                          {"parameters", at.parameters}});
  for (size_t i = 0; i < list.names.size(); ++i) {
    if (!assigned(i)) continue;
    kAssignment.append_to(block, {{"name", list.names[i], (size_t)list.width},
                                  {"id", at.identifier(list.names[i].c_str()), (size_t)list.width}});
  }
  kEnd.append_to(block, {{"outs", at.outs}});
}

void append_property(std::string& block, const Frame& at, const MemberRecord* me,
                     int32_t min_occurs, const char* type, const char* comment) {
  static const Template kGet(
      "$separate$"
      "\n   public $name$$!type$$!id$"
      "\n     {"
      "\n     get {"
      "\n         return this._$name$ ;$comment$"
      "\n         }"
      "\n"
      "\n     set {",
      "$separate$"
      "\n   public $type$ $id$"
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
      "\n   $!name$",
      "\n         if ( value == null || value.Length < $min$ )"
      "\n            {"
      "\n            throw new ArgumentException(\"$name$: fewer than $min$ elements\");"
      "\n            }");
  static const Template kSet(
      "\n         this._$name$ = value ;$comment$"
      "\n         }"
      "\n     }");
  kGet.append_to(block, {{"separate", at.separate},
                         {"name", me->name()},
                         {"id", at.identifier(me->name())},
                         {"type", type},
                         {"comment", comment}});
  if (min_occurs != 0) {
    kLengthCheck.append_to(block, {{"min", min_occurs}, {"name", me->name()}});
  }
  kSet.append_to(block, {{"name", me->name()}, {"comment", comment}});
}

void append_typed_method(std::string& block, const Frame& at,
                         const MemberRecord* me, const char* type,
                         const char* comment) {
  static const Template kMethod(
      "$separate$"
      "\n   public $type$ $name$$parameters$$!id$"
      "\n     {$!outs$"
      "\n     return this._$name$ ;$comment$"
      "\n     }",
      "$separate$"
      "\n   public $type$ $id$$parameters$"
      "\n     {$outs$"
      "\n     return this._$name$ ;$comment$"
      "\n     }");
  kMethod.append_to(block, {{"separate", at.separate},
                            {"type", type},
                            {"name", me->name()},
                            {"id", at.identifier(me->name())},
                            {"parameters", at.parameters},
                            {"outs", at.outs},
                            {"comment", comment}});
}

// A method without type: named "constructor", a constructor of the owner;
// else a void method.
void append_stub(std::string& block, const Frame& at, const MemberRecord* me) {
  static const Template kConstructor(
      "$separate$"
      "\n   public $owner$$parameters$"
      "\n     {"
      "\n     // TODO: add your implementation here ...$!outs$"
      "\n     }",
      "$separate$"
      "\n   public $owner$$parameters$"
      "\n     {"
      "\n     // TODO: add your implementation here ...$outs$"
      "\n     }");
  static const Template kVoidMethod(
      "$separate$"
      "\n   public void $name$$parameters$"
      "\n     {"
      "\n     // TODO: add your implementation here ...$!outs$"
      "\n     }",
      "$separate$"
      "\n   public void $name$$parameters$"
      "\n     {"
      "\n     // TODO: add your implementation here ...$outs$"
      "\n     }");
  if (strcmp(me->name(), "constructor") == 0) {
    kConstructor.append_to(block, {{"separate", at.separate},
                                   {"owner", at.owner_name},
                                   {"parameters", at.parameters},
                                   {"outs", at.outs}});
  } else {
    kVoidMethod.append_to(block, {{"separate", at.separate},
                                  {"name", at.identifier(me->name())},
                                  {"parameters", at.parameters},
                                  {"outs", at.outs}});
  }
}

}  // namespace

int32_t Writer::doCSharpMethod(FILE* f, MemberRecord* me, const char* owner,
                            int32_t n) {
  exut.trace_entry("JYN.doCSharpMethod");
  tarvo_gen::Steps::place_refused_member(m_, me, 'c'), tarvo_gen::check_member(f, me);
  setParameterList(me);
  const Frame at{n > 1 ? "\n" : "", naming_->identifier(tarvo_gen::drop_prefix2(owner)),
                 parameter_text, out_values, *naming_};
  static std::string block;  // one write per member
  block.clear();

  const MemberBody body = member_body(me->Art);
  if (body == MemberBody::kConstructor) {
    tarvo_gen::check_constructor_name(me);
    if (exut.starts_with(owner, "C_Abstr")) return n;
    count_constructor(me);
    append_constructor(block, at, parameter_list, [&](size_t i) {
      return naming_->assigns(current_class_, me, i);
    });
  } else if (body == MemberBody::kProperty) {
    if (!members_flag) return n;
    append_property(block, at, me, min_occurs(me),
                    naming_->property_type(or_null(me->returns()), current_namespace),
                    property_default_comment);
  } else if (naming_->returns(me) != nullptr) {
    if (!members_flag) return n;
    bool quiet = initialiser_flag != 0 || exut.starts_with(at.owner_name, "Const");
    append_typed_method(block, at, me, csharp(me->returns()),
                        quiet ? "" : method_default_comment);
  } else if (members_flag || strcmp(me->name(), "constructor") == 0) {
    if (strcmp(me->name(), "constructor") == 0) count_constructor(me);
    append_stub(block, at, me);
  }
  if (!block.empty()) tarvo_gen::write_block(f, block);
  return n;
}
