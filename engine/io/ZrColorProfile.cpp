#include "engine/io/ZrColorProfile.h"

#include <algorithm>
#include <cmath>
#include <array>
#include <cstring>
#include <mutex>
#include <string>

#include <lcms2.h>

#include "base/ZrSharedLibrary.h"

namespace {

// Little CMS reports a profile it cannot read through this handler; the callers say so in their
// own words instead.
void quietErrors(cmsContext, cmsUInt32Number, const char*) {}

#define ZR_LCMS_FUNCTIONS(X) \
    X(cmsBuildGamma) \
    X(cmsBuildParametricToneCurve) \
    X(cmsCloseProfile) \
    X(cmsCreateRGBProfile) \
    X(cmsCreateTransform) \
    X(cmsCreate_sRGBProfile) \
    X(cmsDeleteTransform) \
    X(cmsDoTransform) \
    X(cmsFreeToneCurve) \
    X(cmsGetColorSpace) \
    X(cmsGetProfileInfoASCII) \
    X(cmsMLUalloc) \
    X(cmsMLUfree) \
    X(cmsMLUsetASCII) \
    X(cmsOpenProfileFromMem) \
    X(cmsSaveProfileToMem) \
    X(cmsSetLogErrorHandler) \
    X(cmsWriteTag)

struct LcmsLibrary {
    ZR_LCMS_FUNCTIONS(ZR_LIBRARY_POINTER)
    std::string failure;  // empty once loaded

    LcmsLibrary() {
        const zr::LibrarySymbol symbols[] = {ZR_LCMS_FUNCTIONS(ZR_LIBRARY_SYMBOL)};
        if (zr::openSharedLibrary(TESSEL_LCMS2_SONAME, symbols, failure)) cmsSetLogErrorHandler(quietErrors);
    }
};

// Little CMS is opened by the first photo whose colours need it (a profile, colour codes, a
// conversion); an untagged photo never does. Every use checks lcmsLoaded() first.
const LcmsLibrary& lcms() {
    static const LcmsLibrary library;
    return library;
}

bool lcmsLoaded() { return lcms().failure.empty(); }

struct Primaries {
    uint16_t code;
    cmsCIExyY white;
    cmsCIExyYTRIPLE rgb;
};

constexpr cmsCIExyY kD65{0.3127, 0.3290, 1.0};

// ITU-T H.273 colour primaries. Unspecified is taken as BT.709, as HEIF readers do.
constexpr std::array<Primaries, 7> kPrimaries{{
    {1, kD65, {{0.640, 0.330, 1.0}, {0.300, 0.600, 1.0}, {0.150, 0.060, 1.0}}},
    {4, {0.310, 0.316, 1.0}, {{0.670, 0.330, 1.0}, {0.210, 0.710, 1.0}, {0.140, 0.080, 1.0}}},
    {5, kD65, {{0.640, 0.330, 1.0}, {0.290, 0.600, 1.0}, {0.150, 0.060, 1.0}}},
    {6, kD65, {{0.630, 0.340, 1.0}, {0.310, 0.595, 1.0}, {0.155, 0.070, 1.0}}},
    {9, kD65, {{0.708, 0.292, 1.0}, {0.170, 0.797, 1.0}, {0.131, 0.046, 1.0}}},
    {11, {0.314, 0.351, 1.0}, {{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}}},
    {12, kD65, {{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}}},
}};

const Primaries* primariesFor(uint16_t code) {
    if (code == 2) code = 1;
    if (code == 7) code = 6;
    for (const Primaries& primaries : kPrimaries)
        if (primaries.code == code) return &primaries;
    return nullptr;
}

// The decoding curve of an H.273 transfer characteristic, as a Little CMS parametric curve of type
// 4 (Y = (aX + b)^g above d, cX below) or 1 (a pure power). None for the ones a display profile
// cannot express (PQ, HLG, logarithmic).
cmsToneCurve* transferCurve(uint16_t code) {
    switch (code) {
        case 2:
        case 13: {
            const cmsFloat64Number srgb[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
            return lcms().cmsBuildParametricToneCurve(nullptr, 4, srgb);
        }
        case 1:
        case 6:
        case 14:
        case 15: {
            const cmsFloat64Number bt709[5] = {1.0 / 0.45, 1.0 / 1.099, 0.099 / 1.099, 1.0 / 4.5, 0.081};
            return lcms().cmsBuildParametricToneCurve(nullptr, 4, bt709);
        }
        case 4: {
            const cmsFloat64Number gamma = 2.2;
            return lcms().cmsBuildParametricToneCurve(nullptr, 1, &gamma);
        }
        case 5: {
            const cmsFloat64Number gamma = 2.8;
            return lcms().cmsBuildParametricToneCurve(nullptr, 1, &gamma);
        }
        case 8: {
            const cmsFloat64Number gamma = 1.0;
            return lcms().cmsBuildParametricToneCurve(nullptr, 1, &gamma);
        }
        default:
            return nullptr;
    }
}

std::string codesName(const ZrColorCodes& codes) {
    const uint16_t primaries = codes.primaries == 2 ? 1 : codes.primaries;
    const bool srgbCurve = codes.transfer == 13 || codes.transfer == 2;
    if (primaries == 12 && srgbCurve) return "Display P3";
    if (primaries == 1 && srgbCurve) return "sRGB";
    if (primaries == 1) return "BT.709";
    if (primaries == 9) return "BT.2020";
    if (primaries == 11) return "DCI-P3";
    if (primaries == 12) return "P3 D65";
    return "colour primaries " + std::to_string(codes.primaries) + ", transfer " + std::to_string(codes.transfer);
}

struct ProfileCloser {
    void operator()(void* profile) const { lcms().cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

struct TransformDeleter {
    void operator()(void* transform) const { lcms().cmsDeleteTransform(transform); }
};
using Transform = std::unique_ptr<void, TransformDeleter>;

std::vector<uint8_t> saveProfile(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    if (!lcms().cmsSaveProfileToMem(profile, nullptr, &size) || size == 0) return {};
    std::vector<uint8_t> bytes(size);
    if (!lcms().cmsSaveProfileToMem(profile, bytes.data(), &size)) return {};
    return bytes;
}

void setDescription(cmsHPROFILE profile, const std::string& text) {
    cmsMLU* description = lcms().cmsMLUalloc(nullptr, 1);
    lcms().cmsMLUsetASCII(description, "en", "US", text.c_str());
    lcms().cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
    lcms().cmsMLUfree(description);
}

std::vector<uint8_t> makeProfile(const cmsCIExyY& white, const cmsCIExyYTRIPLE& primaries, cmsToneCurve* curve,
                                 const std::string& description) {
    cmsToneCurve* curves[3] = {curve, curve, curve};
    Profile profile(lcms().cmsCreateRGBProfile(&white, &primaries, curves));
    if (!profile) return {};
    setDescription(profile.get(), description);
    return saveProfile(profile.get());
}

// The profile's handle: an RGB profile, else sRGB's. None when the bytes are no profile.
Profile openRgb(const std::vector<uint8_t>& bytes) {
    if (!bytes.empty()) {
        Profile profile(lcms().cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
        if (!profile) return nullptr;
        if (lcms().cmsGetColorSpace(profile.get()) == cmsSigRgbData) return profile;
    }
    return Profile(lcms().cmsCreate_sRGBProfile());
}

Transform makeTransform(const std::vector<uint8_t>& source, const std::vector<uint8_t>& destination,
                        cmsUInt32Number inFormat, cmsUInt32Number outFormat, cmsUInt32Number flags,
                        std::string* reason) {
    if (!lcmsLoaded()) {
        if (reason) *reason = "cannot load the colour management library: " + lcms().failure;
        return nullptr;
    }
    Profile from = openRgb(source);
    Profile to = openRgb(destination);
    if (!from || !to) {
        if (reason) *reason = !from ? "the photo's colour profile cannot be read" : "the target colour profile cannot be read";
        return nullptr;
    }
    Transform transform(lcms().cmsCreateTransform(from.get(), inFormat, to.get(), outFormat, INTENT_PERCEPTUAL,
                                           flags | cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOCACHE));
    if (!transform && reason) *reason = "the colour profiles cannot be converted into each other";
    return transform;
}

uint64_t fingerprint(const std::vector<uint8_t>& bytes) {
    uint64_t hash = 1469598103934665603ull;
    for (uint8_t byte : bytes) hash = (hash ^ byte) * 1099511628211ull;
    return hash ^ (uint64_t(bytes.size()) << 40);
}

std::shared_ptr<const ZrColorLut> buildLut(const std::vector<uint8_t>& source, const std::vector<uint8_t>& destination) {
    // Floating point keeps the colours outside the target's gamut unclipped (see ZrColorLut).
    Transform transform = makeTransform(source, destination, TYPE_RGB_FLT, TYPE_RGB_FLT, cmsFLAGS_NOOPTIMIZE, nullptr);
    if (!transform) return nullptr;
    auto lut = std::make_shared<ZrColorLut>();
    const int size = kColorLutSize;
    lut->size = size;
    const size_t entries = size_t(size) * size * size;
    std::vector<float> grid(entries * 3);
    size_t at = 0;
    for (int b = 0; b < size; ++b)
        for (int g = 0; g < size; ++g)
            for (int r = 0; r < size; ++r) {
                grid[at++] = float(r) / float(size - 1);
                grid[at++] = float(g) / float(size - 1);
                grid[at++] = float(b) / float(size - 1);
            }
    lut->rgb.resize(entries * 3);
    lcms().cmsDoTransform(transform.get(), grid.data(), lut->rgb.data(), static_cast<cmsUInt32Number>(entries));
    float largest = 0;
    for (size_t i = 0; i < grid.size(); ++i) largest = std::max(largest, std::abs(grid[i] - lut->rgb[i]));
    // Half a level of 8 bits: the conversion would show nowhere.
    if (largest * 255 < 0.5f) return nullptr;
    return lut;
}

}  // namespace

std::string colorManagementUnavailable() { return lcms().failure; }

const std::vector<uint8_t>& srgbProfile() {
    static const std::vector<uint8_t> bytes = [] {
        if (!lcmsLoaded()) return std::vector<uint8_t>{};
        Profile profile(lcms().cmsCreate_sRGBProfile());
        return profile ? saveProfile(profile.get()) : std::vector<uint8_t>{};
    }();
    return bytes;
}

bool describesSrgb(const ZrColorCodes& codes) {
    return (codes.primaries == 1 || codes.primaries == 2) && (codes.transfer == 13 || codes.transfer == 2);
}

std::vector<uint8_t> profileFromColorCodes(const ZrColorCodes& codes) {
    if (!lcmsLoaded()) return {};
    const Primaries* primaries = primariesFor(codes.primaries);
    cmsToneCurve* curve = transferCurve(codes.transfer);
    std::vector<uint8_t> bytes;
    if (primaries && curve) bytes = makeProfile(primaries->white, primaries->rgb, curve, codesName(codes));
    if (curve) lcms().cmsFreeToneCurve(curve);
    return bytes;
}

std::vector<uint8_t> rgbProfile(const ZrChromaticities& c, double gamma, const std::string& description) {
    if (!lcmsLoaded()) return {};
    cmsToneCurve* curve = lcms().cmsBuildGamma(nullptr, gamma);
    if (!curve) return {};
    std::vector<uint8_t> bytes = makeProfile({c.whiteX, c.whiteY, 1.0},
                                             {{c.redX, c.redY, 1.0}, {c.greenX, c.greenY, 1.0}, {c.blueX, c.blueY, 1.0}},
                                             curve, description);
    lcms().cmsFreeToneCurve(curve);
    return bytes;
}

std::vector<uint8_t> photoProfile(const ZrMetadataBlocks& blocks) {
    if (!blocks.icc.empty()) {
        // Without Little CMS the profile cannot be checked, nor applied: the values stay as they are.
        if (!lcmsLoaded()) return {};
        Profile profile(lcms().cmsOpenProfileFromMem(blocks.icc.data(), static_cast<cmsUInt32Number>(blocks.icc.size())));
        if (profile && lcms().cmsGetColorSpace(profile.get()) == cmsSigRgbData) return blocks.icc;
        return {};
    }
    if (blocks.colorCodes) return profileFromColorCodes(*blocks.colorCodes);
    return {};
}

ZrProfileDescription describeColors(const ZrMetadataBlocks& blocks) {
    ZrProfileDescription description;
    if (!blocks.icc.empty()) {
        description.tagged = true;
        if (!lcmsLoaded()) {
            description.name = "a profile that cannot be read without the colour management library";
            return description;
        }
        Profile profile(lcms().cmsOpenProfileFromMem(blocks.icc.data(), static_cast<cmsUInt32Number>(blocks.icc.size())));
        if (!profile) {
            description.name = "unreadable profile";
            return description;
        }
        char text[256] = {};
        lcms().cmsGetProfileInfoASCII(profile.get(), cmsInfoDescription, "en", "US", text, sizeof text);
        description.name = text[0] ? text : "unnamed profile";
        switch (lcms().cmsGetColorSpace(profile.get())) {
            case cmsSigRgbData: description.space = "RGB"; break;
            case cmsSigGrayData: description.space = "Gray"; break;
            case cmsSigCmykData: description.space = "CMYK"; break;
            case cmsSigLabData: description.space = "Lab"; break;
            default: description.space = "other"; break;
        }
        return description;
    }
    if (blocks.colorCodes) {
        description.tagged = true;
        description.name = codesName(*blocks.colorCodes);
        description.space = "RGB";
        return description;
    }
    description.name = "sRGB";
    description.space = "RGB";
    return description;
}

void describeAsSrgb(ZrMetadata& metadata) {
    ZrMetadataBlocks blocks = metadata.blocks();
    blocks.icc = srgbProfile();
    blocks.colorCodes.reset();
    metadata.setBlocks(std::move(blocks));
}

std::shared_ptr<const ZrColorLut> colorLut(const std::vector<uint8_t>& source, const std::vector<uint8_t>& destination) {
    struct Entry {
        uint64_t source;
        uint64_t destination;
        std::shared_ptr<const ZrColorLut> lut;
    };
    static std::mutex mutex;
    static std::vector<Entry> recent;  // most recent last
    constexpr size_t kKept = 8;
    const Entry key{fingerprint(source), fingerprint(destination), nullptr};
    {
        std::lock_guard lock(mutex);
        for (size_t i = 0; i < recent.size(); ++i) {
            if (recent[i].source != key.source || recent[i].destination != key.destination) continue;
            Entry found = recent[i];
            recent.erase(recent.begin() + static_cast<long>(i));
            recent.push_back(found);
            return found.lut;
        }
    }
    std::shared_ptr<const ZrColorLut> lut = buildLut(source, destination);
    std::lock_guard lock(mutex);
    recent.push_back({key.source, key.destination, lut});
    if (recent.size() > kKept) recent.erase(recent.begin());
    return lut;
}

bool convertPixels(cv::Mat& pixels, const std::vector<uint8_t>& source, const std::vector<uint8_t>& destination,
                   std::string* reason) {
    if (pixels.empty()) return true;
    if (pixels.type() != CV_8UC4) {
        if (reason) *reason = "only 8-bit B, G, R, A pixels are converted";
        return false;
    }
    ZrPixelConversion conversion;
    if (!conversion.open(source, destination, reason)) return false;
    for (int y = 0; y < pixels.rows; ++y) conversion.convert(pixels.ptr<uint8_t>(y), static_cast<size_t>(pixels.cols));
    return true;
}

ZrPixelConversion::~ZrPixelConversion() {
    if (mTransform) lcms().cmsDeleteTransform(mTransform);
}

bool ZrPixelConversion::open(const std::vector<uint8_t>& source, const std::vector<uint8_t>& destination,
                             std::string* reason) {
    Transform transform = makeTransform(source, destination, TYPE_BGRA_8, TYPE_BGRA_8, cmsFLAGS_COPY_ALPHA, reason);
    if (!transform) return false;
    if (mTransform) lcms().cmsDeleteTransform(mTransform);
    mTransform = transform.release();
    return true;
}

void ZrPixelConversion::convert(uint8_t* bgra, size_t pixels) const {
    if (mTransform && pixels > 0) lcms().cmsDoTransform(mTransform, bgra, bgra, static_cast<cmsUInt32Number>(pixels));
}

bool ZrPixelConversion::changesColours() const {
    if (!mTransform) return false;
    constexpr int kSteps = 16;
    std::vector<uint8_t> grid;
    grid.reserve(size_t(kSteps) * kSteps * kSteps * 4);
    for (int b = 0; b < kSteps; ++b)
        for (int g = 0; g < kSteps; ++g)
            for (int r = 0; r < kSteps; ++r)
                grid.insert(grid.end(), {uint8_t(b * 255 / (kSteps - 1)), uint8_t(g * 255 / (kSteps - 1)),
                                         uint8_t(r * 255 / (kSteps - 1)), 255});
    std::vector<uint8_t> converted = grid;
    convert(converted.data(), converted.size() / 4);
    return converted != grid;
}
