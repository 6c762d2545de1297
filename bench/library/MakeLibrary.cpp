// Generates the library benchmark's photo libraries, fast: a few photos are encoded once and
// every file is one of them behind its own EXIF block (its own DateTimeOriginal, and for the
// large photos an embedded thumbnail as a camera writes it), so that the grid's date order is
// not the folders' order and no two files are the same bytes.
//
//     tessel_make_library small OUT COUNT FOLDERS
//         COUNT photos of 160 x 120 in FOLDERS folders: OUT/Album<aa>/Roll<fff>/IMG_<nnnnnn>.jpg,
//         the folders spread over 20 albums
//     tessel_make_library large OUT COUNT FOLDERS SOURCE.jpg...
//         COUNT copies of the SOURCE photos (in turn) in FOLDERS albums:
//         OUT/Album<aa>/IMG_<nnnnn>.jpg, each with an EXIF thumbnail of 320 x 240 or the source's
//         own aspect at that width, made from the source
//
// The dates run one every 37 minutes from 2015-01-01, in an order unrelated to the file's number.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace {

constexpr int kAlbums = 20;
constexpr int kSmallWidth = 160;
constexpr int kSmallHeight = 120;
constexpr int kSmallVariants = 16;
constexpr int kThumbnailWidth = 320;
constexpr int kDateLength = 20;  // "YYYY:MM:DD HH:MM:SS" and its NUL
constexpr size_t kMaxSegment = 65533;

using Bytes = std::vector<uint8_t>;

void put16(Bytes& out, unsigned value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void put32(Bytes& out, uint32_t value) {
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

// One little-endian IFD entry.
void entry(Bytes& out, unsigned tag, unsigned type, uint32_t count, uint32_t value) {
    put16(out, tag);
    put16(out, type);
    put32(out, count);
    if (type == 3 && count == 1) {
        put16(out, value);
        put16(out, 0);
    } else {
        put32(out, value);
    }
}

// The APP1 segment (marker and length included): IFD0 with the orientation and the EXIF IFD
// pointer, the EXIF IFD with DateTimeOriginal, and with a thumbnail IFD1 pointing at it.
// dateOffset is where the date's characters start in the segment.
Bytes exifSegment(const Bytes& thumbnail, size_t& dateOffset) {
    constexpr unsigned kShort = 3, kLong = 4, kAscii = 2;
    const bool withThumbnail = !thumbnail.empty();
    const uint32_t ifd0 = 8, exifIfd = ifd0 + 2 + 2 * 12 + 4, ifd1 = exifIfd + 2 + 12 + 4;
    const uint32_t date = withThumbnail ? ifd1 + 2 + 3 * 12 + 4 : ifd1;
    const uint32_t thumbnailAt = date + kDateLength;
    Bytes tiff = {'I', 'I', 42, 0};
    put32(tiff, ifd0);
    put16(tiff, 2);
    entry(tiff, 0x0112, kShort, 1, 1);  // Orientation: as stored
    entry(tiff, 0x8769, kLong, 1, exifIfd);
    put32(tiff, withThumbnail ? ifd1 : 0);
    put16(tiff, 1);
    entry(tiff, 0x9003, kAscii, kDateLength, date);
    put32(tiff, 0);
    if (withThumbnail) {
        put16(tiff, 3);
        entry(tiff, 0x0103, kShort, 1, 6);  // Compression: JPEG
        entry(tiff, 0x0201, kLong, 1, thumbnailAt);
        entry(tiff, 0x0202, kLong, 1, uint32_t(thumbnail.size()));
        put32(tiff, 0);
    }
    tiff.resize(thumbnailAt, 0);
    tiff.insert(tiff.end(), thumbnail.begin(), thumbnail.end());

    Bytes segment = {0xff, 0xe1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    const size_t tiffStart = segment.size();
    segment.reserve(tiffStart + tiff.size());
    segment.insert(segment.end(), tiff.begin(), tiff.end());
    const size_t length = segment.size() - 2;
    segment[2] = uint8_t(length >> 8);
    segment[3] = uint8_t(length);
    dateOffset = tiffStart + date;
    return segment;
}

// The JPEG's bytes from its first marker that is not an application segment (its JFIF or EXIF
// blocks dropped), or empty when it is no JPEG.
Bytes withoutApplicationSegments(const Bytes& jpeg) {
    if (jpeg.size() < 4 || jpeg[0] != 0xff || jpeg[1] != 0xd8) return {};
    size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xff && jpeg[at + 1] >= 0xe0 && jpeg[at + 1] <= 0xef)
        at += 2 + ((size_t(jpeg[at + 2]) << 8) | jpeg[at + 3]);
    if (at >= jpeg.size()) return {};
    return Bytes(jpeg.begin() + long(at), jpeg.end());
}

Bytes encode(const cv::Mat& image, int quality) {
    Bytes out;
    cv::imencode(".jpg", image, out, {cv::IMWRITE_JPEG_QUALITY, quality});
    return out;
}

// A smooth photo-like picture: random colours on a coarse grid, enlarged.
cv::Mat smallPicture(int seed) {
    cv::RNG rng(uint64_t(seed) * 7919 + 1);
    cv::Mat coarse(6, 8, CV_8UC3);
    rng.fill(coarse, cv::RNG::UNIFORM, cv::Scalar::all(0), cv::Scalar::all(255));
    cv::Mat picture;
    cv::resize(coarse, picture, {kSmallWidth, kSmallHeight}, 0, 0, cv::INTER_CUBIC);
    return picture;
}

void writeDate(Bytes& file, size_t offset, int index, int count) {
    // A stride coprime with most counts spreads neighbouring files over the whole range.
    const long minutes = long((int64_t(index) * 7919) % count) * 37;
    std::tm when{};
    when.tm_mday = 1;
    when.tm_year = 115;
    when.tm_min += int(minutes % 60);
    when.tm_hour += int(minutes / 60 % 24);
    when.tm_mday += int(minutes / 1440);
    std::time_t stamp = timegm(&when);
    std::tm normal{};
    gmtime_r(&stamp, &normal);
    std::strftime(reinterpret_cast<char*>(&file[offset]), kDateLength, "%Y:%m:%d %H:%M:%S", &normal);
}

bool writeFile(const std::filesystem::path& path, const Bytes& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

// SOI, the EXIF segment, the rest of the photo.
Bytes assemble(const Bytes& segment, const Bytes& body) {
    Bytes file = {0xff, 0xd8};
    file.reserve(2 + segment.size() + body.size());
    file.insert(file.end(), segment.begin(), segment.end());
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

std::string numbered(const char* format, int value) {
    char name[64];
    std::snprintf(name, sizeof name, format, value);
    return name;
}

int makeSmall(const std::filesystem::path& out, int count, int folders) {
    std::vector<Bytes> files;
    size_t dateOffset = 0;
    for (int variant = 0; variant < kSmallVariants; ++variant)
        files.push_back(
            assemble(exifSegment({}, dateOffset), withoutApplicationSegments(encode(smallPicture(variant), 85))));
    const int perAlbum = std::max(1, folders / kAlbums);
    for (int i = 0; i < count; ++i) {
        const int folder = i % folders;
        std::filesystem::path dir =
            out / numbered("Album%02d", folder / perAlbum) / numbered("Roll%03d", folder % perAlbum);
        if (i < folders) std::filesystem::create_directories(dir);
        Bytes& file = files[size_t(i % kSmallVariants)];
        writeDate(file, 2 + dateOffset, i, count);
        if (!writeFile(dir / numbered("IMG_%06d.jpg", i), file)) {
            std::fprintf(stderr, "tessel_make_library: cannot write in %s\n", dir.c_str());
            return 1;
        }
    }
    return 0;
}

int makeLarge(const std::filesystem::path& out, int count, int folders, const std::vector<std::string>& sources) {
    struct Source {
        Bytes segment;
        Bytes body;
    };
    std::vector<Source> photos;
    size_t dateOffset = 0;
    for (const std::string& path : sources) {
        cv::Mat reduced = cv::imread(path, cv::IMREAD_REDUCED_COLOR_8);
        Bytes original;
        if (FILE* file = std::fopen(path.c_str(), "rb")) {
            uint8_t chunk[1 << 16];
            for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
                original.insert(original.end(), chunk, chunk + n);
            std::fclose(file);
        }
        Bytes body = withoutApplicationSegments(original);
        if (reduced.empty() || body.empty()) {
            std::fprintf(stderr, "tessel_make_library: %s is no readable JPEG\n", path.c_str());
            return 1;
        }
        cv::Mat thumbnail;
        const int height = int(std::lround(double(kThumbnailWidth) * reduced.rows / reduced.cols));
        cv::resize(reduced, thumbnail, {kThumbnailWidth, height}, 0, 0, cv::INTER_AREA);
        // A thumbnail is a whole JPEG of its own, without application segments.
        Bytes embedded = {0xff, 0xd8};
        Bytes thumbnailBody = withoutApplicationSegments(encode(thumbnail, 85));
        embedded.reserve(2 + thumbnailBody.size());
        embedded.insert(embedded.end(), thumbnailBody.begin(), thumbnailBody.end());
        Bytes segment = exifSegment(embedded, dateOffset);
        if (segment.size() - 2 > kMaxSegment) {
            std::fprintf(stderr, "tessel_make_library: the thumbnail of %s does not fit one segment\n", path.c_str());
            return 1;
        }
        photos.push_back({std::move(segment), std::move(body)});
    }
    for (int album = 0; album < folders; ++album)
        std::filesystem::create_directories(out / numbered("Album%02d", album));
    for (int i = 0; i < count; ++i) {
        const Source& source = photos[size_t(i) % photos.size()];
        Bytes file = assemble(source.segment, source.body);
        writeDate(file, 2 + dateOffset, i, count);
        if (!writeFile(out / numbered("Album%02d", i % folders) / numbered("IMG_%05d.jpg", i), file)) {
            std::fprintf(stderr, "tessel_make_library: cannot write in %s\n", out.c_str());
            return 1;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (argc < 5 || (mode != "small" && mode != "large") || (mode == "large" && argc < 6)) {
        std::fprintf(stderr,
                     "usage: tessel_make_library small OUT COUNT FOLDERS\n"
                     "       tessel_make_library large OUT COUNT FOLDERS SOURCE.jpg...\n");
        return 2;
    }
    const int count = std::atoi(argv[3]);
    const int folders = std::atoi(argv[4]);
    if (count < 1 || folders < 1) {
        std::fprintf(stderr, "tessel_make_library: COUNT and FOLDERS must be positive\n");
        return 2;
    }
    if (mode == "small") return makeSmall(argv[2], count, folders);
    return makeLarge(argv[2], count, folders, std::vector<std::string>(argv + 5, argv + argc));
}
