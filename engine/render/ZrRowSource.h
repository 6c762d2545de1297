#pragma once

// An 8-bit BGRA image handed out a band of rows at a time, top to bottom, so that a writer can
// encode an image that is never whole in memory: the stack's output is read back from the GPU
// band by band into one buffer (ZrOutputRows, ZrReadback.h), a buffer in memory is served in
// place (ZrMatRows). The encoders of engine/io read every image through it.

#include <cstdint>
#include <cstring>

#include <opencv2/core/mat.hpp>

#include "base/ZrSize.h"

class ZrRowSource {
public:
    virtual ~ZrRowSource() = default;
    // 0 x 0 when there is no image to serve.
    virtual ZrSize size() const = 0;
    // How many rows a reader should ask for at once: what one call serves without extra cost.
    virtual int bandRows() const = 0;
    // Rows firstRow .. firstRow + count - 1 (inside the image) as packed rows of width x 4
    // bytes, valid until the next call; nullptr when they cannot be had, and the write that
    // asked must then fail.
    virtual const uint8_t* rows(int firstRow, int count) = 0;
    // The same rows copied into destination, which holds count packed rows; false when they
    // cannot be had. A source that reads them back from the GPU puts them there directly, so a
    // reader that keeps rows past the next call (a band compressed on another thread) saves
    // a copy of the image.
    virtual bool readRows(int firstRow, int count, uint8_t* destination);
    // Whether rows and readRows serve any rows inside the image, in any order; else only the
    // source's own bands, each once, top to bottom (a decoder's).
    virtual bool servesAnyRows() const { return false; }
};

inline bool ZrRowSource::readRows(int firstRow, int count, uint8_t* destination) {
    const uint8_t* served = rows(firstRow, count);
    if (!served) return false;
    std::memcpy(destination, served, static_cast<size_t>(size().width) * 4 * static_cast<size_t>(count));
    return true;
}

// A continuous CV_8UC4 buffer, served in place as one band; any other buffer serves nothing.
class ZrMatRows final : public ZrRowSource {
public:
    explicit ZrMatRows(const cv::Mat& bgra) : mImage(bgra) {}

    ZrSize size() const override {
        if (mImage.empty() || mImage.type() != CV_8UC4 || !mImage.isContinuous()) return {};
        return {mImage.cols, mImage.rows};
    }
    int bandRows() const override { return mImage.rows; }
    bool servesAnyRows() const override { return true; }
    const uint8_t* rows(int firstRow, int count) override {
        if (size().width == 0 || firstRow < 0 || count <= 0 || count > mImage.rows - firstRow) return nullptr;
        return mImage.ptr<uint8_t>(firstRow);
    }

private:
    cv::Mat mImage;
};
