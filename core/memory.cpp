#include "core/memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace Memory {

void keepLargeBlocks()
{
#if defined(__GLIBC__)
    // Blocks up to 32 MB (glibc's own upper limit for this setting) come from the heap, and up to
    // 64 MB of free space at its top stays mapped for the next update.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
#endif
}

} // namespace Memory
