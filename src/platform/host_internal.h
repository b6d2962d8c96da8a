// host_internal: the host-specific steps of the host.h functions whose
// other steps are the same everywhere (host_common.cc).  Private to
// src/platform/.
#ifndef TARVO_PLATFORM_HOST_INTERNAL_H_
#define TARVO_PLATFORM_HOST_INTERNAL_H_

// Makes each missing level of `path` in turn; levels that exist are passed
// over, whatever they are.  False, errno set, when a level cannot be made.
bool host_make_levels(const char* path);

#endif  // TARVO_PLATFORM_HOST_INTERNAL_H_
