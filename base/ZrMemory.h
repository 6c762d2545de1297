#pragma once

#include <cstddef>

namespace zr {

// Keeps freed image-sized buffers in the process for reuse instead of returning them to the
// system at once. A fresh 12-megapixel buffer costs about 20 ms of page faults on first touch,
// as much as decoding the JPEG that fills it, so a batch that decodes, reads back and encodes
// one photo after another runs markedly faster; the price is that memory freed between photos
// stays resident. For long runs over many images; call before the first image is made and
// before other threads allocate (every thread then shares the one heap).
void retainLargeBuffers();

// Asks the kernel to back a large buffer that is about to be written with huge pages: a
// 12-megapixel BGRA buffer then takes two dozen page faults on first touch instead of twelve
// thousand. A hint only; smaller buffers and systems without transparent huge pages are left as
// they are. It pays only where memory was freed just before: on a virtual machine that takes
// freed memory back, a huge page first touched after an idle second costs several times its
// small pages (a 12 MP re-encode took 170 ms cold with its decoded photo advised, 98 ms
// without; 84 and 88 ms back to back).
void preferHugePages(void* data, size_t bytes);

}  // namespace zr
