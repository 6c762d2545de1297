// HEIC, HEIF and AVIF through libheif: the primary image, decoded with the file's rotation and
// mirror boxes applied, and HEIC written with the x265 encoder at libheif's default quality.

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <libheif/heif.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "base/ZrLog.h"
#include "base/ZrSharedLibrary.h"
#include "engine/io/ZrAtomicFile.h"
#include "engine/io/ZrCodec.h"
#include "engine/io/ZrPropertyBlocks.h"

namespace zr::io {
namespace {

// libheif and the codecs it links (x265, libde265, dav1d, libaom) cost more to map and
// initialise than the whole rest of a short command such as info of a JPEG, so the library is
// opened on the first HEIF file instead of with the program.
#define ZR_HEIF_FUNCTIONS(X) \
    X(heif_check_filetype) \
    X(heif_context_add_XMP_metadata) \
    X(heif_context_add_exif_metadata) \
    X(heif_context_alloc) \
    X(heif_context_encode_image) \
    X(heif_context_free) \
    X(heif_context_get_encoder_for_format) \
    X(heif_context_get_primary_image_handle) \
    X(heif_context_read_from_memory_without_copy) \
    X(heif_context_write) \
    X(heif_decode_image) \
    X(heif_encoder_release) \
    X(heif_encoder_set_lossy_quality) \
    X(heif_encoding_options_alloc) \
    X(heif_encoding_options_free) \
    X(heif_image_add_plane) \
    X(heif_image_create) \
    X(heif_image_get_bits_per_pixel_range) \
    X(heif_image_get_height) \
    X(heif_image_get_plane) \
    X(heif_image_get_plane_readonly) \
    X(heif_image_get_width) \
    X(heif_image_handle_get_color_profile_type) \
    X(heif_image_handle_get_height) \
    X(heif_image_handle_get_list_of_metadata_block_IDs) \
    X(heif_image_handle_get_luma_bits_per_pixel) \
    X(heif_image_handle_get_metadata) \
    X(heif_image_handle_get_metadata_content_type) \
    X(heif_image_handle_get_metadata_size) \
    X(heif_image_handle_get_metadata_type) \
    X(heif_image_handle_get_nclx_color_profile) \
    X(heif_image_handle_get_number_of_metadata_blocks) \
    X(heif_image_handle_get_raw_color_profile) \
    X(heif_image_handle_get_raw_color_profile_size) \
    X(heif_image_handle_get_width) \
    X(heif_image_handle_has_alpha_channel) \
    X(heif_image_handle_release) \
    X(heif_image_release) \
    X(heif_image_set_nclx_color_profile) \
    X(heif_image_set_raw_color_profile) \
    X(heif_nclx_color_profile_alloc) \
    X(heif_nclx_color_profile_free)

struct HeifLibrary {
    ZR_HEIF_FUNCTIONS(ZR_LIBRARY_POINTER)
    std::string failure;  // empty once loaded

    HeifLibrary() {
        const LibrarySymbol symbols[] = {ZR_HEIF_FUNCTIONS(ZR_LIBRARY_SYMBOL)};
        openSharedLibrary(TESSEL_LIBHEIF_SONAME, symbols, failure);
    }
};

// Opened once, on the first call. When it cannot be, every HEIF operation below fails (each checks
// heifAvailable() before calling into it) and says why.
const HeifLibrary& heif() {
    static const HeifLibrary library;
    return library;
}

bool heifAvailable() { return heif().failure.empty(); }

struct ContextFree {
    void operator()(heif_context* context) const { heif().heif_context_free(context); }
};
struct HandleRelease {
    void operator()(heif_image_handle* handle) const { heif().heif_image_handle_release(handle); }
};
struct ImageRelease {
    void operator()(heif_image* image) const { heif().heif_image_release(image); }
};
struct EncoderRelease {
    void operator()(heif_encoder* encoder) const { heif().heif_encoder_release(encoder); }
};
using Context = std::unique_ptr<heif_context, ContextFree>;
using Handle = std::unique_ptr<heif_image_handle, HandleRelease>;
using Image = std::unique_ptr<heif_image, ImageRelease>;
using Encoder = std::unique_ptr<heif_encoder, EncoderRelease>;

// The member order matters: members are destroyed in reverse, so the handle is released before the
// context it came from.
struct Primary {
    Context context;
    Handle handle;
};

Primary openPrimary(Bytes bytes) {
    Primary primary;
    if (!heifAvailable()) return primary;
    primary.context.reset(heif().heif_context_alloc());
    if (!primary.context) return primary;
    heif_error error = heif().heif_context_read_from_memory_without_copy(primary.context.get(), bytes.data,
                                                                  bytes.size, nullptr);
    if (error.code != heif_error_Ok) return primary;
    heif_image_handle* handle = nullptr;
    error = heif().heif_context_get_primary_image_handle(primary.context.get(), &handle);
    if (error.code == heif_error_Ok) primary.handle.reset(handle);
    return primary;
}

// Needs four readable bytes. The first byte is cast before its shift because a uint8_t promotes to
// a signed int, where a value of 128 or more shifted by 24 would not fit.
uint32_t bigEndian32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

ZrMetadataBlocks readBlocks(const heif_image_handle* handle) {
    ZrMetadataBlocks blocks;
    heif_color_profile_type profile = heif().heif_image_handle_get_color_profile_type(handle);
    if (profile == heif_color_profile_type_prof || profile == heif_color_profile_type_rICC) {
        blocks.icc.resize(heif().heif_image_handle_get_raw_color_profile_size(handle));
        if (blocks.icc.empty() ||
            heif().heif_image_handle_get_raw_color_profile(handle, blocks.icc.data()).code != heif_error_Ok)
            blocks.icc.clear();
    }
    heif_color_profile_nclx* nclx = nullptr;
    if (heif().heif_image_handle_get_nclx_color_profile(handle, &nclx).code == heif_error_Ok && nclx) {
        blocks.colorCodes = ZrColorCodes{static_cast<uint16_t>(nclx->color_primaries),
                                         static_cast<uint16_t>(nclx->transfer_characteristics),
                                         static_cast<uint16_t>(nclx->matrix_coefficients), nclx->full_range_flag != 0};
        heif().heif_nclx_color_profile_free(nclx);
    }
    const int count = heif().heif_image_handle_get_number_of_metadata_blocks(handle, nullptr);
    if (count <= 0) return blocks;
    std::vector<heif_item_id> ids(static_cast<size_t>(count));
    heif().heif_image_handle_get_list_of_metadata_block_IDs(handle, nullptr, ids.data(), count);
    for (heif_item_id id : ids) {
        const char* type = heif().heif_image_handle_get_metadata_type(handle, id);
        const char* content = heif().heif_image_handle_get_metadata_content_type(handle, id);
        std::vector<uint8_t> data(heif().heif_image_handle_get_metadata_size(handle, id));
        if (data.empty() || heif().heif_image_handle_get_metadata(handle, id, data.data()).code != heif_error_Ok)
            continue;
        if (type && std::strcmp(type, "Exif") == 0 && blocks.exif.empty() && data.size() > 4) {
            // Four bytes give the offset of the TIFF header from their end.
            uint64_t start = 4 + uint64_t(bigEndian32(data.data()));
            if (start < data.size()) blocks.exif.assign(data.begin() + static_cast<long>(start), data.end());
            if (blocks.exif.size() > 6 && std::memcmp(blocks.exif.data(), "Exif\0\0", 6) == 0)
                blocks.exif.erase(blocks.exif.begin(), blocks.exif.begin() + 6);
        } else if (type && std::strcmp(type, "mime") == 0 && content &&
                   std::strcmp(content, "application/rdf+xml") == 0 && blocks.xmp.empty()) {
            blocks.xmp.assign(data.begin(), data.end());
        }
    }
    return blocks;
}

// Callback for heif_context_write. The last argument is the pointer encodeHeif passes there, so it
// must be a ZrAtomicFile pointer for the cast to hold. The messages are literals because
// heif_error carries only a pointer to its text.
heif_error writeToFile(heif_context*, const void* data, size_t size, void* file) {
    if (static_cast<ZrAtomicFile*>(file)->write(data, size))
        return {heif_error_Ok, heif_suberror_Unspecified, "Success"};
    return {heif_error_Encoding_error, heif_suberror_Cannot_write_output_data, "Write error"};
}

// Without libheif a file still tells by its major brand that it is a HEIF image, so that it fails
// with the reason the library cannot be opened rather than as an unknown format.
bool hasHeifBrand(Bytes bytes) {
    if (bytes.size < 12) return false;
    const std::string_view brand(reinterpret_cast<const char*>(bytes.data) + 8, 4);
    for (std::string_view heifBrand : {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1", "avif", "avis"})
        if (brand == heifBrand) return true;
    return false;
}

}  // namespace

bool isReadableHeif(Bytes bytes) {
    if (!heifAvailable()) return hasHeifBrand(bytes);
    const heif_filetype_result type =
        heif().heif_check_filetype(bytes.data, static_cast<int>(std::min<size_t>(bytes.size, 64)));
    return type == heif_filetype_yes_supported || type == heif_filetype_maybe;
}

Header readHeifHeader(Bytes bytes) {
    Header header;
    header.unavailable = heif().failure;
    Primary primary = openPrimary(bytes);
    if (!primary.handle) return header;
    header.ok = true;
    header.width = heif().heif_image_handle_get_width(primary.handle.get());
    header.height = heif().heif_image_handle_get_height(primary.handle.get());
    header.channels = heif().heif_image_handle_has_alpha_channel(primary.handle.get()) ? 4 : 3;
    header.oriented = true;
    header.blocks = readBlocks(primary.handle.get());
    return header;
}

Decoded decodeHeif(Bytes bytes, Layout layout, int) {
    Decoded decoded;
    decoded.unavailable = heif().failure;
    Primary primary = openPrimary(bytes);
    if (!primary.handle) return decoded;
    heif_image_handle* handle = primary.handle.get();
    decoded.width = heif().heif_image_handle_get_width(handle);
    decoded.height = heif().heif_image_handle_get_height(handle);
    const bool alpha = heif().heif_image_handle_has_alpha_channel(handle) != 0;
    const bool deep = heif().heif_image_handle_get_luma_bits_per_pixel(handle) > 8;
    const int channels = alpha ? 4 : 3;
    // What is held at once: libheif's decoded planes (at most 4:4:4, alpha beside them) and
    // their interleaved conversion, at 2 bytes a sample when deep; then ours at 8 bits, and for
    // the load its B, G, R, A copy.
    const int bytesPerSample = deep ? 2 : 1;
    const int bytesPerPixel = bytesPerSample * (alpha ? 4 : 3) + bytesPerSample * channels + (deep ? channels : 0) +
                              (layout == Layout::bgra ? 4 : deep ? 0 : channels);
    if (!withinDecodeBudget(decoded.width, decoded.height, bytesPerPixel, 1)) {
        decoded.status = DecodeStatus::tooLarge;
        return decoded;
    }
    decoded.blocks = readBlocks(handle);

    heif_chroma chroma = deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                              : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    heif_image* decodedImage = nullptr;
    if (heif().heif_decode_image(handle, &decodedImage, heif_colorspace_RGB, chroma, nullptr).code != heif_error_Ok)
        return decoded;
    Image image(decodedImage);
    int stride = 0;
    const uint8_t* plane = heif().heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int width = heif().heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif().heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!plane || width <= 0 || height <= 0) return decoded;
    const int bits = heif().heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved);
    if (bits < 8 || bits > 16) {
        decoded.status = DecodeStatus::bitsPerComponent;
        decoded.bitsPerComponent = static_cast<size_t>(bits < 0 ? 0 : bits);
        return decoded;
    }
    try {
        cv::Mat view(height, width, bits > 8 ? CV_16UC(channels) : CV_8UC(channels),
                     const_cast<uint8_t*>(plane), static_cast<size_t>(stride));
        cv::Mat eight;
        // Samples of n bits span 0..2^n-1; at 16 bits this is the 1/257 of the 16-bit rule.
        if (bits > 8)
            view.convertTo(eight, CV_8U, 255.0 / double((1 << bits) - 1));
        else
            eight = view;
        if (layout == Layout::bgra)
            cv::cvtColor(eight, decoded.pixels, alpha ? cv::COLOR_RGBA2BGRA : cv::COLOR_RGB2BGRA);
        else
            decoded.pixels = bits > 8 ? eight : view.clone();
    } catch (const std::exception&) {
        decoded.status = DecodeStatus::noData;
        return decoded;
    }
    decoded.bitsPerComponent = bits > 8 ? 16 : 8;
    decoded.channels = decoded.pixels.channels();
    decoded.oriented = true;
    decoded.status = DecodeStatus::ok;
    return decoded;
}

bool encodeHeif(ZrRowSource& source, const OutputBlocks& blocks, const ZrEncodeOptions& choices,
                ZrAtomicFile& file) {
    if (!heifAvailable()) {
        zr::logError("Unable to load the heif encoder: %s", heif().failure.c_str());
        return false;
    }
    Context context(heif().heif_context_alloc());
    if (!context) return false;
    heif_encoder* rawEncoder = nullptr;
    if (heif().heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &rawEncoder).code !=
        heif_error_Ok)
        return false;
    Encoder encoder(rawEncoder);
    if (choices.heicQuality > 0 &&
        heif().heif_encoder_set_lossy_quality(encoder.get(), choices.heicQuality).code != heif_error_Ok)
        return false;
    // An opaque image needs no alpha plane, which would cost a second encode.
    const bool opaque = isOpaque(source);
    const ZrSize size = source.size();
    heif_image* rawImage = nullptr;
    if (heif().heif_image_create(size.width, size.height, heif_colorspace_RGB,
                          opaque ? heif_chroma_interleaved_RGB : heif_chroma_interleaved_RGBA,
                          &rawImage).code != heif_error_Ok)
        return false;
    Image image(rawImage);
    if (heif().heif_image_add_plane(image.get(), heif_channel_interleaved, size.width, size.height, 8).code !=
        heif_error_Ok)
        return false;
    int stride = 0;
    uint8_t* plane = heif().heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    if (!plane) return false;
    // The encoder takes the whole image as its own plane; the source's bands fill it in turn.
    const int band = std::max(source.bandRows(), 1);
    for (int first = 0; first < size.height; first += band) {
        const int count = std::min(band, size.height - first);
        const uint8_t* pixels = source.rows(first, count);
        if (!pixels) return false;
        cv::Mat bgra(count, size.width, CV_8UC4, const_cast<uint8_t*>(pixels));
        cv::Mat view(count, size.width, opaque ? CV_8UC3 : CV_8UC4, plane + static_cast<size_t>(stride) * first,
                     static_cast<size_t>(stride));
        cv::cvtColor(bgra, view, opaque ? cv::COLOR_BGRA2RGB : cv::COLOR_BGRA2RGBA);
    }
    if (!blocks.icc.empty() && !blocks.colorCodes)
        heif().heif_image_set_raw_color_profile(image.get(), "prof", blocks.icc.data(), blocks.icc.size());

    // A photo described by colour codes keeps its primaries and transfer in an "nclx" box, which
    // this libheif leaves out unless told; the matrix and range stay the encoder's own, since
    // they describe only how it stores the pixels.
    std::unique_ptr<heif_encoding_options, void (*)(heif_encoding_options*)> options(
        nullptr, [](heif_encoding_options* o) { heif().heif_encoding_options_free(o); });
    if (blocks.colorCodes) {
        std::unique_ptr<heif_color_profile_nclx, void (*)(heif_color_profile_nclx*)> nclx(
            heif().heif_nclx_color_profile_alloc(), [](heif_color_profile_nclx* n) { heif().heif_nclx_color_profile_free(n); });
        options.reset(heif().heif_encoding_options_alloc());
        if (!nclx || !options) return false;
        nclx->color_primaries = static_cast<heif_color_primaries>(blocks.colorCodes->primaries);
        nclx->transfer_characteristics = static_cast<heif_transfer_characteristics>(blocks.colorCodes->transfer);
        nclx->matrix_coefficients = heif_matrix_coefficients_ITU_R_BT_601_6;
        nclx->full_range_flag = 1;
        if (heif().heif_image_set_nclx_color_profile(image.get(), nclx.get()).code != heif_error_Ok) return false;
        options->macOS_compatibility_workaround_no_nclx_profile = 0;
    }
    heif_image_handle* rawHandle = nullptr;
    if (heif().heif_context_encode_image(context.get(), image.get(), encoder.get(), options.get(), &rawHandle)
            .code != heif_error_Ok)
        return false;
    Handle handle(rawHandle);
    if (!blocks.exif.empty())
        heif().heif_context_add_exif_metadata(context.get(), handle.get(), blocks.exif.data(),
                                       static_cast<int>(blocks.exif.size()));
    if (!blocks.xmp.empty())
        heif().heif_context_add_XMP_metadata(context.get(), handle.get(), blocks.xmp.data(),
                                      static_cast<int>(blocks.xmp.size()));
    heif_writer writer{1, writeToFile};
    return heif().heif_context_write(context.get(), &writer, &file).code == heif_error_Ok;
}

}  // namespace zr::io
