#include "platform/Heap.h"

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

namespace platform {

void keepFreedHeapForReuse() {
#if defined(M_TRIM_THRESHOLD) && defined(M_MMAP_THRESHOLD)
    // Up to 64 MB of free memory may stay at the heap's top. Setting it turns off the C library's
    // own rule that raises the size from which blocks are mapped apart, so that size is set too:
    // blocks up to 32 MB (a decoded image, a large reply's arrays) come from the heap and are
    // reused, and only larger ones are mapped and go back to the system when freed.
    constexpr int kKeptTop = 64 << 20;
    constexpr int kMappedFrom = 32 << 20;
    mallopt(M_TRIM_THRESHOLD, kKeptTop);
    mallopt(M_MMAP_THRESHOLD, kMappedFrom);
#endif
}

}  // namespace platform
