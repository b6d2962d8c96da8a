// C# classes and interfaces: heads, base lists, the code a class writes
// for the interfaces it and its ancestors offer, interface declarations.
#include <algorithm>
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
using tarvo_gen::drop_prefix2;
using tarvo_gen::kUnit;
using tarvo_gen::or_null;
using tarvo_gen::same_text;
using tarvo_gen::Steps;
using tarvo_gen::Template;

namespace {

// The body of a class or an interface, behind its head and base list.
const Template kBodyOpen("$separator_comment$\n   {",
                         "$!separator_comment$\n    {");
const Template kBodyClose("\n   }", "\n    }");
// A class whose constructors all take parameters gets one without, so
// that the classes that extend it can be made.  The notation has none.
const Template kParameterless(
    "$!owner$",
    "\n"
    "\n        public $owner$()"
    "\n        {"
    "\n        }");

}  // namespace

namespace tarvo_gen {

Writer::Writer(JYN& model, Profile profile)
    : m_(model), out_(profile), naming_(make_naming(profile, model)) {
  if (profile == Profile::kCompilable) contracts_ = std::make_unique<XmlContracts>(model, *naming_);
}

void Writer::set_namespace(const char* pack, size_t length) {
  memcpy(current_namespace, pack, length);
  current_namespace[length] = 0;
  naming_->package_changed(current_namespace);
}

void Writer::start_type(ClassRecord* c) {
  current_class_ = c, contract_ = nullptr;
  // The slots of earlier classes are left as they are: a slot holds a key
  // of this class only when it carries the class's stamp.
  if (++key_stamp_ == 0) {
    std::fill(key_slots_.begin(), key_slots_.end(), KeySlot{});
    key_stamp_ = 1;
  }
  key_count_ = 0;
  made_keys_.clear();
  constructors_ = 0;
  parameterless_ = false;
}

MemberRecord* Writer::unwritten(MemberRecord* list) {
  if (!naming_->one_member_per_name()) return list;
  // Most lists repeat no member written before them: those are given back
  // as they stand, and only a list that does is copied without it.
  unwritten_.clear();
  bool copied = false;
  std::string made;
  for (MemberRecord* me = list; me != nullptr; me = me->next()) {
    made.clear();
    std::string_view key = naming_->member_key(me, current_namespace, made);
    // A member an ancestor declares is the class's by inheritance: not
    // declared again (member_checks.cc has refused those that differ).
    const bool inherited = current_class_ != nullptr &&
                           naming_->inherited(current_class_, or_null(me->name())).me != nullptr;
    if (!inherited && add_key(key, !made.empty())) {
      if (copied) unwritten_.push_back(*me);
      continue;
    }
    if (!copied) {
      for (MemberRecord* before = list; before != me; before = before->next()) {
        unwritten_.push_back(*before);
      }
      copied = true;
    }
  }
  if (!copied) return list;
  for (size_t i = 0; i < unwritten_.size(); ++i) {
    unwritten_[i].set_next(i + 1 < unwritten_.size() ? &unwritten_[i + 1] : nullptr);
  }
  return unwritten_.empty() ? nullptr : unwritten_.data();
}

bool Writer::add_key(std::string_view key, bool made) {
  const uint32_t hash = jyn_index::hash_bytes(key.data(), key.size());
  size_t mask = key_slots_.size() - 1;
  size_t s = hash & mask;
  for (; key_slots_[s].stamp == key_stamp_; s = (s + 1) & mask) {
    const KeySlot& k = key_slots_[s];
    // The model keeps a name once, so an equal key is mostly the same text.
    if (k.hash == hash && k.size == key.size() &&
        (k.data == key.data() || memcmp(k.data, key.data(), key.size()) == 0)) {
      return false;
    }
  }
  if (made) key = made_keys_.emplace_back(key);
  key_slots_[s] = KeySlot{key.data(), static_cast<uint32_t>(key.size()), hash, key_stamp_};
  if (++key_count_ * 2 > key_slots_.size()) {
    // Half full: twice the slots, the class's keys placed anew.
    std::vector<KeySlot> old(key_slots_.size() * 2);
    old.swap(key_slots_);
    mask = key_slots_.size() - 1;
    for (const KeySlot& k : old) {
      if (k.stamp != key_stamp_) continue;
      size_t t = k.hash & mask;
      while (key_slots_[t].stamp == key_stamp_) t = (t + 1) & mask;
      key_slots_[t] = k;
    }
  }
  return true;
}

void Writer::count_constructor(const MemberRecord* me) {
  ++constructors_;
  if (me->param_count == 0) parameterless_ = true;
}

}  // namespace tarvo_gen

FILE* Writer::doCSharpClass(FILE* f, const char* prefixed_name) {
  exut.trace_entry("JYN.doCSharpClass");
  static const Template kHead(
      "\n"
      "\n"
      "$!attributes$\n   public $abstract$class $name$", tarvo_gen::kCompilableClassHead);
  static const Template kBase("$separator$$base$");
  members_flag = 1;
  start_type(nullptr);
  const char* name = drop_prefix2(prefixed_name);
  if (strchr(name, '.') != nullptr) return f;
  const char* abstract_marker = exut.starts_with(name, "Abstr") ? "abstract " : "";
  ClassRecord* c = Steps::find_class_in(m_, current_namespace, name);
  current_class_ = c;
  // What is refused below is refused for the class's entry.
  design_place::checking_scope here(Steps::places(m_),
                                    c != nullptr ? c->entry_at : design_place::kNone);
  tarvo_gen::check_class_name(name);
  con_printf("\n\n\n   public %sclass %s", abstract_marker, name);
  print(f, kHead, {{"abstract", abstract_marker}, {"name", naming_->identifier(name)}, {"attributes", class_attributes(c)}});

  if (c == nullptr) {
    exut.append_msg("System: C_, no spec for: %s.%s", current_namespace, name);
    TARVO_RAISE(kUnit);
  }
  // The base list and the opening, in one write.
  Composed& block = out_.scratch(Output::kClassBlock);
  const char* separator = " : ";
  if (c->extends() != nullptr) {
    kBase.append_to(block, {{"separator", separator},
                            {"base", naming_->class_base(c)}});
    separator = ", ";
  }
  for (InterfaceRecord* o = c->offers(); o != nullptr; o = o->next()) {
    kBase.append_to(block, {{"separator", separator},
                            {"base", naming_->offered(o->name(), c->pack())}});
    separator = ", ";
  }
  kBodyOpen.append_to(block, {{"separator_comment", m_.separator_comment}});
  write_block(f, block);

  doCSharpMethods(f, prefixed_name, "", c->methods(), 'C');
  for (InterfaceRecord* o = c->offers(); o != nullptr; o = o->next()) {
    doCSharpInterfaceMethods(f, or_null(o->name()), prefixed_name, c->pack());
  }
  doCSharpSuperInterfaceConstructors(f, c->super(), prefixed_name, c->pack());
  block.clear();
  if (constructors_ > 0 && !parameterless_) {
    kParameterless.append_to(block, {{"owner", naming_->identifier(name)}});
  }
  kBodyClose.append_to(block, {});
  write_block(f, block);
  TARVO_CHECKPOINT();
  return f;
}

void Writer::doCSharpInterfaceMethods(FILE* f, const char* interface_name,
                                   const char* class_name,
                                   const char* class_pack) {
  exut.trace_entry("JYN.doCSharpInterfaceMethods");
  const tarvo_gen::OfferedName offer = tarvo_gen::offered_name(interface_name, class_pack);
  exut.dump_text("Nam", offer.full);
  exut.dump_text("Nam", offer.name);
  exut.dump_text("pack", offer.pack.c_str());

  // The trace names every interface a walk of the list passes before the
  // match (all of them when there is none): found through an index, the
  // lines written from one text made for the list.
  const tarvo_gen::InterfaceLines::Found found = Steps::state(m_).interface_lines.find(
      m_.interface_list, offer.pack.c_str(), offer.name);
  con_write(found.passed.data(), found.passed.size());
  InterfaceRecord* match = found.record;
  if (match == nullptr) tarvo_gen::refuse_missing_offer(offer);
  doCSharpMethods(f, class_name, interface_name, match->methods(), 'M');
  // The members of the interfaces it extends, where the naming asks for
  // them; an interface already being written is not entered again.
  interfaces_open_.push_back(match);
  for (const std::string& extended : naming_->extended(match)) {
    InterfaceRecord* next = Steps::find_interface_in(
        m_, extended.substr(0, extended.rfind('.')).c_str(),
        extended.c_str() + extended.rfind('.') + 1);
    bool open = false;
    for (const InterfaceRecord* i : interfaces_open_) open = open || i == next;
    if (!open) doCSharpInterfaceMethods(f, extended.c_str(), class_name, class_pack);
  }
  interfaces_open_.pop_back();
}

void Writer::doCSharpSuperInterfaceConstructors(FILE* f, ClassRecord* super_class,
                                             const char* class_name,
                                             const char* class_pack) {
  exut.trace_entry("JYN.doCSharpSuperInterfaceConstructors");
  if (exut.starts_with(class_name, "C_Abstr")) return;
  // Of the ancestors' members only the constructors are written.
  if (super_class != nullptr) members_flag = 0;
  // Nearest ancestor first; those that offer nothing write nothing.
  for (ClassRecord* a = Steps::offering_ancestor(m_, super_class); a != nullptr;
       a = Steps::offering_ancestor(m_, a->super())) {
    for (InterfaceRecord* o = a->offers(); o != nullptr; o = o->next()) {
      doCSharpInterfaceMethods(f, or_null(o->name()), class_name, class_pack);
    }
  }
}

FILE* Writer::doCSharpInterface(FILE* f, const char* prefixed_name) {
  exut.trace_entry("JYN.doCSharpInterface");
  static const Template kHead(
      "\n"
      "\n"
      "\n   public interface $name$", tarvo_gen::kCompilableInterfaceHead);
  static const Template kBase(": $base$", " : $base$");
  const char* name = drop_prefix2(prefixed_name);
  start_type(nullptr);
  print(f, kHead, {{"name", naming_->identifier(name)}});
  InterfaceRecord* i = Steps::find_interface_in(m_, current_namespace, name);
  if (i == nullptr) {
    exut.append_msg("System: I_, no spec for: %s.%s", current_namespace,
                    prefixed_name);
    TARVO_RAISE(kUnit);
  }
  design_place::checking_scope here(Steps::places(m_), i->entry_at);
  inherit_keys(i);
  Composed& block = out_.scratch(Output::kInterfaceBlock);
  if (i->extends() != nullptr) {
    kBase.append_to(block, {{"base", naming_->base(i->extends(), i->pack())}});
  }
  kBodyOpen.append_to(block, {{"separator_comment", m_.separator_comment}});
  write_block(f, block);
  doCSharpMethods(f, prefixed_name, "", i->methods(), 'I');
  print(f, kBodyClose, {});
  TARVO_CHECKPOINT();
  return f;
}

int32_t Writer::doCSharpMethod_in_Interface(FILE* f, MemberRecord* me,
                                         const char* owner, int32_t n) {
  exut.trace_entry("JYN.doCSharpMethod_in_Interface");
  // C# before version 8 refuses an access modifier on an interface member.
  static const Template kProperty(
      "$separate$"
      "\n   public $name$ { get ; set ; }$!type$",
      "$separate$"
      "\n        $type$ $name$ { get; set; }");
  static const Template kTypedMethod(
      "$separate$"
      "\n   public $type$ $name$$parameters$ ;",
      "$separate$"
      "\n        $type$ $name$$parameters$;");
  static const Template kVoidMethod(
      "$separate$"
      "\n   public void $name$$parameters$ ;",
      "$separate$"
      "\n        void $name$$parameters$;");
  tarvo_gen::check_member(f, me);
  // Interfaces declare no constructors, and the member does not count.
  if (strcmp(me->name(), "constructor") == 0) return n - 1;
  const char* separate = n > 1 ? "\n" : "";
  setParameterList(me);
  if (member_body(me->Art) == MemberBody::kProperty) {
    print(f, kProperty, {{"separate", separate},
                         {"name", naming_->identifier(me->name())},
                         {"type", naming_->interface_type(or_null(me->returns()), current_namespace)}});
  } else if (naming_->returns(me) != nullptr) {
    // The notation writes the type as the design does: its interfaces do
    // not map it.
    print(f, kTypedMethod, {{"separate", separate},
                            {"type", naming_->interface_type(me->returns(), current_namespace)},
                            {"name", naming_->identifier(me->name())},
                            {"parameters", parameter_text}});
  } else {
    print(f, kVoidMethod, {{"separate", separate},
                           {"name", naming_->identifier(me->name())},
                           {"parameters", parameter_text}});
  }
  return n;
}

namespace tarvo_gen {

void Writer::inherit_keys(const InterfaceRecord* face) {
  if (!naming_->one_member_per_name()) return;
  // The members of the interfaces it extends are the interface's by
  // inheritance: one alike is not declared again (member_checks.cc has
  // refused those that differ).  Interfaces declare no constructors.
  interfaces_open_.assign(1, face);
  for (std::vector<std::string> up = naming_->extended(face); !up.empty();) {
    const size_t dot = up.front().rfind('.');
    InterfaceRecord* i = Steps::find_interface_in(m_, up.front().substr(0, dot).c_str(),
                                                  up.front().c_str() + dot + 1);
    if (i == nullptr ||
        std::find(interfaces_open_.begin(), interfaces_open_.end(), i) != interfaces_open_.end()) {
      break;
    }
    interfaces_open_.push_back(i);
    for (const MemberRecord* me = i->methods(); me != nullptr; me = me->next()) {
      if (strcmp(or_null(me->name()), "constructor") != 0) add_key(or_null(me->name()), false);
    }
    up = naming_->extended(i);
  }
  interfaces_open_.clear();
}

}  // namespace tarvo_gen
