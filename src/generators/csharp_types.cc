// C# classes and interfaces: heads, base lists, the code a class writes
// for the interfaces it and its ancestors offer, interface declarations.
#include <cstring>
#include <string>

#include "exec_ut/exec_ut.h"
#include "generators/gen_steps.h"
#include "generators/gen_util.h"
#include "generators/printer.h"
#include "notation/JYN.h"
#include "safe_uts/safe_uts.h"

using tarvo_gen::drop_prefix2;
using tarvo_gen::kUnit;
using tarvo_gen::or_null;
using tarvo_gen::print;
using tarvo_gen::same_text;
using tarvo_gen::Steps;
using tarvo_gen::Template;

namespace {

// The base named by `extends` as the head writes it: without the owner's
// package and the point behind it, and without the "C_" or "I_" prefix.
const char* base_name(const char* extends, const char* pack) {
  const char* rest = extends;
  if (pack != nullptr && exut.starts_with(extends, pack)) {
    rest += strlen(pack);
    if (*rest) ++rest;
  }
  return drop_prefix2(rest);
}

// The body of a class or an interface, behind its head and base list.
const Template kBodyOpen(
    "$separator_comment$"
    "\n   {");
const Template kBodyClose("\n   }");

}  // namespace

FILE* JYN::doCSharpClass(FILE* f, const char* prefixed_name) {
  exut.trace_entry("JYN.doCSharpClass");
  static const Template kHead(
      "\n"
      "\n"
      "\n   public $abstract$class $name$");
  static const Template kBase("$separator$$base$");
  members_flag = 1;
  const char* name = drop_prefix2(prefixed_name);
  if (strchr(name, '.') != nullptr) return f;
  const char* abstract_marker = exut.starts_with(name, "Abstr") ? "abstract " : "";
  ClassRecord* c = Steps::find_class_here(*this, name);
  // What is refused below is refused for the class's entry.
  design_place::checking_scope here(design_place_,
                                    c != nullptr ? c->entry_at : design_place::kNone);
  tarvo_gen::check_class_name(name);
  con_printf("\n\n\n   public %sclass %s", abstract_marker, name);
  print(f, kHead, {{"abstract", abstract_marker}, {"name", name}});

  if (c == nullptr) {
    exut.append_msg("System: C_, no spec for: %s.%s", current_namespace, name);
    TARVO_RAISE(kUnit);
  }

  // The base list and the opening, in one write.
  static std::string block;
  block.clear();
  const char* separator = " : ";
  if (c->extends != nullptr) {
    kBase.append_to(block, {{"separator", separator},
                            {"base", base_name(c->extends, c->pack)}});
    separator = ", ";
  }
  for (InterfaceRecord* o = c->offers; o != nullptr; o = o->next) {
    kBase.append_to(block, {{"separator", separator}, {"base", or_null(o->name)}});
    separator = ", ";
  }
  kBodyOpen.append_to(block, {{"separator_comment", separator_comment}});
  tarvo_gen::write_block(f, block);

  doCSharpMethods(f, prefixed_name, "", c->methods, 'C');
  for (InterfaceRecord* o = c->offers; o != nullptr; o = o->next) {
    doCSharpInterfaceMethods(f, or_null(o->name), prefixed_name, c->pack);
  }
  doCSharpSuperInterfaceConstructors(f, c->super, prefixed_name, c->pack);
  print(f, kBodyClose, {});
  TARVO_CHECKPOINT();
  return f;
}

void JYN::doCSharpInterfaceMethods(FILE* f, const char* interface_name,
                                   const char* class_name,
                                   const char* class_pack) {
  exut.trace_entry("JYN.doCSharpInterfaceMethods");
  const tarvo_gen::OfferedName offer = tarvo_gen::offered_name(interface_name, class_pack);
  exut.dump_text("Nam", offer.full);
  exut.dump_text("Nam", offer.name);
  exut.dump_text("pack", offer.pack.c_str());

  InterfaceRecord* match = nullptr;
  for (InterfaceRecord* i = interface_list; i != nullptr; i = i->next) {
    if (same_text(i->name, offer.name) && same_text(i->pack, offer.pack.c_str())) {
      match = i;
      break;
    }
    con_printf("\niii --- %s.%s", or_null(i->pack), or_null(i->name));
  }
  if (match == nullptr) tarvo_gen::refuse_missing_offer(offer);
  doCSharpMethods(f, class_name, interface_name, match->methods, 'M');
}

void JYN::doCSharpSuperInterfaceConstructors(FILE* f, ClassRecord* super_class,
                                             const char* class_name,
                                             const char* class_pack) {
  exut.trace_entry("JYN.doCSharpSuperInterfaceConstructors");
  if (exut.starts_with(class_name, "C_Abstr")) return;
  // Nearest ancestor first; the reader refuses a chain that runs in a
  // circle, so the walk ends.
  for (ClassRecord* a = super_class; a != nullptr; a = a->super) {
    members_flag = 0;
    for (InterfaceRecord* o = a->offers; o != nullptr; o = o->next) {
      doCSharpInterfaceMethods(f, or_null(o->name), class_name, class_pack);
    }
  }
}

FILE* JYN::doCSharpInterface(FILE* f, const char* prefixed_name) {
  exut.trace_entry("JYN.doCSharpInterface");
  static const Template kHead(
      "\n"
      "\n"
      "\n   public interface $name$");
  static const Template kBase(": $base$");
  const char* name = drop_prefix2(prefixed_name);
  print(f, kHead, {{"name", name}});
  InterfaceRecord* i = Steps::find_interface_here(*this, name);
  if (i == nullptr) {
    exut.append_msg("System: I_, no spec for: %s.%s", current_namespace,
                    prefixed_name);
    TARVO_RAISE(kUnit);
  }
  design_place::checking_scope here(design_place_, i->entry_at);
  static std::string block;
  block.clear();
  if (i->extends != nullptr) {
    kBase.append_to(block, {{"base", base_name(i->extends, i->pack)}});
  }
  kBodyOpen.append_to(block, {{"separator_comment", separator_comment}});
  tarvo_gen::write_block(f, block);
  doCSharpMethods(f, prefixed_name, "", i->methods, 'I');
  print(f, kBodyClose, {});
  TARVO_CHECKPOINT();
  return f;
}

int32_t JYN::doCSharpMethod_in_Interface(FILE* f, MemberRecord* me,
                                         const char* owner, int32_t n) {
  exut.trace_entry("JYN.doCSharpMethod_in_Interface");
  static const Template kProperty(
      "$separate$"
      "\n   public $name$ { get ; set ; }");
  static const Template kTypedMethod(
      "$separate$"
      "\n   public $type$ $name$$parameters$ ;");
  static const Template kVoidMethod(
      "$separate$"
      "\n   public void $name$$parameters$ ;");
  tarvo_gen::check_member(f, me);
  // Interfaces declare no constructors, and the member does not count.
  if (strcmp(me->name, "constructor") == 0) return n - 1;
  const char* separate = n > 1 ? "\n" : "";
  setParameterList(me);
  if (me->Art == 'p') {
    print(f, kProperty, {{"separate", separate}, {"name", me->name}});
  } else if (me->returns != nullptr) {
    // The type as the design writes it: interfaces do not map it.
    print(f, kTypedMethod, {{"separate", separate},
                            {"type", me->returns},
                            {"name", me->name},
                            {"parameters", parameter_text}});
  } else {
    print(f, kVoidMethod, {{"separate", separate},
                           {"name", me->name},
                           {"parameters", parameter_text}});
  }
  return n;
}
