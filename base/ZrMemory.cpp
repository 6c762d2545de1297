#include "base/ZrMemory.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>

namespace zr {

void retainLargeBuffers() {
    // Allocations up to 512 MiB (a 8192 x 8192 BGRA buffer is 256 MiB) come from the heap, and
    // up to 1 GiB of free heap is kept before it is trimmed.
    mallopt(M_MMAP_THRESHOLD, 512 << 20);
    mallopt(M_TRIM_THRESHOLD, 1024 << 20);
}

void preferHugePages(void* data, size_t bytes) {
    constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
    const uintptr_t start = (reinterpret_cast<uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kHugePage - 1);
    if (end <= start) return;
    (void)madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

}  // namespace zr
