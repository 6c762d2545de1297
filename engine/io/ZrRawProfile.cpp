// The working space camera raw files are developed into, as an ICC profile made once by lcms2.
// LibRaw converts the camera's colours into these primaries and curve (ZrRawCodec.cpp), and the
// profile travels with the pixels, so that a saved photo shows its colours as developed.

#include "engine/io/ZrColorProfile.h"
#include "engine/io/ZrRawCodec.h"

namespace zr::io {

const std::vector<uint8_t>& rawWorkingSpaceProfile() {
    static const std::vector<uint8_t> profile =
        rgbProfile({0.3127, 0.3290, 0.6400, 0.3300, 0.2100, 0.7100, 0.1500, 0.0600}, 563.0 / 256.0,
                   "Wide RGB (1998 primaries, gamma 2.2)");
    return profile;
}

}  // namespace zr::io
