#include <opencv2/core.hpp>

#include "base/ZrLog.h"
#include "engine/io/ZrAtomicFile.h"
#include "engine/io/ZrCodec.h"
#include "engine/io/ZrImageIO.h"
#include "engine/io/ZrPropertyBlocks.h"

namespace {

using Encoder = bool (*)(const cv::Mat&, const zr::io::OutputBlocks&, ZrAtomicFile&);

struct FileType {
    const char* extension;  // matched exactly, case included
    Encoder encode;
};

constexpr FileType kFileTypes[] = {
    {".heic", zr::io::encodeHeif},
    {".png", zr::io::encodePng},
    {".jpg", zr::io::encodeJpeg},
    {".jpeg", zr::io::encodeJpeg},
};

}  // namespace

bool zr::io::isOpaque(const cv::Mat& bgra) {
    const size_t pixels = bgra.total();
    const uint8_t* alpha = bgra.ptr<uint8_t>() + 3;
    for (size_t i = 0; i < pixels; ++i, alpha += 4)
        if (*alpha != 255) return false;
    return true;
}

bool encodeImageFile(const cv::Mat& bgra, const ZrMetadata& metadata, const std::string& path) {
    const size_t dot = path.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : path.substr(dot);
    const FileType* type = nullptr;
    for (const FileType& candidate : kFileTypes)
        if (extension == candidate.extension) type = &candidate;
    if (!type) {
        zr::logError("Unexpecter file extension %s", extension.c_str());
        return false;
    }
    ZrAtomicFile file;
    if (!file.open(path)) {
        zr::logError("Unable to create image destination");
        return false;
    }
    if (bgra.empty() || bgra.type() != CV_8UC4 || !bgra.isContinuous()) {
        zr::logError("Unable to create CGImage");
        return false;
    }
    bool written = false;
    try {
        written = type->encode(bgra, zr::io::blocksForWriting(metadata), file) && file.commit();
    } catch (const std::exception&) {
        written = false;
    }
    if (!written) zr::logError("Unable to add CGImage to imageDestination");
    return written;
}
