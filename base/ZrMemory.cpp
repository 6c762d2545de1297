#include "base/ZrMemory.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace zr {

void retainLargeBuffers() {
    // Every thread allocates from the one heap, whose first part is advised for huge pages: the
    // GPU driver's textures and the decoders' buffers land there, and their first touch takes
    // a fault per 2 MiB instead of per 4 KiB (a 12 MP edit took 65 000 faults, about 80 ms of
    // the render thread, and 5 000 so). The block only reserves address space: it goes back to
    // the heap at once, which keeps up to 1 GiB of free memory before it is trimmed.
    constexpr size_t kAdvisedHeap = size_t(192) << 20;
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_TRIM_THRESHOLD, 1024 << 20);
    mallopt(M_MMAP_THRESHOLD, 512 << 20);
    if (void* block = std::malloc(kAdvisedHeap)) {
        preferHugePages(block, kAdvisedHeap);
        std::free(block);
    }
    // Buffers up to 64 MiB (a 12 MP BGRA photo is 48 MiB) then come from the heap and are
    // reused there; larger ones are mapped and given back when freed, so that a few very large
    // photos do not leave the heap holding their memory.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
}

void preferHugePages(void* data, size_t bytes) {
    constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
    const uintptr_t start = (reinterpret_cast<uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kHugePage - 1);
    if (end <= start) return;
    (void)madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

}  // namespace zr
