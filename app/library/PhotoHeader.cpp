#include "app/library/PhotoHeader.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/library/CaptureTime.h"
#include "engine/io/ZrEditRecord.h"
#include "engine/io/ZrExifFields.h"
#include "engine/io/ZrImageIO.h"
#include "engine/io/ZrImageSource.h"

namespace {

constexpr size_t kFirstRead = size_t(64) << 10;
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

int bigEndian16(const uint8_t* p) {
    return (p[0] << 8) | p[1];
}

uint32_t bigEndian32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

bool isFrameMarker(uint8_t marker) {
    // SOF0..SOF15 but DHT (C4), JPG (C8) and DAC (CC), which share the range.
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool jpegFrameSize(const uint8_t* head, size_t size, int& width, int& height) {
    if (size < 4 || head[0] != 0xFF || head[1] != 0xD8) return false;
    size_t pos = 2;
    while (pos + 4 <= size) {
        if (head[pos] != 0xFF) return false;
        uint8_t marker = head[pos + 1];
        if (marker == 0xFF) {  // fill byte
            ++pos;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // no length follows
            pos += 2;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) return false;  // the scan or the end: no frame
        size_t length = size_t(bigEndian16(head + pos + 2));
        if (length < 2) return false;
        if (isFrameMarker(marker)) {
            if (length < 7 || pos + 9 > size) return false;
            height = bigEndian16(head + pos + 5);
            width = bigEndian16(head + pos + 7);
            return width > 0 && height > 0;
        }
        pos += 2 + length;
    }
    return false;
}

bool pngSize(const uint8_t* head, size_t size, int& width, int& height) {
    if (size < 24 || std::memcmp(head, kPngSignature, 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0)
        return false;
    uint32_t w = bigEndian32(head + 16);
    uint32_t h = bigEndian32(head + 20);
    if (w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF) return false;
    width = int(w);
    height = int(h);
    return true;
}

size_t readAt(int fd, uint8_t* into, size_t from, size_t to) {
    size_t done = from;
    while (done < to) {
        ssize_t n = ::pread(fd, into + done, to - done, off_t(done));
        if (n <= 0) break;
        done += size_t(n);
    }
    return done;
}

}  // namespace

bool headerPixelSize(const uint8_t* head, size_t size, int& width, int& height) {
    return jpegFrameSize(head, size, width, height) || pngSize(head, size, width, height);
}

PhotoHeader readPhotoHeader(int fd, qint64 fileSize) {
    PhotoHeader header;
    // One buffer per reading thread: the pool's memory stays a few heads, whatever the library.
    thread_local std::vector<uint8_t> buffer(zr::io::kHeaderBytes);
    size_t want = std::min(size_t(std::max<qint64>(fileSize, 0)), zr::io::kHeaderBytes);
    size_t got = readAt(fd, buffer.data(), 0, std::min(want, kFirstRead));
    const ZrFileFormat* format = zrFormatOf(buffer.data(), got);
    if (!format) return header;
    header.format = QString::fromStdString(format->name);
    bool jpeg = format->name == "jpeg";
    if (!headerPixelSize(buffer.data(), got, header.width, header.height) && jpeg && got < want) {
        got = readAt(fd, buffer.data(), got, want);
        headerPixelSize(buffer.data(), got, header.width, header.height);
    }
    if (jpeg) {
        ZrExifFields exif = zrJpegExifFields(buffer.data(), got);
        // An EXIF segment behind more than the head: the segment walk over the file finds it.
        if (!exif.dateTimeOriginal && exif.orientation == 1 && got < size_t(fileSize)) zrReadJpegExifFields(fd, exif);
        header.captureTime = captureTimeOf(exif);
        header.orientation = exif.orientation;
    }
    const char* ns = kZrEditNamespace;
    header.mayHoldEditRecord =
        std::search(buffer.begin(), buffer.begin() + ptrdiff_t(got), ns, ns + std::strlen(ns)) !=
        buffer.begin() + ptrdiff_t(got);
    return header;
}
