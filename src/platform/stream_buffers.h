// stream_buffers: the large buffers that streams opened for writing get
// (see fs_common.cc), shared by the hosts' fs_fopen and fs_fclose.
// Private to src/platform/.
#ifndef TARVO_PLATFORM_STREAM_BUFFERS_H_
#define TARVO_PLATFORM_STREAM_BUFFERS_H_

#include <cstdint>
#include <cstdio>

// Gives a stream opened with `mode` a large buffer when it writes.
void fs_give_large_buffer(FILE* f, const char* mode);
// Frees the buffer of a stream, called with its former address once it is
// closed.
void fs_free_large_buffer(uintptr_t closed);

#endif  // TARVO_PLATFORM_STREAM_BUFFERS_H_
