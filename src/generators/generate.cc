// The generation driver: reads the design, empties the code root and
// writes the C# tree and the XML Schema files.
#include <cstring>
#include <string>

#include "exec_ut/exec_ut.h"
#include "generators/gen_steps.h"
#include "generators/gen_util.h"
#include "generators/writer.h"
#include "notation/JYN.h"
#include "safe_uts/safe_uts.h"

using tarvo_gen::kUnit;
using tarvo_gen::Steps;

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
  // A design without a single entry (a text file taken for a design, or
  // one whose lines the reader cannot see) asks for nothing: the code root
  // is neither emptied nor made.  The reader has warned of it.
  if (!design_place_.has_entries()) return;
  const tarvo_gen::Profile profile =
      compilable_output ? tarvo_gen::Profile::kCompilable : tarvo_gen::Profile::kNotation;
  tarvo_gen::Writer writer(*this, profile);
  if (compilable_output) con_printf("\noutput profile: compilable");
  std::string folder = std::string(codeRoot) + "/csharp";

  // Nothing may be removed or written before every place is known to be
  // sound and every refusal that the model alone decides has been made: a
  // refused design must leave the earlier output as it was.
  // Every refusal is listed on standard error; the one the writing would
  // meet first ends the run.  A refused root, under which all is, at once.
  {
    refusal_list refusals;
    auto root = [&] { tarvo_gen::check_code_root(codeRoot, path); };
    if (!tarvo_gen::check_item(tarvo_gen::walk_order::kCodeRoot, 0, root)) refusals.finish();
    Steps::check_output_places(*this, folder.c_str());
    Steps::check_written_members(*this);
    tarvo_gen::check_item(tarvo_gen::walk_order::kProfile, 0,
                          [&] { writer.naming().check_types(); });
    Steps::check_written_types(*this);
    Steps::check_schemas(*this);
    refusals.finish();
  }
  // The XML contracts of the compilable profile: a refusal there ends the
  // run at once, behind the list.
  writer.check_contracts();

  // Environment references are expanded as the path operations expand
  // them, so that the folder locked and emptied is the folder written.
  char root[600];
  safe_ut.expand_env(root, codeRoot);
  // One run at a time empties and fills a code root: held until the last
  // file, the pretty-printer's included, is written and closed.
  HeldLock lock(root);
  // Once more, by the held folder's identity (".../new/.." names a folder
  // only now); then the walk down its tree, which meets what no walk up finds.
  tarvo_gen::check_code_root(codeRoot, path);
  tarvo_gen::check_held_code_root(codeRoot, path);
  // Empty the code root, the folder itself staying (the wildcard takes
  // hidden names too); the interpreter sees the root as one quoted word.
  std::string command = "rm -rf " + safe_uts::ok_quote(root) + "/*";
  safe_ut.ok_system(command.c_str());
  Steps::check_emptied(root);
  TARVO_CHECKPOINT();
  if (suchefehler() != 0) TARVO_RAISE(kUnit);

  writer.generate_CSharp(folder.c_str());
  if (suchefehler() != 0) TARVO_RAISE(kUnit);

  // Last entry first; the table is empty afterwards.
  while (!xml_packages.empty()) {
    const char* pack = xml_packages.back();
    xml_packages.pop_back();
    writer.pack_to_XMLSchema(pack);
  }
  TARVO_CHECKPOINT();
}
