#include "tests/io/IoFixtures.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <stdexcept>

#include <exiv2/exiv2.hpp>
#include <jpeglib.h>
#include <libheif/heif.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <png.h>
#include <zlib.h>

namespace iotest {

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tessel-io-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real name only after this call and
    // must be a writable buffer.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    mPath = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // A test may have taken away write permission on the folder, which would stop its entries from
    // being deleted, so the owner's rights come back first. The error_code overloads keep file
    // system errors from being thrown out of the destructor.
    std::filesystem::permissions(mPath, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(mPath, ignored);
}

std::vector<std::string> TempFolder::names() const {
    std::vector<std::string> names;
    // The order is whatever the file system gives, so sort before comparing with a list.
    for (const auto& entry : std::filesystem::directory_iterator(mPath))
        names.push_back(entry.path().filename().string());
    return names;
}

std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void writeWithOpenCv(const std::string& path, const cv::Mat& image,
                     const std::vector<int>& parameters) {
    if (!cv::imwrite(path, image, parameters)) throw std::runtime_error("imwrite failed: " + path);
}

void setExif(const std::string& path, const std::vector<std::pair<std::string, std::string>>& tags,
             const std::vector<uint8_t>& icc) {
    auto image = Exiv2::ImageFactory::open(path);
    // writeMetadata stores the whole set held by the image, so the tags already in the file are
    // read first to survive the edit.
    image->readMetadata();
    Exiv2::ExifData& exif = image->exifData();
    // A missing tag is added, and the text is parsed by the tag's type: "6" for
    // Exif.Image.Orientation becomes the number 6.
    for (const auto& [key, value] : tags) exif[key].setValue(value);
    if (!icc.empty()) {
        Exiv2::DataBuf profile(icc.data(), static_cast<long>(icc.size()));
        image->setIccProfile(profile);
    }
    image->writeMetadata();
}

namespace {

// libheif's EXIF block of the primary image, parsed by Exiv2. (Exiv2's own HEIF reader does not
// follow item locations with a base offset, which libheif writes.)
Exiv2::ExifData heifExif(const std::string& path) {
    Exiv2::ExifData exif;
    heif_context* context = heif_context_alloc();
    heif_image_handle* handle = nullptr;
    if (heif_context_read_from_file(context, path.c_str(), nullptr).code == heif_error_Ok &&
        heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok) {
        heif_item_id id = 0;
        // Room for one id means that only the first Exif block counts. Without a block the result
        // stays empty, as it does when the file cannot be read.
        if (heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &id, 1) == 1) {
            std::vector<uint8_t> block(heif_image_handle_get_metadata_size(handle, id));
            heif_image_handle_get_metadata(handle, id, block.data());
            // The block opens with a big-endian offset, counted from the end of these four bytes,
            // to the TIFF header that Exiv2 needs. With offset 0 the TIFF data starts at byte 4,
            // with offset 6 at byte 10.
            uint32_t offset = (uint32_t(block[0]) << 24) | (block[1] << 16) | (block[2] << 8) | block[3];
            Exiv2::ExifParser::decode(exif, block.data() + 4 + offset,
                                      static_cast<uint32_t>(block.size() - 4 - offset));
        }
        heif_image_handle_release(handle);
    }
    heif_context_free(context);
    return exif;
}

}  // namespace

std::string exifTag(const std::string& path, const std::string& key) {
    std::vector<uint8_t> head = readBytes(path);
    Exiv2::ExifData exif;
    // An ISO media file such as HEIF starts with four bytes of size, then the type ftyp. The
    // length test comes first so that memcmp stays within the data.
    if (head.size() > 12 && std::memcmp(head.data() + 4, "ftyp", 4) == 0) {
        exif = heifExif(path);
    } else {
        auto image = Exiv2::ImageFactory::open(path);
        image->readMetadata();
        exif = image->exifData();
    }
    auto found = exif.findKey(Exiv2::ExifKey(key));
    return found == exif.end() ? std::string() : found->toString();
}

std::vector<uint8_t> exifIcc(const std::string& path) {
    auto image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    if (!image->iccProfileDefined()) return {};
    const Exiv2::DataBuf* profile = image->iccProfile();
    // The profile belongs to image, which goes away on return, so its bytes are copied out.
    return std::vector<uint8_t>(profile->pData_, profile->pData_ + profile->size_);
}

namespace {

void appendToVector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void appendBigEndian(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void appendChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    appendBigEndian(out, static_cast<uint32_t>(data.size()));
    // The length field counts the data alone, while the CRC covers type and data but not the
    // length, so start is taken after the length. For the 13 bytes of IHDR the CRC runs over 17.
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    appendBigEndian(out, static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

// libjpeg's writer over the samples (one byte per component), with tune choosing the coding
// after the defaults are set.
std::vector<uint8_t> writeJpeg(const cv::Mat& samples, J_COLOR_SPACE colourSpace,
                               const std::function<void(jpeg_compress_struct&)>& tune) {
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(samples.cols);
    info.image_height = static_cast<JDIMENSION>(samples.rows);
    info.input_components = samples.channels();
    // jpeg_set_defaults derives the stored colour space from in_color_space, so this must be set
    // before it; tune runs after it, or its choices would be overwritten.
    info.in_color_space = colourSpace;
    jpeg_set_defaults(&info);
    tune(info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(samples.ptr<uint8_t>(static_cast<int>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // buffer and size are final only after jpeg_finish_compress. The memory was allocated inside
    // libjpeg but belongs to the caller, hence the copy and the free.
    std::vector<uint8_t> bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

}  // namespace

std::vector<uint8_t> writePng(const PngFixture& fixture) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) throw std::runtime_error("libpng write failed");
    png_set_write_fn(png, &out, appendToVector, nullptr);
    png_set_IHDR(png, info, fixture.width, fixture.height, fixture.bitDepth, fixture.colorType,
                 fixture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    // Takes whole triples only: 7 bytes give two entries and the last byte is dropped.
    for (size_t i = 0; i + 2 < fixture.palette.size(); i += 3)
        palette.push_back({fixture.palette[i], fixture.palette[i + 1], fixture.palette[i + 2]});
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (!fixture.paletteAlpha.empty())
        png_set_tRNS(png, info, fixture.paletteAlpha.data(), static_cast<int>(fixture.paletteAlpha.size()), nullptr);
    if (fixture.transparentGrey >= 0) {
        png_color_16 grey{};
        grey.gray = static_cast<png_uint_16>(fixture.transparentGrey);
        png_set_tRNS(png, info, nullptr, 0, &grey);
    }
    if (fixture.gamma > 0) png_set_gAMA(png, info, fixture.gamma);
    png_write_info(png, info);
    // A row takes whole bytes: 5 grey pixels at 2 bits are 10 bits, so 2 bytes. samples must hold
    // height times this many bytes.
    const size_t rowBytes = png_get_rowbytes(png, info);
    std::vector<png_bytep> rows;
    for (int y = 0; y < fixture.height; ++y)
        rows.push_back(const_cast<png_bytep>(fixture.samples.data() + rowBytes * static_cast<size_t>(y)));
    // png_write_image makes the Adam7 passes itself when interlacing is on, so the rows are given
    // in normal order either way.
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<uint8_t> pngHeaderOnly(uint32_t width, uint32_t height) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> header;
    appendBigEndian(header, width);
    appendBigEndian(header, height);
    header.insert(header.end(), {8, 2, 0, 0, 0});
    appendChunk(out, "IHDR", header);
    // The data is five bytes whatever size was announced, and no IEND follows. The result is 50
    // bytes long (8 + 25 + 17), even for huge dimensions.
    appendChunk(out, "IDAT", {0x78, 0x9c, 0x63, 0x00, 0x00});
    return out;
}

std::vector<uint8_t> writeCmykJpeg(const cv::Mat& cmyk, bool ycck) {
    return writeJpeg(cmyk, JCS_CMYK, [ycck](jpeg_compress_struct& info) {
        // Writes the Adobe marker, as desktop image editors do.
        jpeg_set_colorspace(&info, ycck ? JCS_YCCK : JCS_CMYK);
        jpeg_set_quality(&info, 100, TRUE);
        // jpeg_set_colorspace sets the sampling factors anew, and for YCCK it subsamples the
        // chroma, so setting them to 1 has to follow it.
        for (int i = 0; i < info.num_components; ++i)
            info.comp_info[i].h_samp_factor = info.comp_info[i].v_samp_factor = 1;
    });
}

std::vector<uint8_t> writeArithmeticJpeg(const cv::Mat& rgb) {
    return writeJpeg(rgb, JCS_RGB, [](jpeg_compress_struct& info) {
        jpeg_set_quality(&info, 95, TRUE);
        info.arith_code = TRUE;
    });
}

void writeHeif(const std::string& path, const cv::Mat& rgb, int boxOrientation, int exifOrientation,
               int nclxPrimaries, int nclxTransfer) {
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder);
    heif_encoder_set_lossy_quality(encoder, 95);
    heif_image* image = nullptr;
    heif_image_create(rgb.cols, rgb.rows, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
    heif_image_add_plane(image, heif_channel_interleaved, rgb.cols, rgb.rows, 8);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < rgb.rows; ++y)
        std::memcpy(plane + static_cast<ptrdiff_t>(y) * stride, rgb.ptr(y), static_cast<size_t>(rgb.cols) * 3);
    heif_encoding_options* options = heif_encoding_options_alloc();
    options->image_orientation = static_cast<heif_orientation>(boxOrientation);
    heif_color_profile_nclx* nclx = nullptr;
    if (nclxPrimaries != 0) {
        nclx = heif_nclx_color_profile_alloc();
        nclx->color_primaries = static_cast<heif_color_primaries>(nclxPrimaries);
        nclx->transfer_characteristics = static_cast<heif_transfer_characteristics>(nclxTransfer);
        nclx->matrix_coefficients = heif_matrix_coefficients_ITU_R_BT_601_6;
        nclx->full_range_flag = 1;
        heif_image_set_nclx_color_profile(image, nclx);
        options->macOS_compatibility_workaround_no_nclx_profile = 0;
    }
    heif_image_handle* handle = nullptr;
    heif_error error = heif_context_encode_image(context, image, encoder, options, &handle);
    if (error.code != heif_error_Ok) throw std::runtime_error(error.message);
    if (exifOrientation) {
        Exiv2::ExifData exif;
        exif["Exif.Image.Orientation"] = static_cast<uint16_t>(exifOrientation);
        exif["Exif.Image.Make"] = "HeifMaker";
        Exiv2::Blob blob;
        Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
        heif_context_add_exif_metadata(context, handle, blob.data(), static_cast<int>(blob.size()));
    }
    heif_context_write_to_file(context, path.c_str());
    heif_image_handle_release(handle);
    heif_encoding_options_free(options);
    if (nclx) heif_nclx_color_profile_free(nclx);
    heif_image_release(image);
    heif_encoder_release(encoder);
    heif_context_free(context);
}

std::vector<uint8_t> iccProfile(const char* colourSpace, uint8_t marker) {
    // 128 bytes of header and a four-byte tag count, left at 0, so the profile has no tags.
    std::vector<uint8_t> icc(132, 0);
    auto put32 = [&](size_t offset, uint32_t value) {
        for (int i = 0; i < 4; ++i) icc[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (24 - 8 * i));
    };
    // Copies exactly four characters without the terminator, so colourSpace must have at least
    // four: "RGB " needs its space.
    auto put4 = [&](size_t offset, const char* text) { std::memcpy(icc.data() + offset, text, 4); };
    put32(0, static_cast<uint32_t>(icc.size()));
    put32(8, 0x02100000);
    put4(12, "mntr");
    put4(16, colourSpace);
    put4(20, "XYZ ");
    put4(36, "acsp");
    icc[44] = marker;
    // D50 illuminant.
    put32(68, 0x0000f6d6);
    // These are fixed-point numbers with 16 fraction bits: 0x00010000 is 1.0, 0x0000f6d6 about
    // 0.9642 and 0x0000d32d about 0.8249.
    put32(72, 0x00010000);
    put32(76, 0x0000d32d);
    return icc;
}

cv::Mat testPicture(int width, int height) {
    cv::Mat picture(height, width, CV_8UC4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            cv::Vec4b& pixel = picture.at<cv::Vec4b>(y, x);
            // Dividing by at least 1 keeps a picture one pixel wide from dividing by zero. At
            // width 40 the last column, x = 39, gets 255.
            pixel[0] = static_cast<uint8_t>(255 * x / std::max(1, width - 1));
            pixel[1] = static_cast<uint8_t>(255 * y / std::max(1, height - 1));
            pixel[2] = static_cast<uint8_t>(128 + 100 * std::sin(x * 0.05) * std::cos(y * 0.07));
            pixel[3] = 255;
        }
    }
    cv::circle(picture, {width / 3, height / 2}, std::max(2, height / 5), cv::Scalar(30, 200, 240, 255), -1);
    cv::rectangle(picture, {width / 2, height / 5}, {width * 4 / 5, height * 3 / 5}, cv::Scalar(200, 40, 60, 255), -1);
    // Soft edges, as a photo has: lossy codecs are then judged on pictures, not on line art.
    cv::GaussianBlur(picture, picture, {0, 0}, 1.5);
    return picture;
}

double psnr(const cv::Mat& a, const cv::Mat& b) { return cv::PSNR(a, b); }

// 0 means equal in every sample, alpha too. cv::norm throws when size or type differ, so a wrong
// shape cannot pass as a match.
double maxDifference(const cv::Mat& a, const cv::Mat& b) { return cv::norm(a, b, cv::NORM_INF); }

}  // namespace iotest
