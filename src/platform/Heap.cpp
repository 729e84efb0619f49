#include "platform/Heap.h"

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

namespace platform {

void keepFreedHeapForReuse() {
#if defined(M_TRIM_THRESHOLD)
    // Up to 64 MB of free memory may stay at the heap's top. Large blocks keep being mapped apart
    // and go back to the system when freed.
    constexpr int kKeptTop = 64 << 20;
    mallopt(M_TRIM_THRESHOLD, kKeptTop);
#endif
}

}  // namespace platform
