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
  // Before the run makes a file of its own: its lock, and the files that
  // runs which have ended (killed, say) left behind.
  safe_ut.ok_reclaim_leftovers();
  cash(path);
  // A design without a single entry (a text file taken for a design, or
  // one whose lines the reader cannot see) asks for nothing: the code root
  // is neither emptied nor made.  The reader has warned of it.
  if (!design_place_.has_entries()) return;
  const tarvo_gen::Profile profile =
      compilable_output ? tarvo_gen::Profile::kCompilable : tarvo_gen::Profile::kNotation;
  tarvo_gen::Writer writer(*this, profile);
  if (compilable_output) con_printf("\noutput profile: compilable");
  // The root is spelled once, its references expanded once: every path
  // below it is formed from that spelling, and the path operations take
  // such paths as they are, so that what is checked, locked, emptied and
  // written is one folder.  Messages name the root as written.
  const char* written = codeRoot;
  const std::string root = safe_ut.expand_root(written);
  codeRoot = store(root.c_str());
  safe_ut.set_code_root(codeRoot);
  std::string folder = root + "/csharp";

  // Nothing may be removed or written before every place is known to be
  // sound and every refusal that the model alone decides has been made: a
  // refused design must leave the earlier output as it was.
  // Every refusal is listed on standard error; the one the writing would
  // meet first ends the run.  A refused root, under which all is, at once.
  {
    refusal_list refusals;
    auto held = [&] { tarvo_gen::check_code_root(written, root, path); };
    if (!tarvo_gen::check_item(tarvo_gen::walk_order::kCodeRoot, 0, held)) refusals.finish();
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

  // One run at a time empties and fills a code root: held until the last
  // file, the pretty-printer's included, is written and closed.
  HeldLock lock(root.c_str());
  // Once more, by the held folder's identity (".../new/.." names a folder
  // only now); then the walks down its tree, which meet what no walk up
  // finds: the places above, and anything a run does not write.
  tarvo_gen::check_code_root(written, root, path);
  tarvo_gen::check_held_code_root(written, path);
  tarvo_gen::check_held_tree(written, root);
  // Empty the code root, the folder itself staying (the wildcard takes
  // hidden names too); the interpreter sees the root as one quoted word.
  std::string command = "rm -rf " + safe_uts::ok_quote(root.c_str()) + "/*";
  safe_ut.ok_system(command.c_str());
  Steps::check_emptied(root.c_str());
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
