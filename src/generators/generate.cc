// The generation driver: reads the design, empties the code root and
// writes the C# tree and the XML Schema files.
#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "exec_ut/exec_ut.h"
#include "generators/gen_util.h"
#include "notation/JYN.h"
#include "platform/fs.h"
#include "platform/shell.h"
#include "safe_uts/safe_uts.h"

using tarvo_gen::kUnit;
using tarvo_gen::or_null;
using tarvo_gen::put;

namespace {

// Lets go of the code root's lock however the run leaves `generate`.
struct HeldLock {
  explicit HeldLock(const char* root) : fd(safe_ut.ok_lock_folder(root)) {}
  ~HeldLock() { safe_ut.ok_unlock_folder(fd); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  int fd;
};

}  // namespace

void JYN::generate(const char* path) {
  exut.trace_entry("JYN.generate(");
  TARVO_CHECKPOINT();
  cash(path);
  current_namespace[0] = 0;
  std::string folder = std::string(codeRoot) + "/csharp";

  // Nothing may be removed or written before every place is known to be
  // sound and every refusal that the model alone decides has been made: a
  // refused design must leave the earlier output as it was.
  tarvo_gen::check_code_root(codeRoot, path);
  check_output_places(folder.c_str());
  check_written_members();

  // Environment references are expanded as the path operations expand
  // them, so that the folder locked and emptied is the folder written.
  char root[600];
  safe_ut.expand_env(root, codeRoot);
  // One run at a time empties and fills a code root: held until the last
  // file, the pretty-printer's included, is written and closed.
  HeldLock lock(root);
  // Once more now that the root exists and is held: a root spelled through
  // folders that were missing (".../new/..") names a folder only now.
  tarvo_gen::check_code_root(codeRoot, path);

  // Empty the code root, the folder itself staying (the wildcard takes
  // hidden names too); the interpreter sees the root as one quoted word.
  std::string command = "rm -rf " + shell_quote(root) + "/*";
  safe_ut.ok_system(command.c_str());
  check_emptied(root);
  TARVO_CHECKPOINT();
  if (suchefehler() != 0) TARVO_RAISE(kUnit);

  generate_CSharp(folder.c_str());
  if (suchefehler() != 0) TARVO_RAISE(kUnit);

  // Last entry first; the table is empty afterwards.
  while (!xml_packages.empty()) {
    const char* pack = xml_packages.back();
    xml_packages.pop_back();
    pack_to_XMLSchema(pack);
  }
  TARVO_CHECKPOINT();
}

// The interpreter's exit status is not examined: a removal that failed (a
// locked file, a full disk) would otherwise leave old files beside the new
// tree of a run that reports success.  A root that is not there yet is
// empty.
void JYN::check_emptied(const char* root) {
  std::vector<std::string> left;
  int saved = errno;
  int listed = fs_list(root, &left);
  if (listed != 0 && fs_missing(errno)) left.clear(), listed = 0;
  errno = saved;
  if (listed == 0 && left.empty()) return;
  exut.append_msg("System: cannot empty the code root %s%s%s", root,
                  left.empty() ? "" : ": left over: ",
                  left.empty() ? "" : left[0].c_str());
  TARVO_RAISE(kUnit);
}

void JYN::check_output_places(const char* folder) {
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
  for (uint32_t s = type_index.GetFirst(st); s != 0; s = type_index.Next(st)) {
    if (st.c[0] != '+') continue;  // only named: no file of its own
    const char* tilde = strchr(st.k, '~');
    if (tilde == nullptr) continue;  // doCSharp reports it with its dumps
    std::string pack(st.k, tilde - st.k);
    if (!csharp_packs.empty() && csharp_packs.back() == pack) continue;
    tarvo_gen::check_package_stays_inside(pack.c_str());
    csharp_packs.push_back(pack);
  }
  for (const std::string& pack : csharp_packs) {
    outputs.push_back({tarvo_gen::package_file(folder, pack.c_str(), ".cs"),
                       pack.c_str()});
  }
  for (const char* pack : xml_packages) {
    tarvo_gen::check_package_stays_inside(pack);
    outputs.push_back({tarvo_gen::schema_file(codeRoot, pack), pack});
  }

  std::map<std::string, const char*> by_spelling;
  for (const Output& out : outputs) {
    safe_ut.check_file_name(out.path.c_str());
    std::string key = tarvo_gen::host_spelling(out.path);
    auto [it, fresh] = by_spelling.emplace(key, out.pack);
    // The same package twice in the table of schemas writes its one file
    // twice; only two different names for one file lose a file.
    if (!fresh && strcmp(it->second, tarvo_gen::or_null(out.pack)) != 0) {
      exut.append_msg(
          "User: packages %s and %s would write the same file %s: give them "
          "names that differ in more than separators",
          it->second, tarvo_gen::or_null(out.pack), out.path.c_str());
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

void JYN::check_written_members() {
  exut.trace_entry("JYN.check_written_members");
  // The records the C# walk writes: each specified type of the index.  The
  // members a class writes for an interface it offers are that interface's
  // record, which the interface's own entry reaches.  Records that the
  // walk would not find are left to it: it reports them with its own
  // messages.
  auto check_list = [](const MemberRecord* list) {
    for (const MemberRecord* me = list; me != nullptr; me = me->next) {
      tarvo_gen::check_member_kind(me);
    }
  };
  Btree_elem st;
  for (uint32_t s = type_index.GetFirst(st); s != 0; s = type_index.Next(st)) {
    if (st.c[0] != '+' || st.c[1] == 0 || (st.c[2] != 'C' && st.c[2] != 'I')) continue;
    const char* tilde = strchr(st.k, '~');
    if (tilde == nullptr) continue;
    std::string pack(st.k, tilde - st.k);
    const char* name = tarvo_gen::drop_prefix2(st.c + 2);
    // A refused member is refused for its type's entry.
    if (st.c[2] == 'I') {
      if (InterfaceRecord* i = find_interface_in(pack.c_str(), name)) {
        design_place::checking_scope here(design_place_, i->entry_at);
        check_list(i->methods);
      }
    } else if (strchr(name, '.') == nullptr) {  // else the class writer skips it
      if (ClassRecord* c = find_class_in(pack.c_str(), name)) {
        design_place::checking_scope here(design_place_, c->entry_at);
        check_list(c->methods);
      }
    }
  }
  TARVO_CHECKPOINT();
}

void JYN::generate_CSharp(const char* folder) {
  exut.trace_entry("JYN.generate_CSharp");
  walk_type_index(folder, &JYN::doCSharp, "\n}\n");
}

void JYN::walk_type_index(const char* folder,
                          FILE* (JYN::*visit)(FILE*, const char*,
                                              const Btree_elem&),
                          const char* closing) {
  safe_ut.ok_new_dir(folder);
  // A walk that follows an earlier one must open its first file anew.
  current_namespace[0] = 0;
  FILE* f = nullptr;
  Btree_elem st;
  for (uint32_t s = type_index.GetFirst(st); s != 0; s = type_index.Next(st)) {
    f = (this->*visit)(f, folder, st);
  }
  if (f != nullptr) {
    if (closing[0] != 0) put(f, "%s", closing);
    safe_ut.ok_fclose(f, __FILE__, __LINE__);
  }
  TARVO_CHECKPOINT();
}

FILE* JYN::enter_package(FILE* f, const char* folder, const Btree_elem& st,
                         const char* extension, const char* frame,
                         bool& skipped) {
  skipped = false;
  if (st.c[0] == 0 || st.c[1] == 0 || (st.c[2] != 'C' && st.c[2] != 'I')) {
    exut.dump_text("st.c", st.c);
    TARVO_RAISE(kUnit);
  }
  if (st.c[0] == '-') {
    skipped = true;
    return f;
  }
  const char* tilde = strchr(st.k, '~');
  if (tilde == nullptr) {
    exut.dump_text("st.k", st.k);
    exut.dump_text("st.c", st.c);
    TARVO_RAISE(kUnit);
  }
  size_t pack_len = tilde - st.k;
  if (pack_len != strlen(current_namespace) ||
      memcmp(st.k, current_namespace, pack_len) != 0) {
    if (f != nullptr) {
      put(f, "\n}\n");
      safe_ut.ok_fclose(f, __FILE__, __LINE__);
    }
    if (pack_len >= sizeof current_namespace) {
      exut.dump_text("st.k", st.k);
      TARVO_RAISE(kUnit);
    }
    memcpy(current_namespace, st.k, pack_len);
    current_namespace[pack_len] = 0;

    std::string path =
        tarvo_gen::package_file(folder, current_namespace, extension);
    f = safe_ut.ok_create_path(path.data());
    con_printf("\ncreate: %s", path.c_str());
    if (frame != nullptr) put(f, frame, current_namespace);
  }
  return f;
}

FILE* JYN::doCSharp(FILE* f, const char* folder, const Btree_elem& st) {
  exut.trace_entry("JYN.doCSharp");
  bool skipped;
  f = enter_package(f, folder, st, ".cs",
                    "\nusing System ;\n\nnamespace %s\n{", skipped);
  if (skipped) return f;
  if (st.c[2] == 'C') {
    f = doCSharpClass(f, st.c + 2);
  } else {
    f = doCSharpInterface(f, st.c + 2);
  }
  return f;
}

namespace {

// The first record of `list` (newest first) with the package `pack` and
// the name `name`, through `index`, which is rebuilt whenever the list has
// grown (its head changed) since it was built.
template <class Record>
Record* find_in(PackNameIndex<Record>& index, const Record*& indexed_head,
                Record* list, const char* pack, const char* name) {
  if (indexed_head != list || index.empty()) {
    index.clear();
    for (Record* r = list; r != nullptr; r = r->next) {
      if (r->pack == nullptr || r->name == nullptr) continue;
      // emplace keeps the first record of a key, as a walk would find it.
      index.emplace(PackName{r->pack, r->name}, r);
    }
    indexed_head = list;
  }
  if (pack == nullptr || name == nullptr) return nullptr;  // no record has it
  auto it = index.find(PackName{pack, name});
  return it == index.end() ? nullptr : it->second;
}

}  // namespace

ClassRecord* JYN::find_class_here(const char* name) {
  return find_class_in(current_namespace, name);
}

InterfaceRecord* JYN::find_interface_here(const char* name) {
  return find_interface_in(current_namespace, name);
}

ClassRecord* JYN::find_class_in(const char* pack, const char* name) {
  return find_in(gen_class_index_, gen_class_index_head_, class_list, pack,
                 name);
}

InterfaceRecord* JYN::find_interface_in(const char* pack, const char* name) {
  return find_in(gen_face_index_, gen_face_index_head_, interface_list, pack,
                 name);
}

