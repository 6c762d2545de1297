// The working space camera raw files are developed into, as an ICC profile made once by lcms2.
// LibRaw converts the camera's colours into these primaries and curve (ZrRawCodec.cpp), and the
// profile travels with the pixels, so that a saved photo shows its colours as developed.

#include <mutex>

#include <lcms2.h>

#include "engine/io/ZrRawCodec.h"

namespace zr::io {
namespace {

std::vector<uint8_t> makeProfile() {
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.6400, 0.3300, 1.0}, {0.2100, 0.7100, 1.0}, {0.1500, 0.0600, 1.0}};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 563.0 / 256.0);
    if (!curve) return {};
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    if (!profile) return {};
    cmsMLU* description = cmsMLUalloc(nullptr, 1);
    if (description) {
        cmsMLUsetASCII(description, "en", "US", "Wide RGB (1998 primaries, gamma 2.2)");
        cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
        cmsMLUfree(description);
    }
    std::vector<uint8_t> bytes;
    cmsUInt32Number size = 0;
    if (cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
        bytes.resize(size);
        if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) bytes.clear();
    }
    cmsCloseProfile(profile);
    return bytes;
}

}  // namespace

const std::vector<uint8_t>& rawWorkingSpaceProfile() {
    static const std::vector<uint8_t> profile = makeProfile();
    return profile;
}

}  // namespace zr::io
