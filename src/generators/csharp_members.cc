// The inside of a C# class or interface: the type table, parameter lists,
// and the member lists with their backing fields (each member's own text:
// csharp_member_bodies.cc).
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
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
using tarvo_gen::check_member;
using tarvo_gen::is_white;
using tarvo_gen::kUnit;
using tarvo_gen::Steps;
using tarvo_gen::Template;

namespace {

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

const char* Writer::csharp(const char* type) {
  exut.trace_entry("JYN.csharp");
  if (type == nullptr || type[0] == 0) TARVO_RAISE(kUnit);
  return naming_->csharp(type, current_namespace);
}

void Writer::setParameterList(MemberRecord* me) {
  exut.trace_entry("JYN.setParameterList");
  // One list at a time, each member's made afresh in the same storage.
  parameter_list.width = 0;
  parameter_list.names.clear();
  naming_->parameters(me, current_namespace, parameter_text, parameter_list, out_values);
}

namespace {

bool gets_field(Writer& w, const MemberRecord* me) {
  const MemberKind* kind = member_kind(me->Art);
  return kind != nullptr && kind->field && w.naming().returns(me) != nullptr;
}

// The widths of the field lines of `list`, and where each typed member's
// field type ends (into `types`, in list order), with "[1..]" marked.
struct FieldWidths {
  size_t type = 0;
  size_t name = 0;
};
FieldWidths measure_fields(Writer& w, MemberRecord* list,
                           std::vector<tarvo_gen::FieldType>& types) {
  FieldWidths widths;
  types.clear();
  for (MemberRecord* me = list; me != nullptr; me = me->next()) {
    if (!gets_field(w, me)) continue;
    bool at_least_one;
    size_t end = field_type_end(me->returns(), at_least_one);
    size_t type_length = end + (at_least_one ? 2 : 0);  // "[]"
    widths.type = std::max(widths.type, type_length);
    widths.name = std::max(widths.name, strlen(me->name()));
    types.push_back({end, at_least_one});
  }
  return widths;
}

// The field lines of `list`, the fields' types as measure_fields found
// them.  An initial value sets the writer's `initialiser flag`.
void append_fields(Writer& w, tarvo_gen::Composed& block, MemberRecord* list,
                   FieldWidths widths) {
  // Protected in the compilable profile: a subclass's constructor assigns
  // the fields of the interfaces its ancestors offer.
  static const Template kField(
      "\n   private $type$ _$name$ ;$comment$",
      "\n        protected $type$ _$name$;$comment$");
  static const Template kFieldWithValue(
      "\n   private $type$ _$name$ = $value$ ;$comment$",
      "\n        protected $type$ _$name$ = $value$;$comment$");
  static const char kAtLeastOne[] = " // [] = [1..]";
  auto& state = Steps::state(w.model());
  const tarvo_gen::FieldType* next_type = state.field_types.data();
  for (MemberRecord* me = list; me != nullptr; me = me->next()) {
    if (!gets_field(w, me)) continue;
    const bool at_least_one = next_type->at_least_one;
    const char* type = me->returns();
    if (at_least_one) {
      type = state.declared_type.assign(me->returns(), next_type->end).append("[]").c_str();
    }
    ++next_type;
    const char* comment = at_least_one ? kAtLeastOne : "";
    const char* cs_type = w.csharp(type);
    if (me->value() != nullptr) {
      w.initialiser_flag = 1;
      kFieldWithValue.append_to(
          block, {{"type", cs_type, widths.type}, {"name", me->name(), widths.name},
                  {"value", w.naming().initial_value(me->value(), cs_type)},
                  {"comment", comment}});
    } else {
      kField.append_to(block, {{"type", cs_type, widths.type},
                               {"name", me->name(), widths.name},
                               {"comment", comment}});
    }
  }
}

}  // namespace

int32_t Writer::min_occurs(const MemberRecord* me) {
  if (!gets_field(*this, me)) return 0;
  bool at_least_one;
  field_type_end(me->returns(), at_least_one);
  return at_least_one ? 1 : 0;
}

void Writer::doCSharpMethods(FILE* f, const char* owner, const char* heading,
                          MemberRecord* list, char kind) {
  exut.trace_entry("JYN.doCSharpMethods");
  static const Template kHeading(
      "\n"
      "\n   // This class's code for interface $interface$:\n",
      "\n"
      "\n        // This class's code for interface $interface$:\n");
  static const Template kFieldsEnd("\n");

  auto& state = Steps::state(m_);
  list = unwritten(list);
  FieldWidths widths = measure_fields(*this, list, state.field_types);
  // The compilable profile writes a field as a formatter leaves it.
  if (contracts_ != nullptr) widths = FieldWidths{};
  // The heading and the fields in one write: nothing between them can
  // fail, since `csharp` refuses only an empty type, and the reader leaves
  // none in `returns`.
  Composed& block = out_.compose_for(f);
  if (heading != nullptr && heading[0] != 0) {
    kHeading.append_to(block, {{"interface", heading}});
  }
  if (members_flag && kind != 'I' && !state.field_types.empty()) {
    append_fields(*this, block, list, widths);
    kFieldsEnd.append_to(block, {});
  }
  out_.composed(f, block);

  int32_t n = 0;
  for (MemberRecord* me = list; me != nullptr; me = me->next()) {
    n = kind == 'I' ? doCSharpMethod_in_Interface(f, me, owner, n + 1)
                    : doCSharpMethod(f, me, owner, n + 1);
  }
  initialiser_flag = 0;
}

