#pragma once

namespace zr {

// Keeps freed image-sized buffers in the process for reuse instead of returning them to the
// system at once. A fresh 12-megapixel buffer costs about 20 ms of page faults on first touch,
// as much as decoding the JPEG that fills it, so a batch that decodes, reads back and encodes
// one photo after another runs markedly faster; the price is that memory freed between photos
// stays resident. For long runs over many images; call before the first image is made and
// before other threads allocate (every thread then shares the one heap).
void retainLargeBuffers();

}  // namespace zr
