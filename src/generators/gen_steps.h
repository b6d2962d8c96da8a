// gen_steps: what the generators do over a model besides the operations
// the model declares: the checks before anything is removed, the walks of
// the `type index`, and the lookups of records.
//
// Purpose.  These steps and their state belong to the generators alone;
// they stay out of the model's public part, which is what the driver and
// the tests use.  `Steps` is a friend of `JYN` for the model's place
// keeping (`design_place_`) and its generator state.
//
// Ownership and lifetime.  The state is made on the model's first lookup
// and lives as long as the model.
//
// Errors.  Every failed check raises through exut.throw_error with the
// unit "generators".
#ifndef TARVO_GENERATORS_GEN_STEPS_H_
#define TARVO_GENERATORS_GEN_STEPS_H_

#include <cstdint>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "exec_ut/exec_ut.h"
#include "exec_ut/refusals.h"
#include "generators/record_links.h"
#include "generators/record_table.h"
#include "notation/JYN.h"

namespace tarvo_gen {

// Where a typed member's field type text ends, and whether it ends at a
// "[1..]" that the field declares as "[]".
struct FieldType {
  size_t end;
  bool at_least_one;
};

}  // namespace tarvo_gen

namespace tarvo_gen {

// What the XML step's walk of every class shows of each class, gathered
// once for all XML packages: the walk visits every class once per
// package, and its trace names each one.  A class's name (as far as the
// trace shows it) stands in `names`; `packs` lists each package text once,
// and a class keeps its package's number, 0 for none.
struct ClassVisits {
  bool built = false;
  const ClassRecord* head = nullptr;  // the list they were gathered from
  std::string names;                 // one behind the other, in list order
  std::vector<uint8_t> name_lengths;  // each at most exec_ut::kDumpedText
  std::vector<uint32_t> pack_of;     // index in `packs`
  std::vector<const char*> packs{nullptr};
};

}  // namespace tarvo_gen

// The generators' state in a model.
struct JYN::GenState {
  tarvo_gen::RecordTable<ClassRecord> classes;
  tarvo_gen::RecordTable<InterfaceRecord> interfaces;
  tarvo_gen::InterfaceLines interface_lines;
  tarvo_gen::OfferingAncestors offering_ancestors;
  // The field types of the member list being written, from the width pass
  // of doCSharpMethods to its field pass.
  std::vector<tarvo_gen::FieldType> field_types;
  std::string declared_type;  // a field type text ending in "[]"
  tarvo_gen::ClassVisits class_visits;
  // Packages whose C# file, or whose schema, the early checks refused: the
  // writing never reaches their types, so those are not checked further.
  std::set<std::string, std::less<>> refused_files;
  std::set<std::string, std::less<>> refused_schemas;

  // Gives back the C# walk's look-ups, so that the schemas' walk does not
  // hold them beside its own; a later look-up makes them anew.
  void end_csharp_walk() {
    classes = {};
    interfaces = {};
    interface_lines = {};
    offering_ancestors = {};
  }
};

namespace tarvo_gen {

// Where the generation walk would meet what an early check refuses, for
// the list of refusals (exec_ut/refusals.h): the code root first, then the
// C# walk's entries of the `type index` in their order (each entry's own
// checks, its package's file when the package begins there, the type's
// name, its members and offers), then the schemas, last package first
// (its file, then its classes in list order).
namespace walk_order {
inline constexpr uint64_t kCodeRoot = 0;
inline constexpr uint64_t csharp_entry(uint64_t ordinal) { return (uint64_t{1} << 62) | ordinal; }
inline constexpr uint64_t schema(uint64_t from_last) { return (uint64_t{2} << 62) | from_last; }
// Refusals of the compilable profile alone, which the notation's writing
// does not make: behind all of the writing's.
inline constexpr uint64_t kProfile = uint64_t{3} << 62;
// Steps of a C# entry.
inline constexpr uint64_t kEntry = 0;
inline constexpr uint64_t kFile = 1;
inline constexpr uint64_t kTypeName = 2;
inline constexpr uint64_t kMembers = 3;
}  // namespace walk_order

// Runs `check` as an item of the list of refusals, when there is one;
// else a refusal in it raises at once.  Answers whether it passed.
template <class Check>
bool check_item(uint64_t major, uint64_t minor, Check&& check) {
  if (refusal_list* list = exut.refusals()) return list->item(major, minor, check);
  check();
  return true;
}

class Template;
class Writer;

struct Steps {
  using Visit = FILE* (Writer::*)(FILE*, const char*, const Btree_elem&);

  // Refuses, before anything is removed or written: package names that
  // would put output outside the code root; output paths the file
  // operations would refuse; and two packages whose files (C# files under
  // `folder`, schemas under the code root) would be one file, or one
  // package's file where another needs a folder.
  static void check_output_places(JYN& m, const char* folder);
  // Refuses, before anything is removed, a member kind that the C# writers
  // have no template for, in any type they will write.
  static void check_written_members(JYN& m);
  // Refuses, before anything is removed, what the C# walk would refuse in
  // the types it writes (a class name no C# name can hold, an offered
  // interface that nothing declares, a constructor of another name, an
  // entry without its record), with the writers' dumps and messages.
  static void check_written_types(JYN& m);
  // The same for the XML step: a base the schema cannot name, an offered
  // interface that does not complete, a complex type named twice.
  static void check_schemas(JYN& m);
  // Refuses a class `second` (of the schema of `second_schema`) whose name
  // is that of `first` (of `first_schema`), at the later entry of the two.
  [[noreturn]] static void refuse_schema_twice(design_place& places, const ClassRecord* first,
                                               const char* first_schema,
                                               const ClassRecord* second,
                                               const char* second_schema);
  // Refuses a code root that the emptying command left with names in it.
  static void check_emptied(const char* root);
  // The C# and Java walks over the `type index`: make `folder` anew, hand
  // every entry to `visit`, write `closing` (when not null) to a file
  // still open, close it.
  static void walk_type_index(Writer& w, const char* folder, Visit visit,
                              const Template* closing);
  // Steps shared by doCSharp and doJava: checks the entry, skips types the
  // design only names (`skipped` true, `f` returned as given), and opens
  // the package's file "<folder>/<pack with '/' for '.'><extension>" when
  // the package changes, writing `frame` (its slot $pack$ filled with the
  // package) into it when not null.
  static FILE* enter_package(Writer& w, FILE* f, const char* folder,
                             const Btree_elem& st, const char* extension,
                             const Template* frame, bool& skipped);
  // The first record of the list named `name` in the package `pack`; null
  // when none.
  static ClassRecord* find_class_in(JYN& m, const char* pack, const char* name);
  static InterfaceRecord* find_interface_in(JYN& m, const char* pack,
                                            const char* name);
  // The first of c, its super class, that one's super class, ... that
  // offers interfaces; null when none does.
  static ClassRecord* offering_ancestor(JYN& m, ClassRecord* c);
  // The model's generator state, made on first use.
  static JYN::GenState& state(JYN& m);
  // The model's place keeping, for the checks that name a type's entry.
  static design_place& places(JYN& m) { return m.design_place_; }
  // For a member of `kind` that the writers refuse (a static member when
  // the members are checked, a constructor of another name when one is
  // written), the place becomes the member's own line and the error line
  // says why; other members change nothing.
  static void place_refused_member(JYN& m, const MemberRecord* me, char kind);
  // Whether the reader noted any member that the writers refuse: without
  // one, the member checks have nothing to find.
  static bool has_refused_members(const JYN& m) { return !m.refused_members_.empty(); }
  // For the package of types that came before any pack line, the place
  // becomes the first such type's entry and the error line says why.
  static void place_unpacked(JYN& m, const char* pack);
};

}  // namespace tarvo_gen

#endif  // TARVO_GENERATORS_GEN_STEPS_H_
