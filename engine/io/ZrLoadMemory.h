#pragma once

// What loading a file will hold in memory at once, told from its header before any pixel is
// decoded, so that a batch can admit files against one memory budget instead of letting every
// worker decode at the same time (ten 16000 x 16000 scans took 7.4 GB together).

#include <cstdint>
#include <string>

#include "engine/io/ZrImageIO.h"

// How the file is loaded and written.
enum class ZrLoadUse {
    // Decoded whole, then rendered.
    rendered,
    // Decoded band by band straight into the encoder where the photo streams
    // (Engine::loadImageStreamed, ZrPhotoRows.h) and saved without filters; otherwise decoded
    // whole.
    streamedSave,
    // Decoded band by band into the source texture where the photo streams, then rendered, as
    // a lone file is; otherwise decoded whole.
    streamedRender,
};

// The file's bytes, the decoder's buffers, the loaded B, G, R, A image at the cap, and one more
// image of that size for its rendered output. A streamed save instead holds the bands decoded
// ahead, the decoder's buffers and the encoder's bands in flight (counted as the file's size); a
// streamed render the bands decoded before the upload begins, the decoder's buffers and the two
// images, but no whole decoded copy nor the file. 0 when the header cannot be read: the load then
// fails at once without allocating.
uint64_t zrLoadMemoryBytes(const std::string& path, int maxSide = kZrLoadMaxSide,
                           ZrLoadUse use = ZrLoadUse::rendered);
