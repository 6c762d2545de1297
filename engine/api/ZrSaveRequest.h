#pragma once

// One save of an engine's output (Engine::saveImage): the file it goes to, how it is encoded,
// and what becomes of the output.
//
//   engine.saveImage({path});                                   // the edit goes on
//   engine.saveImage({path, options, ZrSaveOutput::Streamed});  // a one-shot apply, on its lane
//
//   // A batch: the lane renders the next file while a worker encodes this one.
//   ZrSaveRequest request{path, options, ZrSaveOutput::Taken};
//   request.encodeOn = [&](std::function<ZrSaveResult()> encode) {
//       pool.post([encode] { report(encode()); });
//   };
//   engine.saveImage(request);

#include <functional>
#include <string>
#include <utility>

#include "base/ZrSize.h"
#include "engine/io/ZrImageIO.h"

enum class ZrSaveOutput {
    // The edit goes on: the output as last rendered streams from the GPU into the encoder a band
    // of rows at a time, and stays for the next frame. Render queue.
    Kept,
    // The save ends the edit (a one-shot apply): the GPU copies of the source and the working
    // stages go first, then the output streams as Kept does and goes too, so that it is the
    // edit's only image-sized copy while it is written. Render queue. Frames render nothing
    // afterwards until the next loadImage.
    Streamed,
    // The save ends the edit and frees the render queue at once: the output is taken off the GPU
    // into memory there (the GPU copies released) and encoded where encodeOn runs the encode, so
    // that the queue renders the next edit meanwhile. The price is a whole copy of the output in
    // memory. Frames render nothing afterwards until the next loadImage.
    Taken,
};

struct ZrSaveResult {
    bool saved = false;
    // Why not, for the user; may be empty when the engine's log lines are the only reason.
    std::string reason;
    // The pixel size written, or that was to be written; 0 x 0 when there was nothing to write.
    ZrSize size;
    // A Taken save whose encode went to encodeOn: nothing is written yet, and the outcome is what
    // that encode returns.
    bool encodePending = false;
    // The photo itself could not be decoded as the save read it (a photo streamed from its
    // decoder, Engine::loadImageStreamed): reason is the decoder's, as a load's would be.
    bool unreadable = false;
};

struct ZrSaveRequest {
    // Not explicit: saveImage({path}) is the plain save.
    ZrSaveRequest(std::string path, ZrEncodeOptions options = {}, ZrSaveOutput output = ZrSaveOutput::Kept)
        : path(std::move(path)), options(std::move(options)), output(output) {}

    std::string path;
    ZrEncodeOptions options;
    ZrSaveOutput output = ZrSaveOutput::Kept;
    // Taken only: receives the encode half, once, to run it on a thread of the caller's choosing,
    // while the engine lives and no other operation of it runs. Every outcome of the save, its
    // failure to take the output too, comes out of that encode. None: the encode runs at once.
    std::function<void(std::function<ZrSaveResult()> encode)> encodeOn;
};
