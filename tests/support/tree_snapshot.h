// tree_snapshot: a listing of a folder tree with what each entry holds, to
// show that a run left everything outside its code root as it was.
//
// Entries are taken with lstat and never followed: a symbolic link is
// recorded by its target text, a regular file by its size and contents, a
// folder by its name.  Two snapshots compare equal when nothing below the
// root was added, removed or changed.
#ifndef TARVO_TESTS_SUPPORT_TREE_SNAPSHOT_H_
#define TARVO_TESTS_SUPPORT_TREE_SNAPSHOT_H_

#include <map>
#include <string>
#include <vector>

namespace tarvo_test {

struct SnapEntry {
  char kind = '?';       // 'f' file, 'd' folder, 'l' link, 'o' other
  std::string content;   // file contents or link target
  bool operator==(const SnapEntry&) const = default;
};

// Relative path (with '/') -> entry.  Paths listed in `skip` (relative to
// the root, e.g. the code root) are left out with everything below them.
using TreeSnapshot = std::map<std::string, SnapEntry>;
TreeSnapshot SnapshotTree(const std::string& root,
                          const std::vector<std::string>& skip = {});

// A readable list of what differs between two snapshots ("" when equal),
// for a test's failure message.
std::string DiffSnapshots(const TreeSnapshot& before, const TreeSnapshot& after);

}  // namespace tarvo_test

#endif  // TARVO_TESTS_SUPPORT_TREE_SNAPSHOT_H_
