// The Java frame: one ".java" file per package and the member templates.
// No command reaches it; it is kept so that it can be completed.
#include <cctype>
#include <cstring>
#include <string>

#include "exec_ut/exec_ut.h"
#include "generators/gen_util.h"
#include "notation/JYN.h"
#include "safe_uts/safe_uts.h"

using tarvo_gen::kUnit;
using tarvo_gen::put;

void JYN::generate_Java(const char* folder) {
  exut.trace_entry("JYN.generate_Java");
  walk_type_index(folder, &JYN::doJava, "");
}

FILE* JYN::doJava(FILE* f, const char* folder, const Btree_elem& st) {
  exut.trace_entry("JYN.doJava");
  bool skipped;
  f = enter_package(f, folder, st, ".java", nullptr, skipped);
  if (skipped) return f;
  // The kind word ("class" or "interface") has no head to go into yet.
  put(f, "\n  }\n");
  return f;
}

FILE* JYN::doJavaMethod(FILE* f, MemberRecord* me, const char* owner,
                        int32_t n) {
  exut.trace_entry("JYN.doJavaMethod");
  tarvo_gen::check_member(f, me);
  if (n > 1) put(f, "\n");
  // 't' never gets this far (check_member refuses it), so the marker stays
  // empty; it keeps its slot for a static template.
  const char* static_marker = me->Art == 't' ? " static" : "";
  setParameterList(me);
  if (me->Art == 'c') {
    if (strcmp(me->name, "constructor") != 0) TARVO_RAISE(kUnit);
    put(f, "\n   public %s%s%s\n     {\n     // you may add code here ...\n     }",
        static_marker, tarvo_gen::drop_prefix2(owner), parameter_text.c_str());
  } else if (me->Art == 'p') {
    char first = (char)toupper((unsigned char)me->name[0]);
    const char* rest = me->name[0] ? me->name + 1 : me->name;
    put(f,
        "\n   public get%c%s()\n     {\n     // you may replace the following "
        "line by more complex code ...\n   \n     return this.%s ;\n     }\n"
        "   \n   public set%c%s( %s x )\n     {\n     // you may replace the "
        "following line by more complex code ...\n   \n     this.%s = x ;\n"
        "     }",
        first, rest, me->name, first, rest, tarvo_gen::or_null(me->returns),
        me->name);
  } else if (me->returns == nullptr) {
    put(f, "\n   public void %s\n     {\n     // you need to add code here ...\n     }",
        me->name);
  } else {
    // The five slots: the static marker, the type, the name joined with
    // its parameter list (a Java method needs one), then the name twice
    // for the field the stub reads.
    std::string head = std::string(me->name) + parameter_text;
    put(f,
        "\n   public %s%s %s\n     {\n     // you may add code here to "
        "re-calculate _%s ...\n   \n     return this._%s ;\n     }",
        static_marker, me->returns, head.c_str(), me->name, me->name);
  }
  return f;
}
