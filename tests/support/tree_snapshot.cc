/*
 * Walks a folder tree with opendir, readdir and lstat. Each entry is recorded under its '/'-joined
 * relative path with its kind and, for files and links, their bytes or link target. SnapshotTree
 * starts the walk at an empty relative path. DiffSnapshots compares two such maps and lists the
 * paths that are gone, changed or added.
 */
#include "support/tree_snapshot.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "support/files.h"

namespace tarvo_test {
namespace {

void Walk(const std::string& root, const std::string& rel,
          const std::vector<std::string>& skip, TreeSnapshot& out) {
  std::string dir = rel.empty() ? root : root + "/" + rel;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  // All names are read and the stream closed before recursing, so open directory handles do not
  // pile up with depth.
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  closedir(d);
  for (const std::string& n : names) {
    std::string r = rel.empty() ? n : rel + "/" + n;
    // `skip` holds exact relative paths: "gen/x" leaves out that entry and, since it is never
    // entered, everything below it; "gen/x/" matches nothing.
    if (std::find(skip.begin(), skip.end(), r) != skip.end()) continue;
    std::string full = root + "/" + r;
    struct stat st;
    // An entry that vanished between readdir and lstat is left out.
    if (lstat(full.c_str(), &st) != 0) continue;
    SnapEntry entry;
    if (S_ISLNK(st.st_mode)) {
      char buf[4096];
      // readlink does not add a terminator, so its length is used. A failure (-1) leaves the
      // content empty, and a target longer than the buffer is cut.
      ssize_t len = readlink(full.c_str(), buf, sizeof buf);
      entry.kind = 'l';
      entry.content.assign(buf, len > 0 ? static_cast<size_t>(len) : 0);
    } else if (S_ISDIR(st.st_mode)) {
      entry.kind = 'd';
    } else if (S_ISREG(st.st_mode)) {
      entry.kind = 'f';
      entry.content = ReadFile(full);
    } else {
      entry.kind = 'o';
    }
    out[r] = entry;
    // Folders carry no content, so two folders compare equal by kind alone.
    if (entry.kind == 'd') Walk(root, r, skip, out);
  }
}

}  // namespace

TreeSnapshot SnapshotTree(const std::string& root, const std::vector<std::string>& skip) {
  TreeSnapshot out;
  Walk(root, "", skip, out);
  return out;
}

std::string DiffSnapshots(const TreeSnapshot& before, const TreeSnapshot& after) {
  std::ostringstream s;
  for (const auto& [path, entry] : before) {
    auto it = after.find(path);
    if (it == after.end()) {
      s << "gone: " << path << "\n";
    } else if (!(it->second == entry)) {
      // Only the kinds and sizes are shown, e.g. "changed: a.txt (f, 3 bytes -> f, 3 bytes)" when
      // same-sized contents differ.
      s << "changed: " << path << " (" << entry.kind << ", " << entry.content.size()
        << " bytes -> " << it->second.kind << ", " << it->second.content.size() << " bytes)\n";
    }
  }
  // The second pass reports only paths missing from before; the first pass already covered the
  // shared ones.
  for (const auto& [path, entry] : after) {
    if (before.find(path) == before.end()) s << "added: " << path << "\n";
  }
  return s.str();
}

}  // namespace tarvo_test
