#pragma once

// A JPEG compressed on several threads at once. libjpeg compresses one image on one thread, so
// the image is cut into bands of whole MCU rows, each compressed on its own thread as an image
// of its own with the same tables, and their entropy-coded data is joined into one baseline scan
// whose restart interval is one band: every decoder resets its DC predictions at a restart
// marker, exactly as each band's own compression started from zero. The file decodes to the
// same pixels as a one-thread compression of the same rows, is a few bytes a band longer, and
// the first band's header (with its frame height set to the whole image's) heads it.
//
// Internal to engine/io (ZrJpegCodec.cpp).

#include <cstdio>
#include <functional>

#include <jpeglib.h>

#include "base/ZrSize.h"
#include "engine/io/ZrImageIO.h"
#include "engine/render/ZrRowSource.h"

class ZrAtomicFile;

namespace zr::io {

// Sets what every JPEG this program writes is compressed with (quality, DCT, chroma sampling),
// after jpeg_set_defaults; the caller has set the size and the BGRA input.
void configureJpegCompression(jpeg_compress_struct& info, const ZrEncodeOptions& options);

// Whether an image of this size is worth cutting into bands: a small one is compressed sooner
// whole than threads start. A large one is cut the same way on any machine, so that its bytes
// do not depend on how many processors compress it.
bool jpegWorthBands(ZrSize size);
// The threads bands are compressed on: the processors this process may use, at most 4.
int jpegCompressionThreads();

// Compresses source into file on up to threads threads, reading its rows in order on the
// calling thread (a source read back from the GPU stays on its queue). writeSegments writes
// the metadata segments after the JFIF segment. False, with the file to be abandoned, when the
// source fails, a band cannot be compressed or a thread cannot be started.
bool encodeJpegInBands(ZrRowSource& source, const ZrEncodeOptions& options, int threads, ZrAtomicFile& file,
                       const std::function<bool(ZrAtomicFile&)>& writeSegments);

}  // namespace zr::io
