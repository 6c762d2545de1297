// Camera raw files developed by LibRaw (its reentrant build: decodes run on several threads at
// once). Every figure the development depends on is set here, not left to LibRaw's defaults
// that change the picture from file to file: the camera's white balance, its colour matrix
// into the working space of ZrRawProfile.cpp, the file's white level as white (no automatic
// brightening, no white level guessed from the data), highlights clipped, the default demosaic.
//
// A load that caps the photo far below its size (the grid's thumbnails) takes the camera's
// embedded preview when it shows the whole photo at that size, and else develops at half size
// when that still covers the cap: either is a reduced copy (scaled) of the developed photo.
//
// Hostile files: the announced sizes are checked against the decode budget before LibRaw
// allocates for them (its own buffers and the delivered samples), LibRaw's own allocation cap
// is set to the same budget, and a file whose data LibRaw finds truncated or corrupt fails
// instead of loading the zeros LibRaw filled in.
//
// LibRaw is opened on the first raw file, through its C interface: the object it returns is the
// image data the C++ class keeps, so the development reads and sets the same fields.

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include <libraw/libraw.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "base/ZrSharedLibrary.h"
#include "engine/io/ZrColorProfile.h"
#include "engine/io/ZrRawCodec.h"

namespace zr::io {

// The JPEG codec's own decoder, for the previews cameras store as JPEG.
Decoded decodeJpeg(Bytes bytes, Layout layout, int maxSide);

namespace {

#define ZR_LIBRAW_FUNCTIONS(X) \
    X(libraw_adjust_sizes_info_only) \
    X(libraw_close) \
    X(libraw_dcraw_clear_mem) \
    X(libraw_dcraw_make_mem_image) \
    X(libraw_dcraw_process) \
    X(libraw_init) \
    X(libraw_open_buffer) \
    X(libraw_recycle) \
    X(libraw_set_dataerror_handler) \
    X(libraw_set_memerror_handler) \
    X(libraw_unpack) \
    X(libraw_unpack_thumb)

struct RawLibrary {
    ZR_LIBRAW_FUNCTIONS(ZR_LIBRARY_POINTER)
    std::string failure;  // empty once loaded

    RawLibrary() {
        const LibrarySymbol symbols[] = {ZR_LIBRAW_FUNCTIONS(ZR_LIBRARY_SYMBOL)};
        openSharedLibrary(TESSEL_LIBRAW_SONAME, symbols, failure);
    }
};

// Opened once, by the first raw file (or the first camera TIFF whose kind only LibRaw tells).
const RawLibrary& libraw() {
    static const RawLibrary library;
    return library;
}

// A developed photo is only right with the profile of its working space, which Little CMS makes.
std::string rawUnavailable() {
    if (!libraw().failure.empty()) return libraw().failure;
    return colorManagementUnavailable();
}

struct DevelopedImageFree {
    void operator()(libraw_processed_image_t* image) const { libraw().libraw_dcraw_clear_mem(image); }
};
using DevelopedImage = std::unique_ptr<libraw_processed_image_t, DevelopedImageFree>;

// A data error LibRaw reports through its callback (EOF or corrupt data near an offset).
void recordDataError(void* data, const char*, const int) { *static_cast<bool*>(data) = true; }
void ignoreMemoryError(void*, const char*, const char*) {}

class RawFile {
public:
    RawFile() {
        if (!libraw().failure.empty()) return;
        mRaw = libraw().libraw_init(LIBRAW_OPIONS_NO_DATAERR_CALLBACK);
        if (!mRaw) return;
        // Every data error LibRaw meets passes through the callback, which is all its error
        // count records.
        libraw().libraw_set_dataerror_handler(mRaw, recordDataError, &mDataError);
        libraw().libraw_set_memerror_handler(mRaw, ignoreMemoryError, nullptr);
        libraw_output_params_t& params = mRaw->params;
        params.use_camera_wb = 1;
        params.use_camera_matrix = 1;
        params.output_color = 2;  // the wide-gamut 1998 primaries
        params.output_bps = 8;
        params.gamm[0] = 256.0 / 563.0;
        params.gamm[1] = 0.0;
        params.no_auto_bright = 1;
        params.adjust_maximum_thr = 0.f;
        params.highlight = 0;
        params.user_qual = -1;
        params.max_raw_memory_mb = unsigned(kZrMaxDecodeBytes >> 20);
    }

    ~RawFile() {
        if (mRaw) libraw().libraw_close(mRaw);
    }
    RawFile(const RawFile&) = delete;
    RawFile& operator=(const RawFile&) = delete;

    // False when LibRaw does not take the bytes as a raw image it can develop.
    bool open(Bytes bytes) {
        if (!mRaw || bytes.size == 0) return false;
        if (libraw().libraw_open_buffer(mRaw, const_cast<uint8_t*>(bytes.data), bytes.size) != LIBRAW_SUCCESS)
            return false;
        const libraw_image_sizes_t& sizes = mRaw->sizes;
        return sizes.width > 0 && sizes.height > 0 && sizes.raw_width > 0 && sizes.raw_height > 0;
    }

    libraw_data_t& raw() { return *mRaw; }
    bool dataError() const { return mDataError; }

private:
    libraw_data_t* mRaw = nullptr;
    bool mDataError = false;
};

// What LibRaw will hold at once, counted from the announced sizes before any is allocated:
// the unpacked raw (one 16-bit sample per photosite, four for a file of whole pixels), the
// four-sample working image, and the developed 8-bit RGB.
uint64_t developmentBytes(const libraw_data_t& raw) {
    const libraw_image_sizes_t& sizes = raw.sizes;
    const bool mosaic = raw.idata.filters != 0 || raw.idata.colors == 1;
    const uint64_t unpacked = sampleBytes(sizes.raw_width, sizes.raw_height, mosaic ? 1 : 4, 2);
    const uint64_t working = sampleBytes(std::max<int>(sizes.iwidth, sizes.width),
                                         std::max<int>(sizes.iheight, sizes.height), 4, 2);
    const uint64_t developed = sampleBytes(sizes.width, sizes.height, 3, 1);
    return unpacked + working + developed;
}

// The developed size, upright, as dcraw_make_mem_image delivers it; after
// adjust_sizes_info_only for a header, after dcraw_process for a decode.
void uprightSize(const libraw_data_t& raw, int& width, int& height) {
    const libraw_image_sizes_t& sizes = raw.sizes;
    const bool turned = (sizes.flip & 4) != 0;
    width = turned ? sizes.height : sizes.width;
    height = turned ? sizes.width : sizes.height;
}

// Turns pixels as dcraw_make_mem_image turns the developed image by LibRaw's flip (its bits:
// 4 transposes, 2 mirrors the rows, 1 the columns, in the transposed image's terms).
void turnLikeLibRaw(cv::Mat& image, int flip) {
    if (flip & 4) {
        cv::Mat turned;
        cv::transpose(image, turned);
        image = turned;
        if ((flip & 3) == 3) cv::flip(image, image, -1);
        else if (flip & 1) cv::flip(image, image, 0);
        else if (flip & 2) cv::flip(image, image, 1);
        return;
    }
    if ((flip & 3) == 3) cv::flip(image, image, -1);
    else if (flip & 2) cv::flip(image, image, 0);
    else if (flip & 1) cv::flip(image, image, 1);
}

// Within 1 % or a pixel of the same proportions: a preview of the whole frame, not a crop or a
// frame padded around it.
bool sameAspect(int width, int height, int otherWidth, int otherHeight) {
    const double ratio = double(width) / height, other = double(otherWidth) / otherHeight;
    const double slack = std::max(0.01, 1.0 / std::min({width, height, otherWidth, otherHeight}));
    return std::abs(ratio / other - 1.0) <= slack;
}

// The camera's embedded preview as the load's B, G, R, A, upright, when it shows the whole
// developed photo (sizes before the turn) with its longer side at least maxSide.
bool previewStandsIn(libraw_data_t& raw, int maxSide, cv::Mat& bgra) {
    if (libraw().libraw_unpack_thumb(&raw) != LIBRAW_SUCCESS) return false;
    const libraw_thumbnail_t& thumb = raw.thumbnail;
    const libraw_image_sizes_t& sizes = raw.sizes;
    if (!thumb.thumb || thumb.twidth == 0 || thumb.theight == 0 || std::max<int>(thumb.twidth, thumb.theight) < maxSide ||
        !sameAspect(thumb.twidth, thumb.theight, sizes.width, sizes.height))
        return false;
    cv::Mat pixels;
    if (thumb.tformat == LIBRAW_THUMBNAIL_JPEG) {
        Decoded preview = decodeJpeg({reinterpret_cast<const uint8_t*>(thumb.thumb), thumb.tlength}, Layout::bgra, maxSide);
        if (preview.status != DecodeStatus::ok || preview.fileLayout || preview.pixels.channels() != 4 ||
            !sameAspect(preview.width, preview.height, thumb.twidth, thumb.theight))
            return false;
        pixels = preview.pixels;
    } else if (thumb.tformat == LIBRAW_THUMBNAIL_BITMAP && thumb.tcolors == 3 &&
               uint64_t(thumb.tlength) >= sampleBytes(thumb.twidth, thumb.theight, 3, 1)) {
        const cv::Mat rgb(thumb.theight, thumb.twidth, CV_8UC3, thumb.thumb);
        cv::cvtColor(rgb, pixels, cv::COLOR_RGB2BGRA);
    } else {
        return false;
    }
    turnLikeLibRaw(pixels, sizes.flip);
    bgra = pixels;
    return true;
}

}  // namespace

bool libRawImageSize(Bytes bytes, int& width, int& height) {
    RawFile file;
    if (!file.open(bytes)) return false;
    width = file.raw().sizes.width;
    height = file.raw().sizes.height;
    return true;
}

Header readRawHeader(Bytes bytes) {
    Header header;
    header.unavailable = rawUnavailable();
    if (!header.unavailable.empty()) return header;
    RawFile file;
    if (!file.open(bytes)) return header;
    if (libraw().libraw_adjust_sizes_info_only(&file.raw()) != LIBRAW_SUCCESS) return header;
    uprightSize(file.raw(), header.width, header.height);
    header.ok = header.width > 0 && header.height > 0;
    header.channels = 3;
    header.oriented = true;
    header.blocks.icc = rawWorkingSpaceProfile();
    return header;
}

Decoded decodeRaw(Bytes bytes, Layout layout, int maxSide) {
    Decoded decoded;
    decoded.unavailable = rawUnavailable();
    if (!decoded.unavailable.empty()) return decoded;
    RawFile file;
    if (!file.open(bytes)) return decoded;
    libraw_data_t& raw = file.raw();
    uprightSize(raw, decoded.width, decoded.height);
    // Only the load's layout may come reduced, and only to a size that still covers its cap.
    const int longer = std::max(decoded.width, decoded.height);
    if (layout == Layout::bgra && longer > maxSide) {
        cv::Mat preview;
        try {
            if (previewStandsIn(raw, maxSide, preview)) {
                decoded.pixels = preview;
                decoded.channels = 4;
                decoded.scaled = true;
                decoded.oriented = true;
                // A camera renders its preview in sRGB (or tags the preview's directory with a
                // profile of its own, which the metadata reader then finds): not the working space.
                decoded.status = DecodeStatus::ok;
                return decoded;
            }
        } catch (const std::exception&) {
        }
        raw.params.half_size = longer / 2 >= maxSide;
    }
    const bool convert = layout == Layout::bgra && longer <= maxSide;
    const uint64_t delivered = convert ? sampleBytes(decoded.width, decoded.height, 4, 1) : 0;
    if (!withinDecodeBudget(developmentBytes(raw) + delivered)) {
        decoded.status = DecodeStatus::tooLarge;
        return decoded;
    }
    if (libraw().libraw_unpack(&raw) != LIBRAW_SUCCESS || file.dataError()) return decoded;
    if (libraw().libraw_dcraw_process(&raw) != LIBRAW_SUCCESS || file.dataError()) {
        decoded.status = DecodeStatus::noData;
        return decoded;
    }
    // The developed image, turned upright: packed rows of 8-bit R, G, B.
    DevelopedImage developed(libraw().libraw_dcraw_make_mem_image(&raw, nullptr));
    if (!developed || developed->type != LIBRAW_IMAGE_BITMAP || developed->width == 0 || developed->height == 0 ||
        developed->colors != 3 || developed->bits != 8 ||
        developed->data_size < sampleBytes(developed->width, developed->height, 3, 1)) {
        decoded.status = DecodeStatus::noData;
        return decoded;
    }
    const int width = developed->width, height = developed->height;
    // At half size the pixels are a reduced copy; the stored size stays the developed one.
    decoded.scaled = raw.params.half_size != 0;
    if (!decoded.scaled) {
        decoded.width = width;
        decoded.height = height;
    }
    try {
        // LibRaw's buffers go before the converted copy is made.
        libraw().libraw_recycle(&raw);
        const cv::Mat rgb(height, width, CV_8UC3, developed->data);
        if (convert) {
            cv::cvtColor(rgb, decoded.pixels, cv::COLOR_RGB2BGRA);
        } else {
            decoded.pixels = rgb.clone();
            decoded.fileLayout = layout == Layout::bgra;
        }
    } catch (const std::exception&) {
        decoded.status = DecodeStatus::noData;
        return decoded;
    }
    decoded.channels = decoded.pixels.channels();
    decoded.oriented = true;
    decoded.blocks.icc = rawWorkingSpaceProfile();
    decoded.status = DecodeStatus::ok;
    return decoded;
}

}  // namespace zr::io
