// Member entries: name, kind letter, type, parameter lines, initial value.
#include <cstring>

#include "exec_ut/exec_ut.h"
#include "notation/JYN.h"
#include "notation/text_scan.h"
#include "safe_uts/safe_uts.h"

using jyn_scan::begins;
using jyn_scan::is_white;
using jyn_scan::past_white;
using jyn_scan::step;
using jyn_scan::to_char;
using jyn_scan::to_white;

namespace {
constexpr const char* kUnit = "JYN";
}  // namespace

char* JYN::spec_Method(char* p, MemberRecord* me) {
  exut.trace_entry("JYN.spec_Method(");
  char* const begin = text_begin_for(p);
  char* const end = text_end_for(p);

  // The caller may start inside the name; the name begins its word.
  while (p > begin && safe_uts::is_name_char(static_cast<unsigned char>(p[-1]))) --p;
  char* const member = p;
  mark(member);
  exut.dump_text("c+4-4", p);

  char* q = to_white(p, end);
  *q = 0;
  me->name = store(p);
  p = past_white(step(q, end), end);

  me->Art = *p;
  const char art = me->Art;
  if (p >= end || !(art == 'm' || art == 't' || art == 'p' || art == 'c')) {
    exut.dump_long("*c", static_cast<unsigned char>(*p));
    TARVO_RAISE(kUnit);
  }

  char* t = (p + 2 <= end) ? p + 2 : end;
  q = to_white(t, end);
  if (q > t && q[-1] == '(') --q;  // the type may open the parameter list
  char kept = *q;
  *q = 0;
  if (*t) me->returns = store(t);
  exut.dump_text("me->returns", me->returns);
  if (me->Art == 'p' && !*t) {
    con_printf("\nspec Error: Property %s does not have a return type", me->name);
  }
  *q = kept;

  // Stop at the end of the last line before an empty line, or at the first
  // character that is not white space.
  while (q < end && is_white(*q) && !begins(q, "\n\n")) ++q;
  exut.dump_text("e+2-2", q);

  if (q < end && *q == '(') {
    p = past_white(q + 1, end);
    ParameterEntry** tail = &me->params;
    for (;;) {
      if (p >= end) {  // the list is still open at the end
        mark(member);
        TARVO_RAISE(kUnit);
      }
      if (*p == ')') break;
      mark(p);
      me->param_count += 1;
      char* line_end = to_char(p, end, '\n');
      if (line_end >= end) TARVO_RAISE(kUnit);
      ParameterEntry* entry = make(parameter_pool_);
      char* text;
      store(&text, p, static_cast<int32_t>(line_end - p));
      entry->text = text;
      *tail = entry;
      tail = &entry->next;
      // A line of fewer than three characters has no direction code.
      if (line_end - p < 3 ||
          !(begins(text, "1,") || begins(text, "2,") || begins(text, "3,"))) {
        exut.append_msg("System: is this an in, out, or inout parameter? : %s", text);
        TARVO_RAISE(kUnit);
      }
      if (!std::strchr(text + 3, ' ')) {
        exut.append_msg("System: no name for parameter: %s", text);
        TARVO_RAISE(kUnit);
      }
      // The writers take the declaration from the fourth character on.
      if (!jyn_scan::is_blank(text[2])) {
        design_place_.warn(offset_of(p + 2),
                           "no blank behind \"%.2s\" in the parameter \"%s\": "
                           "it is written as \"%s\"",
                           text, text, text + 3);
      }
      p = past_white(line_end, end);
    }
    q = p + 1;
  }
  exut.dump_text("e+5-5", q);

  if (q < end && *q == '=') {
    p = past_white(q + 1, end);
    q = to_white(p, end);
    char* value;
    store(&value, p, static_cast<int32_t>(q - p));
    me->value = value;
  }
  TARVO_CHECKPOINT();
  return q;
}
