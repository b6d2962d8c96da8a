// The checks that run before anything of an earlier run is removed: the
// output places, the member kinds the writers will meet, and the emptied
// code root.
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "exec_ut/exec_ut.h"
#include "generators/gen_steps.h"
#include "generators/gen_util.h"
#include "generators/writer.h"
#include "notation/JYN.h"
#include "safe_uts/safe_uts.h"

namespace tarvo_gen {

namespace {

// One file the walks will write, by the path the writer forms, with the
// package that writes it.
struct Output {
  std::string path;
  const char* pack;
};

// A name that some host misreads is refused when this host is one of
// them; elsewhere it is written, and standard error says that the tree
// cannot be checked out on such a host.
void refuse_or_warn(JYN& m, bool misread_here, const std::string& what,
                    const char* remedy) {
  if (misread_here) {
    exut.append_msg("User: %s: %s", what.c_str(), remedy);
    TARVO_RAISE(kUnit);
  }
  Steps::places(m).warn_design(design_notes::kNotForWindows, what.c_str());
}

// Two packages whose files differ only in letter case: one file where
// names ignore it.
void check_letter_case(JYN& m, const std::vector<Output>& outputs, bool ignores_case) {
  std::map<std::string, const Output*> by_folded;
  for (const Output& out : outputs) {
    const std::string spelled = host_spelling(out.path);
    auto [it, fresh] = by_folded.emplace(safe_uts::fold_case(spelled), &out);
    // One spelling is one file everywhere: the same package twice.
    if (fresh || host_spelling(it->second->path) == spelled) continue;
    refuse_or_warn(m, ignores_case,
                   "packages " + std::string(or_null(it->second->pack)) + " and " +
                       or_null(out.pack) + (ignores_case ? " would write " : " write ") +
                       it->second->path + " and " + out.path +
                       ", one file where names ignore letter case",
                   "give them names that differ in more than letter case");
  }
}

// Every part of every path: no longer than the host allows, and no device.
void check_name_steps(JYN& m, const std::vector<Output>& outputs,
                      const safe_uts::HostNames& host) {
  std::set<std::string> told;
  for (const Output& out : outputs) {
    const std::string spelled = host_spelling(out.path);
    for (size_t at = 0; at < spelled.size();) {
      size_t n = spelled.find('/', at);
      if (n == std::string::npos) n = spelled.size();
      // A name longer than the host allows cannot be made at all.
      if (n - at > host.longest_step) {
        exut.append_msg("User: package %s would write %s, whose part %.40s... is longer than "
                        "the %zu bytes a name may have here",
                        or_null(out.pack), out.path.c_str(), spelled.c_str() + at,
                        host.longest_step);
        TARVO_RAISE(kUnit);
      }
      if (safe_uts::is_device_name(spelled.data() + at, n - at) && told.insert(spelled).second) {
        refuse_or_warn(m, host.device_names,
                       "package " + std::string(or_null(out.pack)) +
                           (host.device_names ? " would write " : " writes ") + out.path +
                           ", whose part \"" + spelled.substr(at, n - at) +
                           "\" names a device on Windows",
                       "give the package another name");
      }
      at = n + 1;
    }
  }
}

}  // namespace

// The interpreter's exit status is not examined: a removal that failed (a
// locked file, a full disk) would otherwise leave old files beside the new
// tree of a run that reports success.  A root that is not there yet is
// empty.
void Steps::check_emptied(const char* root) {
  std::vector<std::string> left;
  bool listed = safe_ut.ok_folder_names(root, &left);
  if (listed && left.empty()) return;
  exut.append_msg("System: cannot empty the code root %s%s%s", root,
                  left.empty() ? "" : ": left over: ",
                  left.empty() ? "" : left[0].c_str());
  TARVO_RAISE(kUnit);
}

void Steps::check_output_places(JYN& m, const char* folder) {
  exut.trace_entry("JYN.check_output_places");

  // Every file the walks will write.
  std::vector<Output> outputs;
  std::vector<std::string> csharp_packs;  // kept for the texts' lifetime
  Btree_elem st;
  for (uint32_t s = m.type_index.GetFirst(st); s != 0; s = m.type_index.Next(st)) {
    if (st.c[0] != '+') continue;  // only named: no file of its own
    const char* tilde = strchr(st.k, '~');
    if (tilde == nullptr) continue;  // doCSharp reports it with its dumps
    std::string pack(st.k, tilde - st.k);
    if (!csharp_packs.empty() && csharp_packs.back() == pack) continue;
    check_package_stays_inside(pack.c_str());
    csharp_packs.push_back(pack);
  }
  for (const std::string& pack : csharp_packs) {
    outputs.push_back({package_file(folder, pack.c_str(), ".cs"),
                       pack.c_str()});
  }
  for (const char* pack : m.xml_packages) {
    check_package_stays_inside(pack);
    outputs.push_back({schema_file(m.codeRoot, pack), pack});
  }

  std::map<std::string, const char*> by_spelling;
  for (const Output& out : outputs) {
    place_unpacked(m, out.pack), safe_ut.check_file_name(out.path.c_str());
    std::string key = host_spelling(out.path);
    auto [it, fresh] = by_spelling.emplace(key, out.pack);
    // The same package twice in the table of schemas writes its one file
    // twice; only two different names for one file lose a file.
    if (!fresh && strcmp(it->second, or_null(out.pack)) != 0) {
      exut.append_msg(
          "User: packages %s and %s would write the same file %s: give them "
          "names that differ in more than separators",
          it->second, or_null(out.pack), out.path.c_str());
      TARVO_RAISE(kUnit);
    }
  }
  // A file of one package where another needs a folder: neither could be
  // written.
  for (const auto& [key, pack] : by_spelling) {
    for (size_t slash = key.find('/', 1); slash != std::string::npos;
         slash = key.find('/', slash + 1)) {
      auto it = by_spelling.find(key.substr(0, slash));
      if (it == by_spelling.end()) continue;
      exut.append_msg(
          "User: packages %s and %s cannot both be written: the file of %s "
          "stands where %s needs the folder %s",
          it->second, pack, it->second, pack, key.substr(0, slash).c_str());
      TARVO_RAISE(kUnit);
    }
  }
  const safe_uts::HostNames host = safe_uts::host_names();
  check_letter_case(m, outputs, host.ignores_case);
  check_name_steps(m, outputs, host);
  TARVO_CHECKPOINT();
}

void Steps::check_written_members(JYN& m) {
  exut.trace_entry("JYN.check_written_members");
  // The records the C# walk writes: each specified type of the index (an
  // interface's entry reaches the members its classes write for it); the
  // walk reports records it would not find.  The reader noted each member
  // of a kind the writers refuse: with none noted, none is walked for.
  auto check_list = [&m](const MemberRecord* list) {
    for (const MemberRecord* me = list; me != nullptr; me = me->next()) {
      Steps::place_refused_member(m, me, 't'), check_member_kind(me);
    }
  };
  Btree_elem st;
  const bool any = has_refused_members(m);
  for (uint32_t s = any ? m.type_index.GetFirst(st) : 0; s != 0; s = m.type_index.Next(st)) {
    if (st.c[0] != '+' || st.c[1] == 0 || (st.c[2] != 'C' && st.c[2] != 'I')) continue;
    const char* tilde = strchr(st.k, '~');
    if (tilde == nullptr) continue;
    std::string pack(st.k, tilde - st.k);
    const char* name = drop_prefix2(st.c + 2);
    // A refused member is refused for its type's entry.
    if (st.c[2] == 'I') {
      if (InterfaceRecord* i = Steps::find_interface_in(m, pack.c_str(), name)) {
        design_place::checking_scope here(places(m), i->entry_at);
        check_list(i->methods());
      }
    } else if (strchr(name, '.') == nullptr) {  // else the class writer skips it
      if (ClassRecord* c = Steps::find_class_in(m, pack.c_str(), name)) {
        design_place::checking_scope here(places(m), c->entry_at);
        check_list(c->methods());
      }
    }
  }
  TARVO_CHECKPOINT();
}

void Steps::place_refused_member(JYN& m, const MemberRecord* me, char kind) {
  if (m.refused_members_.empty() || me->Art != kind) return;
  for (const auto& [member, at] : m.refused_members_) {
    if (member != me) continue;
    if (at != design_place::kNone) m.design_place_.checking_at(at);
    if (me->Art == 't') {
      m.design_place_.explain(design_notes::kStaticMember, me->name());
    } else {
      m.design_place_.explain(design_notes::kConstructorName, me->name());
    }
    return;
  }
}

void Steps::place_unpacked(JYN& m, const char* pack) {
  if (pack == nullptr || strcmp(pack, "(null)") != 0) return;
  long first = design_place::kNone;
  const char* kind = "class";
  const char* name = "";
  for (const ClassRecord* c = m.class_list; c != nullptr; c = c->next()) {
    if (c->pack() == nullptr && (first == design_place::kNone || c->entry_at < first)) {
      first = c->entry_at;
      kind = "class";
      name = c->name();
    }
  }
  for (const InterfaceRecord* i = m.interface_list; i != nullptr; i = i->next()) {
    if (i->pack() == nullptr && (first == design_place::kNone || i->entry_at < first)) {
      first = i->entry_at;
      kind = "interface";
      name = i->name();
    }
  }
  if (first == design_place::kNone) return;
  m.design_place_.checking_at(first);
  m.design_place_.explain(design_notes::kBeforeAnyPack, kind, name);
}

namespace {

// What the C# writers refuse in the members they write for a class (the
// class's own and those of every interface it offers) beyond their kinds,
// which check_written_members has refused already: a constructor named
// otherwise, explained at the member's own line.
void check_class_members(JYN& m, const MemberRecord* list) {
  if (!Steps::has_refused_members(m)) return;
  for (const MemberRecord* me = list; me != nullptr; me = me->next()) {
    Steps::place_refused_member(m, me, 'c');
    check_constructor_name(me);
  }
}

// An offered interface as the class writer looks it up: the dumps and the
// message it shows when there is none.
void check_offer(JYN& m, const char* interface_name, const char* class_pack) {
  const OfferedName offer = offered_name(interface_name, class_pack);
  InterfaceRecord* match = Steps::find_interface_in(m, offer.pack.c_str(), offer.name);
  if (match == nullptr) {
    exut.dump_text("Nam", offer.full);
    exut.dump_text("Nam", offer.name);
    exut.dump_text("pack", offer.pack.c_str());
    refuse_missing_offer(offer);
  }
  check_class_members(m, match->methods());
}

}  // namespace

void Steps::check_written_types(JYN& m) {
  // The entries in the order the walk meets them, each refused as its
  // writer would refuse it, with its dumps and its message.
  Btree_elem st;
  for (uint32_t s = m.type_index.GetFirst(st); s != 0; s = m.type_index.Next(st)) {
    if (st.c[0] == 0 || st.c[1] == 0 || (st.c[2] != 'C' && st.c[2] != 'I')) {
      exut.dump_text("st.c", st.c);
      TARVO_RAISE(kUnit);
    }
    if (st.c[0] == '-') continue;
    const char* tilde = strchr(st.k, '~');
    if (tilde == nullptr) {
      exut.dump_text("st.k", st.k);
      exut.dump_text("st.c", st.c);
      TARVO_RAISE(kUnit);
    }
    if ((size_t)(tilde - st.k) >= sizeof Writer::current_namespace) {
      exut.dump_text("st.k", st.k);
      TARVO_RAISE(kUnit);
    }
    const std::string pack(st.k, tilde - st.k);
    const char* prefixed_name = st.c + 2;
    const char* name = drop_prefix2(prefixed_name);
    if (st.c[2] == 'I') {
      if (Steps::find_interface_in(m, pack.c_str(), name) == nullptr) {
        exut.append_msg("System: I_, no spec for: %s.%s", pack.c_str(), prefixed_name);
        TARVO_RAISE(kUnit);
      }
      continue;
    }
    if (strchr(name, '.') != nullptr) continue;  // the class writer skips it
    ClassRecord* c = Steps::find_class_in(m, pack.c_str(), name);
    design_place::checking_scope here(places(m), c != nullptr ? c->entry_at : design_place::kNone);
    check_class_name(name);
    if (c == nullptr) {
      exut.append_msg("System: C_, no spec for: %s.%s", pack.c_str(), name);
      TARVO_RAISE(kUnit);
    }
    check_class_members(m, c->methods());
    for (InterfaceRecord* o = c->offers(); o != nullptr; o = o->next()) {
      check_offer(m, or_null(o->name()), c->pack());
    }
    if (exut.starts_with(prefixed_name, "C_Abstr")) continue;
    for (ClassRecord* a = offering_ancestor(m, c->super()); a != nullptr;
         a = offering_ancestor(m, a->super())) {
      for (InterfaceRecord* o = a->offers(); o != nullptr; o = o->next()) {
        check_offer(m, or_null(o->name()), c->pack());
      }
    }
  }
}

}  // namespace tarvo_gen
