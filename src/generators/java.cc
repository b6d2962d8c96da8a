// The Java frame: one ".java" file per package and the member templates.
// No command reaches it; it is kept so that it can be completed.
#include <cctype>
#include <cstring>
#include <string>

#include "exec_ut/exec_ut.h"
#include "generators/gen_steps.h"
#include "generators/gen_util.h"
#include "generators/printer.h"
#include "notation/JYN.h"
#include "notation/member_kinds.h"
#include "generators/writer.h"
#include "safe_uts/safe_uts.h"

using tarvo_gen::Writer;
using tarvo_gen::kUnit;
using tarvo_gen::Steps;
using tarvo_gen::Template;

void Writer::generate_Java(const char* folder) {
  exut.trace_entry("JYN.generate_Java");
  Steps::walk_type_index(*this, folder, &Writer::doJava, nullptr);
}

FILE* Writer::doJava(FILE* f, const char* folder, const Btree_elem& st) {
  exut.trace_entry("JYN.doJava");
  static const Template kTypeEnd("\n  }\n");
  bool skipped;
  f = Steps::enter_package(*this, f, folder, st, ".java", nullptr, skipped);
  if (skipped) return f;
  // The kind word ("class" or "interface") has no head to go into yet.
  print(f, kTypeEnd, {});
  return f;
}

namespace {

// A property's get and set methods, named after it with its first letter
// in upper case.
void print_accessors(tarvo_gen::Output& out, FILE* f, const MemberRecord* me) {
  static const Template kAccessors(
      "\n   public get$First$$rest$()"
      "\n     {"
      "\n     // you may replace the following line by more complex code ..."
      "\n   "
      "\n     return this.$name$ ;"
      "\n     }"
      "\n   "
      "\n   public set$First$$rest$( $type$ x )"
      "\n     {"
      "\n     // you may replace the following line by more complex code ..."
      "\n   "
      "\n     this.$name$ = x ;"
      "\n     }");
  const char first = (char)toupper((unsigned char)me->name()[0]);
  const char* rest = me->name()[0] ? me->name() + 1 : me->name();
  out.print(f, kAccessors, {{"First", std::string_view(&first, 1)},
                        {"rest", rest},
                        {"name", me->name()},
                        {"type", me->returns()}});
}

}  // namespace

FILE* Writer::doJavaMethod(FILE* f, MemberRecord* me, const char* owner,
                        int32_t n) {
  exut.trace_entry("JYN.doJavaMethod");
  static const Template kSeparate("\n");
  static const Template kConstructor(
      "\n   public $static$$owner$$parameters$"
      "\n     {"
      "\n     // you may add code here ..."
      "\n     }");
  static const Template kVoidMethod(
      "\n   public void $name$"
      "\n     {"
      "\n     // you need to add code here ..."
      "\n     }");
  // A Java method needs its parameter list: it follows the name.
  static const Template kTypedMethod(
      "\n   public $static$$type$ $name$$parameters$"
      "\n     {"
      "\n     // you may add code here to re-calculate _$name$ ..."
      "\n   "
      "\n     return this._$name$ ;"
      "\n     }");
  tarvo_gen::check_member(f, me);
  if (n > 1) print(f, kSeparate, {});
  // A static method never gets this far (check_member refuses a kind
  // without a body), so the marker stays empty; it keeps its slot for a
  // static template.
  const MemberKind* kind = member_kind(me->Art);
  const char* static_marker = kind->body == MemberBody::kNone ? " static" : "";
  setParameterList(me);
  if (kind->body == MemberBody::kConstructor) {
    if (strcmp(me->name(), "constructor") != 0) TARVO_RAISE(kUnit);
    print(f, kConstructor, {{"static", static_marker},
                            {"owner", tarvo_gen::drop_prefix2(owner)},
                            {"parameters", parameter_text}});
  } else if (kind->body == MemberBody::kProperty) {
    print_accessors(out_, f, me);
  } else if (me->returns() == nullptr) {
    print(f, kVoidMethod, {{"name", me->name()}});
  } else {
    print(f, kTypedMethod, {{"static", static_marker},
                            {"type", me->returns()},
                            {"name", me->name()},
                            {"parameters", parameter_text}});
  }
  return f;
}
