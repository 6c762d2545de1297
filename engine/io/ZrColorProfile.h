#pragma once

// What a photo's values mean in colour, and conversions between colour spaces through Little CMS.
//
// A photo's values are in its embedded ICC profile, else in the colour space its colour codes
// name (a HEIF file's "nclx" description), else in sRGB (untagged). Editing and saving keep those
// values; only what is shown is converted (to the display's profile), and what is exported on
// request (to sRGB).
//
// Conversions use the perceptual intent with black point compensation. Profiles that are not RGB
// (a grey or CMYK profile left on pixels the decoder made RGB) describe nothing about them and
// count as sRGB.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "engine/io/ZrMetadata.h"

// Little CMS is opened by the first photo whose colours need it (an untagged photo never does):
// why it cannot be, else empty. Without it no profile is read, made or converted.
std::string colorManagementUnavailable();

// How `tessel info` and the like name a photo's colours.
struct ZrProfileDescription {
    bool tagged = false;  // false: neither a profile nor colour codes; shown as sRGB
    std::string name;     // the profile's own description ("Display P3"), or one for the codes
    std::string space;    // "RGB", "Gray", "CMYK", ...: what the profile describes
};
ZrProfileDescription describeColors(const ZrMetadataBlocks& blocks);

// The ICC profile of an sRGB display, made once.
const std::vector<uint8_t>& srgbProfile();
// An RGB profile of these chromaticities (the x, y of white and of the three primaries) and a pure
// power curve, under the description given.
struct ZrChromaticities {
    double whiteX, whiteY, redX, redY, greenX, greenY, blueX, blueY;
};
std::vector<uint8_t> rgbProfile(const ZrChromaticities& chromaticities, double gamma, const std::string& description);

// Whether the codes say sRGB (or say nothing, which readers take as sRGB).
bool describesSrgb(const ZrColorCodes& codes);
// An RGB profile for the colour codes; empty for primaries or a transfer it does not know.
std::vector<uint8_t> profileFromColorCodes(const ZrColorCodes& codes);
// The profile the photo's values are in: the embedded RGB profile, one made from its colour
// codes, or empty for sRGB.
std::vector<uint8_t> photoProfile(const ZrMetadataBlocks& blocks);

// The metadata of the photo's pixels once converted to sRGB: the sRGB profile in place of the
// photo's own description of its colours.
void describeAsSrgb(ZrMetadata& metadata);

// A lookup table from one profile's values to another's: size^3 entries of red, green and blue,
// red varying fastest (the layout of a 3D texture whose s, t and r are red, green and blue), entry
// (r, g, b) the conversion of (r, g, b) / (size - 1), 1.0 for full. Colours outside the target's
// gamut keep their values beyond 0 and 1, to be clipped only after interpolation: clipped first,
// the table's corners would bend the conversion by several levels next to the gamut's edge.
// Sampled with trilinear filtering, 65 entries a side stay within two levels of the exact
// conversion; 33 strayed by up to 9 in dark saturated colours.
struct ZrColorLut {
    int size = 0;
    std::vector<float> rgb;
};
inline constexpr int kColorLutSize = 65;

// The table from source to destination (empty profiles are sRGB). None when the conversion
// changes no colour by as much as half a level, or when a profile cannot be read, so that a frame
// then goes unconverted. Made once per pair of profiles and kept (a few pairs at a time).
std::shared_ptr<const ZrColorLut> colorLut(const std::vector<uint8_t>& source, const std::vector<uint8_t>& destination);

// A conversion of 8-bit B, G, R, A pixels (alpha untouched) from one profile to another (empty:
// sRGB), made once and applied to any number of rows, from any number of threads at once (it
// keeps nothing between calls).
class ZrPixelConversion {
public:
    ZrPixelConversion() = default;
    ~ZrPixelConversion();
    ZrPixelConversion(const ZrPixelConversion&) = delete;
    ZrPixelConversion& operator=(const ZrPixelConversion&) = delete;

    // False, with the reason, when a profile cannot be read.
    bool open(const std::vector<uint8_t>& source, const std::vector<uint8_t>& destination, std::string* reason = nullptr);
    // In place; nothing before a successful open.
    void convert(uint8_t* bgra, size_t pixels) const;
    // Whether it changes any colour of a grid of them by a level: a display whose profile says
    // sRGB needs no conversion. A few thousand pixels' work, cheap enough for the GUI thread.
    bool changesColours() const;

private:
    void* mTransform = nullptr;
};

// Converts 8-bit BGRA pixels in place from source to destination (empty: sRGB), alpha
// untouched. False, with the reason, when a profile cannot be read; the pixels are then unchanged.
bool convertPixels(cv::Mat& pixels, const std::vector<uint8_t>& source, const std::vector<uint8_t>& destination,
                   std::string* reason = nullptr);
