#include "engine/io/ZrPhotoRows.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>

#include "base/ZrLog.h"
#include "engine/io/ZrImageDecode.h"
#include "engine/io/ZrImageSource.h"
#include "engine/io/ZrJpegRows.h"

namespace {

// Bands of whole 16-row groups (libjpeg's largest MCU height) near 1 MiB, few enough ahead that
// they stay a small part of what a load held when it decoded whole, and enough that the decoder
// keeps working while the reader is busy with a band.
constexpr size_t kBandBytes = size_t(1) << 20;
constexpr int kBandsAhead = 6;

int bandRowsFor(ZrSize size) {
    const size_t rowBytes = size_t(size.width) * 4;
    const int groups = static_cast<int>(std::max<size_t>(1, kBandBytes / rowBytes / 16));
    return std::min(groups * 16, size.height);
}

bool isJpeg(const zr::io::ImageSource& source) {
    return source.codec() && std::string_view(source.codec()->name) == "jpeg";
}

}  // namespace

// The decoding thread writes bands into a ring of kBandsAhead slots; the reader holds one slot,
// the one it was last given, and the decoder may run ahead into all the others.
struct ZrPhotoRows::Decoding {
    // The file's bytes, until the decoder has read its last row.
    zr::io::ImageSource source;
    const zr::io::Codec* codec = nullptr;
    std::unique_ptr<zr::io::RowDecoder> decoder;
    ZrSize size;
    int bandRows = 0;
    int bands = 0;
    int ahead = 0;  // slots
    std::vector<std::vector<uint8_t>> slots;
    // Every channel's sum over the bands decoded so far.
    cv::Scalar sums;

    std::mutex mutex;
    std::condition_variable changed;
    // Under mutex.
    int decoded = 0;    // bands ready
    int held = 0;       // the band the reader was last given (its slot is not written)
    bool broken = false;
    bool stopping = false;

    // The reader's side, on its own thread.
    int nextBand = 0;
    bool failed = false;
    std::string reason;

    std::thread thread;

    void decodeAll() {
        for (int band = 0; band < bands; ++band) {
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return stopping || band < held + ahead; });
                if (stopping) return;
            }
            const int first = band * bandRows;
            const int count = std::min(bandRows, size.height - first);
            uint8_t* into = slots[size_t(band % ahead)].data();
            bool ok = false;
            try {
                ok = decoder->decodeRows(count, into);
                if (ok) sums += cv::sum(cv::Mat(count, size.width, CV_8UC4, into));
            } catch (const std::exception&) {
                ok = false;
            }
            std::lock_guard lock(mutex);
            if (!ok) {
                broken = true;
                changed.notify_all();
                return;
            }
            decoded = band + 1;
            changed.notify_all();
        }
        decoder.reset();
        source = zr::io::ImageSource();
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

std::unique_ptr<ZrPhotoRows> ZrPhotoRows::open(const std::string& path, ZrMetadata& metadata, int maxSide) {
    try {
        auto decoding = std::make_unique<Decoding>();
        std::string why;
        if (!decoding->source.open(path, why) || !isJpeg(decoding->source)) return nullptr;
        const zr::io::Bytes bytes = decoding->source.bytes();
        const zr::io::JpegRowsPlan plan = zr::io::planJpegRows(bytes, maxSide);
        if (!plan.streams) return nullptr;
        ZrMetadata read;
        zr::io::Header header = decoding->source.codec()->readHeader(bytes);
        if (!header.ok) return nullptr;
        zr::io::storeDecodedMetadata(bytes, *decoding->source.codec(), std::move(header.blocks), plan.width,
                                     plan.height, read);
        // Any other orientation turns the whole image.
        if (read.orientation() != 1) return nullptr;
        decoding->decoder = zr::io::openJpegRows(bytes, maxSide);
        if (!decoding->decoder) return nullptr;
        decoding->size = decoding->decoder->size();
        decoding->bandRows = bandRowsFor(decoding->size);
        decoding->bands = (decoding->size.height + decoding->bandRows - 1) / decoding->bandRows;
        const size_t bandBytes = size_t(decoding->size.width) * 4 * size_t(decoding->bandRows);
        decoding->ahead = std::min(kBandsAhead, decoding->bands);
        decoding->slots.assign(size_t(decoding->ahead), std::vector<uint8_t>(bandBytes));
        decoding->codec = decoding->source.codec();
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
    bool ready = false;
    {
        std::unique_lock lock(d.mutex);
        d.held = band;
        d.changed.notify_all();
        d.changed.wait(lock, [&] { return d.decoded > band || d.broken; });
        ready = d.decoded > band;
    }
    if (!ready) {
        d.failed = true;
        zr::io::reportDecodeFailure(zr::io::DecodeStatus::noImage, *d.codec, &d.reason);
        return nullptr;
    }
    ++d.nextBand;
    return d.slots[size_t(band % d.ahead)].data();
}

bool ZrPhotoRows::failed() const { return mDecoding->failed; }

const std::string& ZrPhotoRows::reason() const { return mDecoding->reason; }

float ZrPhotoRows::meanLuminance() const {
    const Decoding& d = *mDecoding;
    const double pixels = double(d.size.width) * double(d.size.height);
    if (pixels <= 0) return 0.f;
    return zr::io::luminanceOfMeans(d.sums * (1. / pixels));
}

uint64_t zrPhotoRowsBytes(const std::string& path, int maxSide) {
    try {
        zr::io::ImageSource source;
        std::string why;
        if (!source.open(path, why, zr::io::kHeaderBytes) || !isJpeg(source)) return 0;
        const zr::io::JpegRowsPlan plan = zr::io::planJpegRows(source.bytes(), maxSide);
        if (!plan.streams) return 0;
        ZrImageInfo info;
        ZrMetadata metadata;
        if (!readImageInfo(path, info, metadata) || info.orientation != 1) return 0;
        const ZrSize size{plan.width, plan.height};
        return uint64_t(size.width) * 4 * uint64_t(bandRowsFor(size)) * uint64_t(kBandsAhead) + plan.decoderBytes;
    } catch (const std::exception&) {
        return 0;
    }
}

bool zrEncodesRowsOnce(const std::string& path) {
    const zr::io::Codec* codec = zr::io::encoderFor(std::filesystem::path(path).extension().string());
    return codec && std::string_view(codec->name) == "jpeg";
}
