// fs_relation: how a folder stands to a place in the file system, as
// fs_relation (fs.h) answers it.  Apart from fs.h so that the utility
// object can hand the answer on to the units above it without giving them
// the rest of the file-system seam, which only it and exec_ut may call.
#ifndef TARVO_PLATFORM_FS_RELATION_H_
#define TARVO_PLATFORM_FS_RELATION_H_

enum class FsRelation {
  kApart,  // neither is nor holds the place
  kSame,   // the folder is the place itself
  kHolds,  // the place lies inside the folder, at any depth
};

#endif  // TARVO_PLATFORM_FS_RELATION_H_
