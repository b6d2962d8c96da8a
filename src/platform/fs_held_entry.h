// fs_held_entry: one entry of the held code root's tree as fs_held_walk
// (fs.h) meets it.  Apart from fs.h so that the utility object can hand the
// entries on to the units above it without giving them the rest of the
// file-system seam, as fs_relation.h does for relations.
#ifndef TARVO_PLATFORM_FS_HELD_ENTRY_H_
#define TARVO_PLATFORM_FS_HELD_ENTRY_H_

#include <string>

// An entry's identity: device and inode, or volume serial and file index.
struct FsId {
  unsigned long long volume;
  unsigned long long index;
  bool operator==(const FsId&) const = default;
};

enum class FsHeldKind {
  kFolder,
  kFile,   // a regular file
  kLink,   // a symbolic link, or on Windows any reparse point
  kOther,  // a FIFO, a socket, a device
};

struct FsHeldEntry {
  std::string path;  // relative to the root, '/' between names; "." for the root
  FsHeldKind kind;
  FsId id;
  // On another file system than the root, or the root of a mount of the
  // same one (a bind mount): a folder the walk does not enter.
  bool other_mount;
};

#endif  // TARVO_PLATFORM_FS_HELD_ENTRY_H_
