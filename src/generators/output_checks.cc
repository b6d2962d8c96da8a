// The checks that run before anything of an earlier run is removed: the
// output places, the member kinds the writers will meet, and the emptied
// code root.
#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "exec_ut/exec_ut.h"
#include "generators/gen_steps.h"
#include "generators/gen_util.h"
#include "notation/JYN.h"
#include "safe_uts/safe_uts.h"

namespace tarvo_gen {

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

  // Every file the walks will write, by its host spelling, with the
  // package that writes it.
  struct Output {
    std::string path;  // as the writer forms it
    const char* pack;
  };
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
  TARVO_CHECKPOINT();
}

void Steps::check_written_members(JYN& m) {
  exut.trace_entry("JYN.check_written_members");
  // The records the C# walk writes: each specified type of the index.  The
  // members a class writes for an interface it offers are that interface's
  // record, which the interface's own entry reaches.  Records that the
  // walk would not find are left to it: it reports them with its own
  // messages.
  auto check_list = [&m](const MemberRecord* list) {
    for (const MemberRecord* me = list; me != nullptr; me = me->next) {
      Steps::place_refused_member(m, me, 't'), check_member_kind(me);
    }
  };
  Btree_elem st;
  for (uint32_t s = m.type_index.GetFirst(st); s != 0; s = m.type_index.Next(st)) {
    if (st.c[0] != '+' || st.c[1] == 0 || (st.c[2] != 'C' && st.c[2] != 'I')) continue;
    const char* tilde = strchr(st.k, '~');
    if (tilde == nullptr) continue;
    std::string pack(st.k, tilde - st.k);
    const char* name = drop_prefix2(st.c + 2);
    // A refused member is refused for its type's entry.
    if (st.c[2] == 'I') {
      if (InterfaceRecord* i = Steps::find_interface_in(m, pack.c_str(), name)) {
        design_place::checking_scope here(places(m), i->entry_at);
        check_list(i->methods);
      }
    } else if (strchr(name, '.') == nullptr) {  // else the class writer skips it
      if (ClassRecord* c = Steps::find_class_in(m, pack.c_str(), name)) {
        design_place::checking_scope here(places(m), c->entry_at);
        check_list(c->methods);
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
      m.design_place_.explain(design_notes::kStaticMember, me->name);
    } else {
      m.design_place_.explain(design_notes::kConstructorName, me->name);
    }
    return;
  }
}

void Steps::place_unpacked(JYN& m, const char* pack) {
  if (pack == nullptr || strcmp(pack, "(null)") != 0) return;
  long first = design_place::kNone;
  const char* kind = "class";
  const char* name = "";
  for (const ClassRecord* c = m.class_list; c != nullptr; c = c->next) {
    if (c->pack == nullptr && (first == design_place::kNone || c->entry_at < first)) {
      first = c->entry_at;
      kind = "class";
      name = c->name;
    }
  }
  for (const InterfaceRecord* i = m.interface_list; i != nullptr; i = i->next) {
    if (i->pack == nullptr && (first == design_place::kNone || i->entry_at < first)) {
      first = i->entry_at;
      kind = "interface";
      name = i->name;
    }
  }
  if (first == design_place::kNone) return;
  m.design_place_.checking_at(first);
  m.design_place_.explain(design_notes::kBeforeAnyPack, kind, name);
}

}  // namespace tarvo_gen
