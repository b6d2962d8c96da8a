// The checks that run before anything of an earlier run is removed: the
// output places, the member kinds the writers will meet, and the emptied
// code root.
#include <cctype>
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
#include "notation/member_kinds.h"
#include "safe_uts/safe_uts.h"

namespace tarvo_gen {

namespace {

// One file the walks will write, by the path the writer forms, with the
// package that writes it, and where the walks write it.
struct OutputFile {
  std::string path;
  const char* pack;
  uint64_t major;
  uint64_t minor;
};

// A refusal that concerns two outputs is met when the later is written.
const OutputFile& later(const OutputFile& a, const OutputFile& b) {
  return (a.major != b.major ? a.major > b.major : a.minor > b.minor) ? a : b;
}

// A refused file: the writing stops there, and never reaches the types of
// its package.
void mark_refused(JYN& m, const OutputFile& out) {
  auto& state = Steps::state(m);
  (out.major >> 62 == walk_order::schema(0) >> 62 ? state.refused_schemas : state.refused_files)
      .emplace(or_null(out.pack));
}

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
void check_letter_case(JYN& m, const std::vector<OutputFile>& outputs, bool ignores_case) {
  std::map<std::string, const OutputFile*> by_folded;
  for (const OutputFile& out : outputs) {
    const std::string spelled = host_spelling(out.path);
    const auto placed = by_folded.emplace(safe_uts::fold_case(spelled), &out);
    const auto it = placed.first;
    const bool fresh = placed.second;
    // One spelling is one file everywhere: the same package twice.
    if (fresh || host_spelling(it->second->path) == spelled) continue;
    const OutputFile& met = later(*it->second, out);
    const bool passed = check_item(met.major, met.minor, [&] {
      refuse_or_warn(m, ignores_case,
                     "packages " + std::string(or_null(it->second->pack)) + " and " +
                         or_null(out.pack) + (ignores_case ? " would write " : " write ") +
                         it->second->path + " and " + out.path +
                         ", one file where names ignore letter case",
                     "give them names that differ in more than letter case");
    });
    if (!passed) mark_refused(m, met);
  }
}

// What a host with device names and drives makes of one path step other
// than the bytes it is: a device, a name it cuts (a dot or blank at the
// end), a stream of a file (a ':' anywhere but in the drive "x:" that
// begins a path).  Null when it takes the step as it is.
const char* misread_step(const std::string& spelled, size_t at, size_t n) {
  const char* step = spelled.data() + at;
  if (safe_uts::is_device_name(step, n)) return "names a device on Windows";
  if (safe_uts::step_trails(step, n)) return "ends in a dot or a blank, which Windows drops";
  const bool drive = at == 0 && n == 2 && step[1] == ':' && isalpha((unsigned char)step[0]);
  if (!drive && memchr(step, ':', n) != nullptr) return "holds a ':', which Windows reads as a stream";
  return nullptr;
}

// A file the host could write but not open or remove again, or in a folder
// it could not make: the next run could not empty the tree.
void check_path_length(const OutputFile& out, const safe_uts::HostNames& host) {
  if (host.longest_file_path == 0) return;
  const size_t file = safe_uts::full_length(out.path.c_str());
  const size_t slash = out.path.find_last_of("/\\");
  const size_t folder =
      slash == std::string::npos ? 0 : safe_uts::full_length(out.path.substr(0, slash).c_str());
  if (file <= host.longest_file_path && folder <= host.longest_folder_path) return;
  const bool file_too_long = file > host.longest_file_path;
  exut.append_msg(
      "User: package %s would write %s, whose %s has %zu characters from the drive on, more "
      "than the %zu this host opens and removes again: choose a shorter code root or package "
      "name",
      or_null(out.pack), out.path.c_str(), file_too_long ? "path" : "folder",
      file_too_long ? file : folder, file_too_long ? host.longest_file_path : host.longest_folder_path);
  TARVO_RAISE(kUnit);
}

// The code root's own name, once, whatever the design writes below it.
void check_root_steps(JYN& m, const safe_uts::HostNames& host) {
  const std::string spelled = host_spelling(m.codeRoot);
  for (size_t at = 0; at < spelled.size();) {
    size_t n = spelled.find('/', at);
    if (n == std::string::npos) n = spelled.size();
    const char* misread = misread_step(spelled, at, n - at);
    if (misread != nullptr) {
      check_item(walk_order::kCodeRoot, 0, [&] {
        refuse_or_warn(m, host.device_names,
                       "code root " + std::string(m.codeRoot) + ": its part \"" +
                           spelled.substr(at, n - at) + "\" " + misread,
                       "choose another code root");
      });
      return;
    }
    at = n + 1;
  }
}

// Every part of every path below the code root: no longer than the host
// allows, and nothing the host misreads.
void check_name_steps(JYN& m, const std::vector<OutputFile>& outputs, const safe_uts::HostNames& host) {
  std::set<std::string> told;
  // Where the steps below the root begin in an output's spelling.
  const std::string root = host_spelling(m.codeRoot);
  const size_t below = root == "." ? 0 : root.size() + 1;
  for (const OutputFile& out : outputs) {
    const std::string spelled = host_spelling(out.path);
    const bool passed = check_item(out.major, out.minor, [&] {
      for (size_t at = 0; at < spelled.size();) {
        size_t n = spelled.find('/', at);
        if (n == std::string::npos) n = spelled.size();
        // A name longer than the host allows cannot be made at all.
        if (n - at > host.longest_step) {
          exut.append_msg(
              "User: package %s would write %s, whose part %.40s... is longer than "
              "the %zu bytes a name may have here",
              or_null(out.pack), out.path.c_str(), spelled.c_str() + at, host.longest_step);
          TARVO_RAISE(kUnit);
        }
        const char* misread = at >= below ? misread_step(spelled, at, n - at) : nullptr;
        if (misread != nullptr && told.insert(spelled).second) {
          refuse_or_warn(m, host.device_names,
                         "package " + std::string(or_null(out.pack)) +
                             (host.device_names ? " would write " : " writes ") + out.path +
                             ", whose part \"" + spelled.substr(at, n - at) + "\" " + misread,
                         "give the package another name");
        }
        at = n + 1;
      }
      check_path_length(out, host);
    });
    if (!passed) mark_refused(m, out);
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

  // Every file the walks will write: a package's C# file where its first
  // written entry stands in the index, the schemas last package first.
  std::vector<OutputFile> outputs;
  std::vector<std::pair<std::string, uint64_t>> csharp_packs;  // kept for the texts' lifetime
  Btree_elem st;
  uint64_t ordinal = 0;
  std::string last_pack;
  bool any_pack = false;
  for (uint32_t s = m.type_index.GetFirst(st); s != 0; s = m.type_index.Next(st), ++ordinal) {
    if (st.c[0] != '+') continue;  // only named: no file of its own
    const char* tilde = strchr(st.k, '~');
    if (tilde == nullptr) continue;  // doCSharp reports it with its dumps
    std::string pack(st.k, tilde - st.k);
    if (any_pack && last_pack == pack) continue;
    any_pack = true;
    last_pack = pack;
    const uint64_t major = walk_order::csharp_entry(ordinal);
    // A package refused here has no file to check further.
    if (check_item(major, walk_order::kFile, [&] { check_package_stays_inside(pack.c_str()); })) {
      csharp_packs.emplace_back(std::move(pack), major);
    } else {
      Steps::state(m).refused_files.emplace(pack);
    }
  }
  for (const auto& [pack, major] : csharp_packs) {
    outputs.push_back(
        {package_file(folder, pack.c_str(), ".cs"), pack.c_str(), major, walk_order::kFile});
  }
  const size_t schemas = m.xml_packages.size();
  for (size_t k = 0; k < schemas; ++k) {
    const char* pack = m.xml_packages[k];
    const uint64_t major = walk_order::schema(schemas - 1 - k);
    if (check_item(major, 0, [&] { check_package_stays_inside(pack), check_schema_not_hidden(pack); })) {
      outputs.push_back({schema_file(m.codeRoot, pack), pack, major, 0});
    } else {
      Steps::state(m).refused_schemas.emplace(or_null(pack));
    }
  }

  // The folders the walks make, checked as their maker checks them.
  const safe_uts::HostNames host = safe_uts::host_names();
  check_root_steps(m, host);
  safe_ut.check_folder_path(folder, true);
  std::vector<OutputFile> sound;
  for (const OutputFile& out : outputs) {
    if (check_item(out.major, out.minor, [&] {
          place_unpacked(m, out.pack), safe_ut.check_file_name(out.path.c_str());
          safe_ut.check_folder_path(out.path.c_str(), false);
        })) {
      sound.push_back(out);
    } else {
      mark_refused(m, out);
    }
  }
  std::map<std::string, const OutputFile*> by_spelling;
  for (const OutputFile& out : sound) {
    std::string key = host_spelling(out.path);
    const auto placed = by_spelling.emplace(key, &out);
    const auto it = placed.first;
    const bool fresh = placed.second;
    // The same package twice in the table of schemas writes its one file
    // twice; only two different names for one file lose a file.
    if (fresh || strcmp(or_null(it->second->pack), or_null(out.pack)) == 0) continue;
    const OutputFile& met = later(*it->second, out);
    mark_refused(m, met);
    check_item(met.major, met.minor, [&] {
      exut.append_msg(
          "User: packages %s and %s would write the same file %s: give them "
          "names that differ in more than separators",
          or_null(it->second->pack), or_null(out.pack), out.path.c_str());
      TARVO_RAISE(kUnit);
    });
  }
  // A file of one package where another needs a folder: neither could be
  // written.
  for (const auto& entry : by_spelling) {
    const std::string& key = entry.first;
    const OutputFile* out = entry.second;
    for (size_t slash = key.find('/', 1); slash != std::string::npos;
         slash = key.find('/', slash + 1)) {
      auto it = by_spelling.find(key.substr(0, slash));
      if (it == by_spelling.end()) continue;
      const OutputFile& met = later(*it->second, *out);
      mark_refused(m, met);
      check_item(met.major, met.minor, [&] {
        exut.append_msg(
            "User: packages %s and %s cannot both be written: the file of %s "
            "stands where %s needs the folder %s",
            or_null(it->second->pack), or_null(out->pack), or_null(it->second->pack),
            or_null(out->pack), key.substr(0, slash).c_str());
        TARVO_RAISE(kUnit);
      });
    }
  }
  check_letter_case(m, sound, host.ignores_case);
  check_name_steps(m, sound, host);
  TARVO_CHECKPOINT();
}

void Steps::check_written_members(JYN& m) {
  exut.trace_entry("JYN.check_written_members");
  // The records the C# walk writes: each specified type of the index (an
  // interface's entry reaches the members its classes write for it); the
  // walk reports records it would not find.  The reader noted each member
  // of a kind the writers refuse: with none noted, none is walked for.
  // Each member is an item of its own: every refused one is listed.
  uint64_t major = 0;
  auto check_list = [&m, &major](const MemberRecord* list, long entry_at) {
    for (const MemberRecord* me = list; me != nullptr; me = me->next()) {
      check_item(major, walk_order::kMembers, [&] {
        design_place::checking_scope here(places(m), entry_at);
        Steps::place_refused_member(m, me, 't'), check_member_kind(me);
      });
    }
  };
  Btree_elem st;
  const bool any = has_refused_members(m);
  uint64_t ordinal = 0;
  for (uint32_t s = any ? m.type_index.GetFirst(st) : 0; s != 0;
       s = m.type_index.Next(st), ++ordinal) {
    if (st.c[0] != '+' || st.c[1] == 0 || (st.c[2] != 'C' && st.c[2] != 'I')) continue;
    const char* tilde = strchr(st.k, '~');
    if (tilde == nullptr) continue;
    std::string pack(st.k, tilde - st.k);
    if (state(m).refused_files.count(pack) != 0) continue;
    const char* name = drop_prefix2(st.c + 2);
    major = walk_order::csharp_entry(ordinal);
    // A refused member is refused for its type's entry.
    if (st.c[2] == 'I') {
      if (InterfaceRecord* i = Steps::find_interface_in(m, pack.c_str(), name)) {
        check_list(i->methods(), i->entry_at);
      }
    } else if (strchr(name, '.') == nullptr) {  // else the class writer skips it
      if (ClassRecord* c = Steps::find_class_in(m, pack.c_str(), name)) {
        check_list(c->methods(), c->entry_at);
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
// class's own and those of every interface it offers): a constructor named
// otherwise, explained at the member's own line; in an offered interface
// also the member kinds that check_written_members refuses at the
// interface's own entry, since the class's entry comes first in the walk.
bool refused_here(const JYN& m, const MemberRecord* me, bool kinds) {
  if (!Steps::has_refused_members(m)) return false;
  const MemberBody body = member_body(me->Art);
  return (kinds && body == MemberBody::kNone) ||
         (body == MemberBody::kConstructor && strcmp(me->name(), "constructor") != 0);
}

void check_class_member(JYN& m, const MemberRecord* me, bool kinds) {
  if (!refused_here(m, me, kinds)) return;
  if (kinds) Steps::place_refused_member(m, me, 't'), check_member_kind(me);
  Steps::place_refused_member(m, me, 'c');
  check_constructor_name(me);
}

// An offered interface as the class writer looks it up: the dumps it
// shows and the message when there is none; the dumps also before a
// refusal of one of its members.
void check_offer(JYN& m, const char* interface_name, const char* class_pack) {
  const OfferedName offer = offered_name(interface_name, class_pack);
  InterfaceRecord* match = Steps::find_interface_in(m, offer.pack.c_str(), offer.name);
  bool refused = match == nullptr;
  for (const MemberRecord* me = match != nullptr ? match->methods() : nullptr;
       me != nullptr && !refused; me = me->next()) {
    refused = refused_here(m, me, true);
  }
  if (!refused) return;
  exut.dump_text("Nam", offer.full);
  exut.dump_text("Nam", offer.name);
  exut.dump_text("pack", offer.pack.c_str());
  if (match == nullptr) refuse_missing_offer(offer);
  for (const MemberRecord* me = match->methods(); me != nullptr; me = me->next()) {
    check_class_member(m, me, true);
  }
}

}  // namespace

void Steps::check_written_types(JYN& m) {
  // The entries in the order the walk meets them, each refused as its
  // writer would refuse it, with its dumps and its message.  The type's
  // name, each member and each offer are items of their own.
  Btree_elem st;
  uint64_t ordinal = 0;
  for (uint32_t s = m.type_index.GetFirst(st); s != 0; s = m.type_index.Next(st), ++ordinal) {
    const uint64_t major = walk_order::csharp_entry(ordinal);
    ClassRecord* c = nullptr;
    std::string pack;
    const bool named = check_item(major, walk_order::kEntry, [&] {
      if (st.c[0] == 0 || st.c[1] == 0 || (st.c[2] != 'C' && st.c[2] != 'I')) {
        exut.dump_text("st.c", st.c);
        TARVO_RAISE(kUnit);
      }
      if (st.c[0] == '-') return;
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
      pack.assign(st.k, tilde - st.k);
    });
    if (!named || st.c[0] == '-' || state(m).refused_files.count(pack) != 0) continue;
    const char* prefixed_name = st.c + 2;
    const char* name = drop_prefix2(prefixed_name);
    if (st.c[2] == 'I') {
      check_item(major, walk_order::kTypeName, [&] {
        if (Steps::find_interface_in(m, pack.c_str(), name) == nullptr) {
          exut.append_msg("System: I_, no spec for: %s.%s", pack.c_str(), prefixed_name);
          TARVO_RAISE(kUnit);
        }
      });
      continue;
    }
    if (strchr(name, '.') != nullptr) continue;  // the class writer skips it
    c = Steps::find_class_in(m, pack.c_str(), name);
    const long entry_at = c != nullptr ? c->entry_at : design_place::kNone;
    const bool found = check_item(major, walk_order::kTypeName, [&] {
      design_place::checking_scope here(places(m), entry_at);
      check_class_name(name);
      if (c == nullptr) {
        exut.append_msg("System: C_, no spec for: %s.%s", pack.c_str(), name);
        TARVO_RAISE(kUnit);
      }
    });
    if (!found || c == nullptr) continue;
    for (const MemberRecord* me = c->methods(); me != nullptr && has_refused_members(m);
         me = me->next()) {
      check_item(major, walk_order::kMembers, [&] {
        design_place::checking_scope here(places(m), entry_at);
        check_class_member(m, me, false);
      });
    }
    auto offers = [&](ClassRecord* holder) {
      for (InterfaceRecord* o = holder->offers(); o != nullptr; o = o->next()) {
        check_item(major, walk_order::kMembers, [&] {
          design_place::checking_scope here(places(m), entry_at);
          check_offer(m, or_null(o->name()), c->pack());
        });
      }
    };
    offers(c);
    if (exut.starts_with(prefixed_name, "C_Abstr")) continue;
    for (ClassRecord* a = offering_ancestor(m, c->super()); a != nullptr;
         a = offering_ancestor(m, a->super())) {
      offers(a);
    }
  }
}

}  // namespace tarvo_gen
