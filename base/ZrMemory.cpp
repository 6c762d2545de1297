#include "base/ZrMemory.h"

#include <malloc.h>

namespace zr {

void retainLargeBuffers() {
    // Allocations up to 512 MiB (a 8192 x 8192 BGRA buffer is 256 MiB) come from the heap, and
    // up to 1 GiB of free heap is kept before it is trimmed.
    mallopt(M_MMAP_THRESHOLD, 512 << 20);
    mallopt(M_TRIM_THRESHOLD, 1024 << 20);
}

}  // namespace zr
