// The walks over the `type index`: one C# file per package with its frame,
// each specified type handed to its writer; and the lookups of the records
// the entries name.
#include <cstring>
#include <string>

#include "exec_ut/exec_ut.h"
#include "generators/gen_steps.h"
#include "generators/gen_util.h"
#include "generators/printer.h"
#include "notation/JYN.h"
#include "generators/writer.h"
#include "safe_uts/safe_uts.h"

using tarvo_gen::Writer;
using tarvo_gen::kUnit;
using tarvo_gen::Steps;
using tarvo_gen::Template;

// Walks every entry of the type index through doCSharp, then writes "\n}\n" to close the namespace
// of the last file still open.
void Writer::generate_CSharp(const char* folder) {
  exut.trace_entry("JYN.generate_CSharp");
  static const Template kFileEnd("\n}\n");
  Steps::walk_type_index(*this, folder, &Writer::doCSharp, &kFileEnd);
  if (!naming_->looks_up_in_schemas()) Steps::state(m_).end_csharp_walk();
}

// Returns the file that stays open for the next entry. enter_package first switches files when the
// package changes, or reports a skipped entry and leaves the file as it is.
FILE* Writer::doCSharp(FILE* f, const char* folder, const Btree_elem& st) {
  exut.trace_entry("JYN.doCSharp");
  static const Template kFrame(
      "\n"
      "using System ;\n"
      "\n"
      "namespace $pack$\n"
      "{", tarvo_gen::kCompilableFileHead);
  bool skipped;
  f = Steps::enter_package(*this, f, folder, st, ".cs", &kFrame, skipped);
  if (skipped) return f;
  // enter_package has already refused any kind letter other than 'C' or 'I'; the name handed on
  // starts at that letter.
  if (st.c[2] == 'C') {
    f = doCSharpClass(f, st.c + 2);
  } else {
    f = doCSharpInterface(f, st.c + 2);
  }
  return f;
}
namespace tarvo_gen {

void Steps::walk_type_index(Writer& w, const char* folder, Visit visit,
                            const Template* closing) {
  safe_ut.ok_new_dir(folder);
  // A walk that follows an earlier one must open its first file anew.
  w.set_namespace("", 0);
  FILE* f = nullptr;
  Btree_elem st;
  Btree& index = w.model().type_index;
  // Each visit takes the open file and returns the one to use next, so one file spans all entries
  // of a package.
  for (uint32_t s = index.GetFirst(st); s != 0; s = index.Next(st)) {
    f = (w.*visit)(f, folder, st);
  }
  // An empty index opens no file, so there is nothing to close.
  if (f != nullptr) {
    if (closing != nullptr) w.print(f, *closing, {});
    w.out().close_file(f, __FILE__, __LINE__);
  }
  TARVO_CHECKPOINT();
}

FILE* Steps::enter_package(Writer& w, FILE* f, const char* folder,
                           const Btree_elem& st, const char* extension,
                           const Template* frame, bool& skipped) {
  static const Template kPackageEnd("\n}\n");
  skipped = false;
  // st.c must hold at least three characters, the third being the kind letter.
  if (st.c[0] == 0 || st.c[1] == 0 || (st.c[2] != 'C' && st.c[2] != 'I')) {
    exut.dump_text("st.c", st.c);
    TARVO_RAISE(kUnit);
  }
  // An entry whose first character is '-' writes nothing, and the current file stays open.
  if (st.c[0] == '-') {
    skipped = true;
    return f;
  }
  // The key reads "pack~Name"; for "shop~C_Order" the package is the four characters before the
  // tilde.
  const char* tilde = strchr(st.k, '~');
  if (tilde == nullptr) {
    exut.dump_text("st.k", st.k);
    exut.dump_text("st.c", st.c);
    TARVO_RAISE(kUnit);
  }
  char* current = w.current_namespace;
  size_t pack_len = tilde - st.k;
  // Same package as the one being written: keep writing into the open file.
  if (pack_len == strlen(current) && memcmp(st.k, current, pack_len) == 0) {
    return f;
  }
  if (f != nullptr) {
    w.print(f, kPackageEnd, {});
    w.out().close_file(f, __FILE__, __LINE__);
  }
  // current_namespace holds 300 bytes, so the package must leave room for the terminator.
  if (pack_len >= sizeof w.current_namespace) {
    exut.dump_text("st.k", st.k);
    TARVO_RAISE(kUnit);
  }
  w.set_namespace(st.k, pack_len);

  // current points at current_namespace, which set_namespace has just filled, so the path and the
  // frame use the new package.
  std::string path = package_file(folder, current, extension);
  f = safe_ut.ok_create_path(path.data());
  con_printf("\ncreate: %s", path.c_str());
  if (frame != nullptr) w.print(f, *frame, {{"pack", w.naming().namespace_name(current)}});
  return f;
}

// Made on first use and kept with the model; all three lookups below share it.
JYN::GenState& Steps::state(JYN& m) {
  if (m.gen_state_ == nullptr) {
    m.gen_state_ = {new JYN::GenState(), [](JYN::GenState* s) { delete s; }};
  }
  return *m.gen_state_;
}

// The table rebuilds itself whenever the class list's head differs from the one it was built from.
ClassRecord* Steps::find_class_in(JYN& m, const char* pack, const char* name) {
  return state(m).classes.find(m.class_list, pack, name);
}

InterfaceRecord* Steps::find_interface_in(JYN& m, const char* pack,
                                          const char* name) {
  return state(m).interfaces.find(m.interface_list, pack, name);
}

ClassRecord* Steps::offering_ancestor(JYN& m, ClassRecord* c) {
  return state(m).offering_ancestors.nearest(m.class_list, c);
}

}  // namespace tarvo_gen
