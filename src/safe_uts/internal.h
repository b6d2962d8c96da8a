// Helpers shared by the pieces of the utility object; not for other units.
#ifndef TARVO_SAFE_UTS_INTERNAL_H_
#define TARVO_SAFE_UTS_INTERNAL_H_

#include <cstddef>
#include <string>

#include "exec_ut/exec_ut.h"
#include "platform/host.h"

namespace safe_uts_internal {

inline constexpr const char* kUnit = unit_name::kSafeUts;  // named by every raise

// Longest path the operations accept, and the size of their copies.
constexpr size_t kMaxPath = 500;
constexpr size_t kPathBuffer = 1024;

// Copies a path (null or longer than kMaxPath raises) and turns both
// separators into the host's '/'.  Clears errno, as the separator
// replacement does.
void copy_path(char* out, const char* path);

// The current folder, or "?" when it cannot be read.
const char* current_folder();

// Files the run makes for itself (capture files, write probes) are created
// exclusively, never through a link, under the name `stem` followed by a
// number unique to the run, and registered with the platform layer as
// `kind` so that only they are removed at exit or on a signal.  Answers
// the open descriptor and the name chosen, or -1 with errno set.
int create_own_file(const char* stem, ScratchKind kind, std::string* name);
// Closes such a file; a failing close raises.
void close_own(int fd, const char* name);
// The registered (absolute) form of a name the run made.
std::string own_path(const char* name);
// Takes a removed file of the run's own out of the registry.
void forget_own(const char* name);

}  // namespace safe_uts_internal

// A null argument raises with errno 509 (NULL_pointer) at the caller's line.
#define SAFE_NEED(condition)                       \
  do {                                             \
    if (!(condition)) {                            \
      errno = 509;                                 \
      TARVO_RAISE(safe_uts_internal::kUnit);       \
    }                                              \
  } while (0)

#endif  // TARVO_SAFE_UTS_INTERNAL_H_
