#include "base/ZrMemory.h"

#include <malloc.h>

namespace zr {

void retainLargeBuffers() {
    // Every thread allocates from the one heap, which is not advised for huge pages: on a
    // virtual machine that takes freed memory back, a huge page touched after an idle second
    // costs about six times what its 512 small pages do, and the direct compaction that the
    // advice allows costs system time even back to back. A 12 MP light edit took 157 ms warm and
    // 349 ms cold with the first 192 MiB of the heap advised, 172 ms and 267 ms without; a batch
    // of 20 such photos on 15 processors 1.17 s (1.9 s of system time) warm and 1.60 s (4.5 s)
    // cold with it, 1.15 s (1.1 s) and 1.32 s (1.5 s) without; on 2 processors 5.1 s against
    // 4.85 s warm.
    mallopt(M_ARENA_MAX, 1);
    // Up to 1 GiB of free memory is kept before the heap is trimmed.
    mallopt(M_TRIM_THRESHOLD, 1024 << 20);
    // Buffers up to 64 MiB (a 12 MP BGRA photo is 48 MiB) come from the heap and are reused
    // there; larger ones are mapped and given back when freed, so that a few very large photos
    // do not leave the heap holding their memory.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
}

}  // namespace zr
