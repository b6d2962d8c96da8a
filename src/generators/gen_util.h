// gen_util: small helpers shared by the C#, XML Schema and Java writers.
//
// Purpose.  Text rules and checks that more than one writer needs, kept in
// one place.  (Every byte the writers put into an output file goes through
// the printer, generators/printer.h.)
//
// Ownership and lifetime.  Stateless functions; the texts they return are
// owned by the caller (std::string) or point into the caller's text.
#ifndef TARVO_GENERATORS_GEN_UTIL_H_
#define TARVO_GENERATORS_GEN_UTIL_H_

#include <cstdio>
#include <cstring>
#include <string>

#include "exec_ut/exec_ut.h"
#include "platform/chars.h"

struct MemberRecord;

namespace tarvo_gen {

// Unit name of every raise in the generators.
inline constexpr const char* kUnit = unit_name::kGenerators;

// A null text printed the way formatted output prints it.
using chars::or_null;

// Equal texts; a null text equals nothing, not even another null.  Asked
// with every member written, mostly of a text and itself.
inline bool same_text(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return false;
  return a == b || std::strcmp(a, b) == 0;
}

// Blank, tab, line end, carriage return, vertical tab, form feed.
using chars::is_white;

// `text` less its first two characters; the empty text when it is shorter.
const char* drop_prefix2(const char* text);

// Text for an XML attribute value or comment: the markup characters become
// references (in a comment, where references do not exist, a hyphen that
// would form "--" becomes '_'), and bytes that do not
// form UTF-8 are turned into it: the German letters of code page 437 that
// the notation allows in names become their UTF-8 forms, any other such
// byte becomes '?'.  Plain ASCII names come out unchanged.
std::string xml_attr(const char* text);
std::string xml_comment(const char* text);

// True when a record of package `record_pack` belongs to the schema of
// `pack`: the same package or one of its sub-packages.
bool in_package(const char* record_pack, const char* pack);

// The checks every member writer makes first: an open file and a kind
// letter with a template (notation/member_kinds.h).
void check_member(FILE* f, const MemberRecord* me);
// The kind-letter part of check_member alone, for the walk that refuses a
// design before anything is removed.
void check_member_kind(const MemberRecord* me);

// Refuses (dump "Nam", no message) a class name with a ':', which no C#
// name can hold.
void check_class_name(const char* name);
// Refuses (no message) a constructor member named otherwise than
// "constructor": the C# writers would have no name for it.
void check_constructor_name(const MemberRecord* me);
// An interface as a class's "offers" names it ("I_pack.Name", "pack.Name",
// "Name"): `full` less the "I_", the package (the class's `class_pack`
// when it names none) and the name.
struct OfferedName {
  const char* full;
  std::string pack;
  const char* name;
};
OfferedName offered_name(const char* interface_name, const char* class_pack);
// Refuses an offered interface that no interface entry declares.
[[noreturn]] void refuse_missing_offer(const OfferedName& offer);
// The file of package `pack` under `folder` as the C# and Java walks name
// it: "<folder>/<pack with '/' for every '.'><extension>".
std::string package_file(const char* folder, const char* pack,
                         const char* extension);
// The schema file of package `pack`: "<root>/<pack>.xsd", the package as
// written.
std::string schema_file(const char* root, const char* pack);
// A path as the host file system reads it: '\' is a separator like '/',
// and repeated separators and "." steps name nothing of their own.  Two
// paths with one spelling here name one file.  ("a\\b/./c" -> "a/b/c")
std::string host_spelling(const std::string& path);

// Refuses (raises with a "User: " message) a package name that would put an
// output file outside the code root: an absolute name, a drive name (on a
// host with drive letters), a name with a ".." step, or one with an
// environment reference that the path operations would expand.
void check_package_stays_inside(const char* pack);
// Refuses (raises with a "User: " message) a schema package whose file or
// one of its folders would be a hidden name (".p", "x/.y/z"): the next run
// would refuse to empty a root holding it.  C# files cannot be hidden, the
// dots of their packages being separators.
void check_schema_not_hidden(const char* pack);

// Refuses (raises with a "User: " message naming the root and the reason)
// a code root whose emptying would remove the current folder, the folder
// of the design `design` or the design itself: a root that is one of them
// or holds one of them, compared by identity through every link and
// spelling.  An empty root is refused as well.
// `code_root` is the root as written, `root` as expand_root spells it.
void check_code_root(const char* code_root, const std::string& root, const char* design);
// The walk down, once the code root is held (safe_uts::ok_lock_folder):
// refuses, with a "User: " message naming the root and what it holds,
// when an entry of the held root's tree, reached by handle without
// following a link, is the current folder, the design's folder or a
// folder above either of them, or the design file itself.  Bind mounts
// and hard links inside the root that the walk up from the places never
// meets are found so.
void check_held_code_root(const char* code_root, const char* design);

// The compilable profile's texts of the head of a C# file, of a class and
// of an interface (generators/csharp_compilable.cc).
extern const char kCompilableFileHead[];
extern const char kCompilableClassHead[];
extern const char kCompilableInterfaceHead[];

// Once the root is held and locked, before anything is removed: refuses,
// with a "User: " message naming the root, the first entry that no run
// writes and what to do, a held tree that holds anything but what a run
// writes: the folder csharp with folders and .cs files below it, and .xsd
// files with the folders that hold them.  Another kind of file, a hidden
// entry, a link, a FIFO, socket or device, and a folder of another mount
// (which would be emptied through the mount) are refused.  `root` is the
// root as expand_root spells it.
void check_held_tree(const char* code_root, const std::string& root);

}  // namespace tarvo_gen

#endif  // TARVO_GENERATORS_GEN_UTIL_H_
