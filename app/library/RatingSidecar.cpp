#include "app/library/RatingSidecar.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <sys/stat.h>

#include <exiv2/exiv2.hpp>

#include "base/ZrRegularFile.h"
#include "engine/io/ZrAtomicFile.h"
#include "engine/io/ZrPropertyBlocks.h"
#include "engine/io/ZrXmpLimits.h"

namespace {

const char* const kRatingKey = "Xmp.xmp.Rating";

struct Sidecar {
    bool exists = false;
    std::string packet;
    std::string failure;
};

// The sidecar's packet; no packet and no failure when there is no sidecar at all.
Sidecar loadSidecar(const std::string& path) {
    Sidecar sidecar;
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        if (errno != ENOENT) sidecar.failure = path + ": " + std::strerror(errno);
        return sidecar;
    }
    sidecar.exists = true;
    zr::RegularFile file;
    std::string reason;
    if (!file.open(path, &reason) || !file.readAll(zr::io::kMaxXmpBytes, sidecar.packet, &reason)) {
        sidecar.failure = path + ": " + reason;
        return sidecar;
    }
    if (std::string refusal = zr::io::xmpRefusal(sidecar.packet); !refusal.empty())
        sidecar.failure = path + ": " + refusal;
    return sidecar;
}

// Parsing a packet registers the namespaces it brings with Exiv2's process-wide tables, which the
// grid's workers would otherwise change at the same time.
std::mutex& exiv2Lock() {
    static std::mutex lock;
    return lock;
}

bool decode(const std::string& packet, Exiv2::XmpData& xmp) {
    std::lock_guard hold(exiv2Lock());
    try {
        return Exiv2::XmpParser::decode(xmp, packet) == 0;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

std::string ratingSidecarPath(const std::string& photoPath) { return photoPath + ".xmp"; }

RatingRead readRating(const std::string& photoPath) {
    zr::io::initialiseExiv2();
    const std::string path = ratingSidecarPath(photoPath);
    Sidecar sidecar = loadSidecar(path);
    if (!sidecar.failure.empty() || !sidecar.exists) return {kUnrated, sidecar.failure};
    Exiv2::XmpData xmp;
    if (!decode(sidecar.packet, xmp)) return {kUnrated, path + ": the XMP cannot be parsed"};
    auto found = xmp.findKey(Exiv2::XmpKey(kRatingKey));
    if (found == xmp.end()) return {};
    // Other tools write fractions ("2.5") and out-of-range values; the stars shown are whole.
    std::string text = found->toString();
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str()) return {kUnrated, path + ": the rating \"" + text + "\" is not a number"};
    if (value < 0) return {kRejected, {}};
    return {value >= kMaxRating ? kMaxRating : int(value), {}};
}

std::string writeRating(const std::string& photoPath, int rating) {
    zr::io::initialiseExiv2();
    if (rating < kRejected || rating > kMaxRating) return "the rating " + std::to_string(rating) + " is out of range";
    const std::string path = ratingSidecarPath(photoPath);
    Sidecar sidecar = loadSidecar(path);
    if (!sidecar.failure.empty()) return sidecar.failure + "; it is left as it is";
    Exiv2::XmpData xmp;
    if (sidecar.exists && !decode(sidecar.packet, xmp))
        return path + ": the XMP cannot be parsed; it is left as it is";
    std::string written;
    try {
        std::lock_guard hold(exiv2Lock());
        xmp[kRatingKey] = std::to_string(rating);
        if (Exiv2::XmpParser::encode(written, xmp, Exiv2::XmpParser::omitPacketWrapper) != 0)
            return path + ": the XMP cannot be written";
    } catch (const std::exception& error) {
        return path + ": " + error.what();
    }
    ZrAtomicFile file;
    if (!file.open(path) || !file.write(written.data(), written.size()) || !file.commit())
        return path + ": " + (file.error() != 0 ? std::strerror(file.error()) : "the file cannot be written");
    return {};
}
