#pragma once

// A photo decoded band by band on a thread of its own, a few bands ahead of its one reader, for
// a load whose image is read once, top to bottom: a one-shot apply fills the source texture from
// it, or, without filters, encodes it straight into the output file, so that no whole decoded
// copy of the photo exists (djpeg | cjpeg works the same way), nor, for a JPEG, a whole copy of
// its file: it is read a block at a time. What it serves is exactly what loadOrientedImage gives
// for the same file, row for row, and the metadata is the same.
//
// Threads: open, the reading calls and the destructor come from one thread at a time; the
// decoding thread only decodes, and the failure line is logged on the reader's thread, where the
// caller routes its lines.

#include <cstdint>
#include <memory>
#include <string>

#include <opencv2/core/mat.hpp>

#include "engine/io/ZrImageIO.h"
#include "engine/io/ZrMetadata.h"
#include "engine/render/ZrRowSource.h"

class ZrPhotoRows final : public ZrRowSource {
public:
    // The photo at path, when it loads band by band to what loadOrientedImage(path, metadata,
    // maxSide) gives: a JPEG or a PNG the load decodes at full size straight to B, G, R, A in
    // one pass (a JPEG not in CMYK, a PNG not interlaced; the longer side at most maxSide; within
    // the decode budget) and upright as stored (orientation 1). Its metadata then goes to metadata as the load gives it, and decoding starts. nullptr
    // for any other file, which the whole load then handles, and refuses with its reason when
    // it cannot be read.
    static std::unique_ptr<ZrPhotoRows> open(const std::string& path, ZrMetadata& metadata,
                                             int maxSide = kZrLoadMaxSide);
    // Stops the decoding thread, wherever it is.
    ~ZrPhotoRows() override;
    ZrPhotoRows(const ZrPhotoRows&) = delete;
    ZrPhotoRows& operator=(const ZrPhotoRows&) = delete;

    ZrSize size() const override;
    int bandRows() const override;
    // The bands in order only: bandRows rows each (the last one shorter), top to bottom, each
    // valid until the next call. nullptr for any other request, and from the band where the
    // decode fails on: the whole load's failure line is logged once and reason() gives its
    // reason (a truncated or corrupt file fails so, as the whole load refuses it).
    const uint8_t* rows(int firstRow, int count) override;
    // Every band, read in order, in one B, G, R, A image: for a reader that needs the whole
    // image (an encoder that reads its rows twice). Empty, as rows gives nullptr, from the band
    // whose decode failed on.
    cv::Mat readWhole();
    bool failed() const;
    const std::string& reason() const;
    // Once every band was read: the Rec. 709 luminance of the image's channel means, as
    // meanLuminance gives it for the whole image.
    float meanLuminance() const;

    struct Decoding;

private:
    explicit ZrPhotoRows(std::unique_ptr<Decoding> decoding);

    std::unique_ptr<Decoding> mDecoding;
};

// The bytes that streaming the photo at path holds at once: the bands decoded ahead and the
// decoder's buffers (a JPEG's file is read a block at a time, a PNG's whole). With readerStartsLate,
// as for the GPU's upload, which begins once the context is made, the bands decoded before it
// does. 0 when ZrPhotoRows would not stream it.
uint64_t zrPhotoRowsBytes(const std::string& path, int maxSide = kZrLoadMaxSide, bool readerStartsLate = false);

// True when a save to path reads its source's rows once, top to bottom, as ZrPhotoRows serves
// them (JPEG); PNG and HEIC read them twice (whether every pixel is opaque, then the encode).
bool zrEncodesRowsOnce(const std::string& path);
