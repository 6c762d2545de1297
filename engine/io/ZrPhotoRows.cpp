#include "engine/io/ZrPhotoRows.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <exception>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>

#include "base/ZrLog.h"
#include "base/ZrRegularFile.h"
#include "engine/io/ZrImageDecode.h"
#include "engine/io/ZrImageSource.h"
#include "engine/io/ZrJpegRows.h"
#include "engine/io/ZrPngRows.h"

namespace {

// Bands of whole 16-row groups (libjpeg's largest MCU height) near 512 KiB. Once the reader has
// begun, a few bands ahead keep the decoder working while the reader is busy with one. Before
// that the decoder may go further, so that decoding overlaps what the reader waits for first (a
// one-shot apply's GPU context, made in about 30 ms, while a 12 MP photo decodes in about 40,
// then the empty source texture, which llvmpipe takes 20 ms to make): a photo of up to 64 MiB
// decodes whole meanwhile (a 12 MP light edit 9 ms sooner than with 24 MiB ahead), a larger one
// only 24 MiB, a small part of the whole image it used to decode.
constexpr size_t kBandBytes = size_t(512) << 10;
constexpr size_t kBandsAhead = 3;
constexpr uint64_t kWholeBeforeReading = uint64_t(64) << 20;
constexpr uint64_t kBytesBeforeReading = uint64_t(24) << 20;

// The bands the decoder may hold before the reader begins.
size_t bandsBeforeReading(ZrSize size, size_t bandBytes, size_t bands) {
    const uint64_t image = uint64_t(size.width) * 4 * uint64_t(size.height);
    if (image <= kWholeBeforeReading) return std::max(kBandsAhead, bands);
    return std::max<size_t>(kBandsAhead, static_cast<size_t>(kBytesBeforeReading / bandBytes));
}

int bandRowsFor(ZrSize size) {
    const size_t rowBytes = size_t(size.width) * 4;
    const int groups = static_cast<int>(std::max<size_t>(1, kBandBytes / rowBytes / 16));
    return std::min(groups * 16, size.height);
}

bool isFormat(const zr::io::Codec* codec, std::string_view name) { return codec && codec->name == name; }

// The start of a regular file. A JPEG's every segment, which the decoder's plan and the
// metadata read, precedes its scan there (kHeaderBytes hold them); a PNG's header chunks
// precede its image data.
struct Head {
    std::vector<uint8_t> bytes;
    const zr::io::Codec* codec = nullptr;
    uint64_t fileSize = 0;

    zr::io::Bytes view() const { return {bytes.data(), bytes.size()}; }
};

bool readHead(zr::RegularFile& file, Head& head) {
    const struct stat& status = file.status();
    if (status.st_size <= 0 || static_cast<uint64_t>(status.st_size) > kZrMaxFileBytes) return false;
    head.fileSize = static_cast<uint64_t>(status.st_size);
    head.bytes.resize(static_cast<size_t>(std::min<uint64_t>(head.fileSize, zr::io::kHeaderBytes)));
    size_t done = 0;
    while (done < head.bytes.size()) {
        const ssize_t got = ::pread(file.fd(), head.bytes.data() + done, head.bytes.size() - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    head.bytes.resize(done);
    head.codec = zr::io::codecOf(head.view());
    return done > 0 && (isFormat(head.codec, "jpeg") || isFormat(head.codec, "png"));
}

}  // namespace

// The decoding thread queues bands in buffers of their own; the reader takes them in order and
// holds the one it was last given, whose buffer goes back for a later band.
struct ZrPhotoRows::Decoding {
    // Open until the decoder has read its last row: a JPEG is read a block at a time.
    zr::RegularFile file;
    // A PNG's bytes, read whole: its metadata may follow the image data, and the whole load
    // reads it from the whole file.
    std::string wholeFile;
    const zr::io::Codec* codec = nullptr;
    std::unique_ptr<zr::io::RowDecoder> decoder;
    ZrSize size;
    int bandRows = 0;
    int bands = 0;
    size_t bandBytes = 0;
    size_t bandsBeforeReading = kBandsAhead;
    // Every channel's sum over the bands decoded so far.
    cv::Scalar sums;

    std::mutex mutex;
    std::condition_variable changed;
    // Under mutex.
    std::deque<std::vector<uint8_t>> ready;   // decoded, in order, not yet given
    std::vector<std::vector<uint8_t>> spare;  // given back, for the next bands
    bool reading = false;
    bool broken = false;
    bool stopping = false;

    // The reader's side, on its own thread.
    int nextBand = 0;
    std::vector<uint8_t> given;
    bool failed = false;
    std::string reason;

    std::thread thread;

    void decodeAll() {
        for (int band = 0; band < bands; ++band) {
            std::vector<uint8_t> buffer;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] {
                    return stopping || ready.size() < (reading ? kBandsAhead : bandsBeforeReading);
                });
                if (stopping) return;
                if (!spare.empty()) {
                    buffer = std::move(spare.back());
                    spare.pop_back();
                }
            }
            const int count = std::min(bandRows, size.height - band * bandRows);
            bool ok = false;
            try {
                buffer.resize(bandBytes);
                ok = decoder->decodeRows(count, buffer.data());
                if (ok) sums += cv::sum(cv::Mat(count, size.width, CV_8UC4, buffer.data()));
            } catch (const std::exception&) {
                ok = false;
            }
            std::lock_guard lock(mutex);
            if (!ok) {
                broken = true;
                changed.notify_all();
                return;
            }
            ready.push_back(std::move(buffer));
            changed.notify_all();
        }
        decoder.reset();
        file.close();
        std::string().swap(wholeFile);
    }
};

ZrPhotoRows::ZrPhotoRows(std::unique_ptr<Decoding> decoding) : mDecoding(std::move(decoding)) {}

ZrPhotoRows::~ZrPhotoRows() {
    {
        std::lock_guard lock(mDecoding->mutex);
        mDecoding->stopping = true;
    }
    mDecoding->changed.notify_all();
    if (mDecoding->thread.joinable()) mDecoding->thread.join();
}

namespace {

// The decoder of the photo and its metadata as the whole load stores them; false when the
// whole load alone handles the file.
bool openDecoder(ZrPhotoRows::Decoding& decoding, const Head& head, int maxSide, ZrMetadata& read) {
    if (isFormat(head.codec, "jpeg")) {
        const zr::io::JpegRowsPlan plan = zr::io::planJpegRows(head.view(), maxSide);
        if (!plan.streams) return false;
        zr::io::Header header = head.codec->readHeader(head.view());
        if (!header.ok) return false;
        zr::io::storeDecodedMetadata(head.view(), *head.codec, std::move(header.blocks), plan.width, plan.height,
                                     read);
        decoding.decoder = zr::io::openJpegRows(decoding.file.fd(), head.fileSize, head.view(), maxSide);
        return decoding.decoder != nullptr;
    }
    if (!decoding.file.readAll(kZrMaxFileBytes, decoding.wholeFile) || decoding.wholeFile.empty()) return false;
    decoding.file.close();
    const zr::io::Bytes bytes{reinterpret_cast<const uint8_t*>(decoding.wholeFile.data()), decoding.wholeFile.size()};
    ZrMetadataBlocks blocks;
    decoding.decoder = zr::io::openPngRows(bytes, maxSide, blocks);
    if (!decoding.decoder) return false;
    const ZrSize size = decoding.decoder->size();
    zr::io::storeDecodedMetadata(bytes, *head.codec, std::move(blocks), size.width, size.height, read);
    return true;
}

}  // namespace

std::unique_ptr<ZrPhotoRows> ZrPhotoRows::open(const std::string& path, ZrMetadata& metadata, int maxSide) {
    try {
        auto decoding = std::make_unique<Decoding>();
        Head head;
        if (!decoding->file.open(path) || !readHead(decoding->file, head)) return nullptr;
        ZrMetadata read;
        if (!openDecoder(*decoding, head, maxSide, read)) return nullptr;
        // Any other orientation turns the whole image.
        if (read.orientation() != 1) return nullptr;
        decoding->size = decoding->decoder->size();
        decoding->bandRows = bandRowsFor(decoding->size);
        decoding->bands = (decoding->size.height + decoding->bandRows - 1) / decoding->bandRows;
        decoding->bandBytes = size_t(decoding->size.width) * 4 * size_t(decoding->bandRows);
        decoding->bandsBeforeReading = bandsBeforeReading(decoding->size, decoding->bandBytes, size_t(decoding->bands));
        decoding->codec = head.codec;
        Decoding& started = *decoding;
        started.thread = std::thread([&started] { started.decodeAll(); });
        metadata.setProperties(read.properties());
        metadata.setBlocks(read.blocks());
        return std::unique_ptr<ZrPhotoRows>(new ZrPhotoRows(std::move(decoding)));
    } catch (const std::exception&) {
        return nullptr;
    }
}

ZrSize ZrPhotoRows::size() const { return mDecoding->size; }

int ZrPhotoRows::bandRows() const { return mDecoding->bandRows; }

const uint8_t* ZrPhotoRows::rows(int firstRow, int count) {
    Decoding& d = *mDecoding;
    const int band = d.nextBand;
    if (d.failed || band >= d.bands || firstRow != band * d.bandRows ||
        count != std::min(d.bandRows, d.size.height - firstRow))
        return nullptr;
    std::vector<uint8_t> previous = std::move(d.given);
    {
        std::unique_lock lock(d.mutex);
        d.reading = true;
        if (!previous.empty() && d.spare.size() < kBandsAhead) d.spare.push_back(std::move(previous));
        d.changed.notify_all();
        d.changed.wait(lock, [&] { return !d.ready.empty() || d.broken; });
        if (!d.ready.empty()) {
            d.given = std::move(d.ready.front());
            d.ready.pop_front();
        }
    }
    if (d.given.empty()) {
        d.failed = true;
        zr::io::reportDecodeFailure(zr::io::DecodeStatus::noImage, *d.codec, &d.reason);
        return nullptr;
    }
    ++d.nextBand;
    return d.given.data();
}

cv::Mat ZrPhotoRows::readWhole() {
    const ZrSize whole = size();
    cv::Mat image(whole.height, whole.width, CV_8UC4);
    const int band = std::max(bandRows(), 1);
    const size_t stride = size_t(whole.width) * 4;
    for (int first = 0; first < whole.height; first += band) {
        const int count = std::min(band, whole.height - first);
        const uint8_t* pixels = rows(first, count);
        if (!pixels) return {};
        std::memcpy(image.ptr<uint8_t>(first), pixels, stride * size_t(count));
    }
    return image;
}

bool ZrPhotoRows::failed() const { return mDecoding->failed; }

const std::string& ZrPhotoRows::reason() const { return mDecoding->reason; }

float ZrPhotoRows::meanLuminance() const {
    const Decoding& d = *mDecoding;
    const double pixels = double(d.size.width) * double(d.size.height);
    if (pixels <= 0) return 0.f;
    return zr::io::luminanceOfMeans(d.sums * (1. / pixels));
}

uint64_t zrPhotoRowsBytes(const std::string& path, int maxSide, bool readerStartsLate) {
    try {
        zr::RegularFile file;
        Head head;
        if (!file.open(path) || !readHead(file, head)) return 0;
        ZrSize size;
        uint64_t decoderBytes = 0;
        if (isFormat(head.codec, "jpeg")) {
            const zr::io::JpegRowsPlan plan = zr::io::planJpegRows(head.view(), maxSide);
            if (!plan.streams) return 0;
            size = {plan.width, plan.height};
            decoderBytes = plan.decoderBytes;
        } else {
            ZrMetadataBlocks blocks;
            const std::unique_ptr<zr::io::RowDecoder> png = zr::io::openPngRows(head.view(), maxSide, blocks);
            if (!png) return 0;
            size = png->size();
            decoderBytes = head.fileSize;
        }
        ZrImageInfo info;
        ZrMetadata metadata;
        if (!readImageInfo(path, info, metadata) || info.orientation != 1) return 0;
        // The bands queued, the one the reader holds and the one being decoded.
        const uint64_t rows = uint64_t(bandRowsFor(size));
        const uint64_t bandBytes = uint64_t(size.width) * 4 * rows;
        const uint64_t bands = (uint64_t(size.height) + rows - 1) / rows;
        const uint64_t ahead = readerStartsLate ? bandsBeforeReading(size, size_t(bandBytes), size_t(bands)) : kBandsAhead;
        return bandBytes * std::min(ahead + 2, bands) + decoderBytes;
    } catch (const std::exception&) {
        return 0;
    }
}

bool zrEncodesRowsOnce(const std::string& path) {
    const zr::io::Codec* codec = zr::io::encoderFor(std::filesystem::path(path).extension().string());
    return codec && std::string_view(codec->name) == "jpeg";
}
