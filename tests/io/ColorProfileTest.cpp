// Colour conversions against Little CMS's own converter, transicc, run as a separate program on
// the same profiles; the lookup table as a texture would sample it; and the colour description of
// a HEIF file kept through loading and saving.

#include <algorithm>
#include <array>
#include <cmath>

#include <gtest/gtest.h>
#include <lcms2.h>

#include "engine/io/ZrColorProfile.h"
#include "engine/io/ZrImageIO.h"
#include "tests/io/IoFixtures.h"
#include "tests/support/Transicc.h"

namespace {

using Rgb = test::RgbValue;

std::vector<uint8_t> adobeRgbProfile() {
    return rgbProfile({0.3127, 0.3290, 0.64, 0.33, 0.21, 0.71, 0.15, 0.06}, 563.0 / 256.0, "Adobe RGB (1998)");
}

std::vector<uint8_t> displayP3Profile() { return profileFromColorCodes({12, 13, 6, true}); }

// The table sampled as a 3D texture with linear filtering samples it (the value scaled onto the
// texel centres), clipped as the framebuffer clips.
Rgb sampleLut(const ZrColorLut& lut, const Rgb& value) {
    const int n = lut.size;
    std::array<double, 3> position{};
    std::array<int, 3> low{};
    for (int c = 0; c < 3; ++c) {
        position[c] = value[c] / 255.0 * (n - 1);
        low[c] = std::min(static_cast<int>(position[c]), n - 2);
        position[c] -= low[c];
    }
    Rgb result{};
    for (int corner = 0; corner < 8; ++corner) {
        double weight = 1;
        std::array<int, 3> at{};
        for (int c = 0; c < 3; ++c) {
            const int up = (corner >> c) & 1;
            at[c] = low[c] + up;
            weight *= up ? position[c] : 1 - position[c];
        }
        const size_t entry = (size_t(at[2]) * n + at[1]) * n + at[0];
        for (int c = 0; c < 3; ++c) result[c] += weight * lut.rgb[entry * 3 + c];
    }
    for (double& channel : result) channel = std::clamp(channel, 0.0, 1.0) * 255.0;
    return result;
}

struct Conversion {
    const char* name;
    std::vector<uint8_t> source;
    std::vector<uint8_t> destination;
};

std::vector<Rgb> patches() {
    std::vector<Rgb> values = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {128, 128, 128}, {250, 245, 240},
                               {12, 8, 4}, {200, 120, 60}, {40, 90, 200}};
    for (int i = 0; i < 24; ++i) values.push_back({double((i * 53) % 256), double((i * 97) % 256), double((i * 29) % 256)});
    return values;
}

TEST(ColorProfile, ConversionsMatchTransiccWithinTwoLevels) {
    iotest::TempFolder folder;
    const std::vector<Conversion> conversions = {
        {"Display P3 photo on an sRGB display", displayP3Profile(), {}},
        {"Adobe RGB photo on an sRGB display", adobeRgbProfile(), {}},
        {"untagged photo on a Display P3 display", {}, displayP3Profile()},
        {"Display P3 photo on an Adobe RGB display", displayP3Profile(), adobeRgbProfile()},
    };
    const std::vector<Rgb> values = patches();
    for (const Conversion& conversion : conversions) {
        SCOPED_TRACE(conversion.name);
        const std::vector<Rgb> reference = test::transicc(folder.folder(), conversion.source, conversion.destination, values);
        ASSERT_EQ(reference.size(), values.size());

        cv::Mat pixels(1, static_cast<int>(values.size()), CV_8UC4);
        for (size_t i = 0; i < values.size(); ++i)
            pixels.at<cv::Vec4b>(0, int(i)) = cv::Vec4b(uint8_t(values[i][2]), uint8_t(values[i][1]), uint8_t(values[i][0]), 77);
        std::string reason;
        ASSERT_TRUE(convertPixels(pixels, conversion.source, conversion.destination, &reason)) << reason;

        std::shared_ptr<const ZrColorLut> lut = colorLut(conversion.source, conversion.destination);
        ASSERT_TRUE(lut);
        for (size_t i = 0; i < values.size(); ++i) {
            const cv::Vec4b converted = pixels.at<cv::Vec4b>(0, int(i));
            const Rgb sampled = sampleLut(*lut, values[i]);
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(converted[2 - c], reference[i][c], 2.0) << "pixel " << i << " channel " << c;
                EXPECT_NEAR(sampled[c], reference[i][c], 2.0) << "table, pixel " << i << " channel " << c;
            }
            EXPECT_EQ(converted[3], 77) << "alpha is kept";
        }
    }
}

TEST(ColorProfile, NoTableWhereNothingChangesOrAProfileIsUnreadable) {
    EXPECT_FALSE(colorLut({}, {}));
    EXPECT_FALSE(colorLut(srgbProfile(), {}));
    EXPECT_FALSE(colorLut({}, profileFromColorCodes({1, 13, 6, true})));
    for (const auto& [profile, changes] : std::vector<std::pair<std::vector<uint8_t>, bool>>{
             {srgbProfile(), false}, {profileFromColorCodes({1, 13, 6, true}), false}, {displayP3Profile(), true}}) {
        ZrPixelConversion conversion;
        ASSERT_TRUE(conversion.open({}, profile));
        EXPECT_EQ(conversion.changesColours(), changes);
    }
    const std::vector<uint8_t> garbage(600, 0x5a);
    EXPECT_FALSE(colorLut(garbage, {}));
    cv::Mat pixels(2, 2, CV_8UC4, cv::Scalar(10, 20, 30, 255));
    const cv::Mat before = pixels.clone();
    std::string reason;
    EXPECT_FALSE(convertPixels(pixels, garbage, {}, &reason));
    EXPECT_EQ(reason, "the photo's colour profile cannot be read");
    EXPECT_EQ(cv::norm(pixels, before, cv::NORM_INF), 0);
}

TEST(ColorProfile, DescriptionsNameProfilesAndColourCodes) {
    struct Case {
        const char* name;
        ZrMetadataBlocks blocks;
        bool tagged;
        std::string described;
        std::string space;
    };
    ZrMetadataBlocks adobe;
    adobe.icc = adobeRgbProfile();
    ZrMetadataBlocks p3Codes;
    p3Codes.colorCodes = ZrColorCodes{12, 13, 6, true};
    ZrMetadataBlocks bt2020;
    bt2020.colorCodes = ZrColorCodes{9, 14, 9, false};
    ZrMetadataBlocks grey;
    grey.icc = [] {
        cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
        cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
        cmsUInt32Number size = 0;
        cmsSaveProfileToMem(profile, nullptr, &size);
        std::vector<uint8_t> bytes(size);
        cmsSaveProfileToMem(profile, bytes.data(), &size);
        cmsFreeToneCurve(curve);
        cmsCloseProfile(profile);
        return bytes;
    }();
    const std::vector<Case> cases = {
        {"embedded profile", adobe, true, "Adobe RGB (1998)", "RGB"},
        {"HEIF colour codes", p3Codes, true, "Display P3", "RGB"},
        {"wide colour codes", bt2020, true, "BT.2020", "RGB"},
        {"grey profile", grey, true, "", "Gray"},
        {"untagged", {}, false, "sRGB", "RGB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ZrProfileDescription description = describeColors(c.blocks);
        EXPECT_EQ(description.tagged, c.tagged);
        if (!c.described.empty()) EXPECT_EQ(description.name, c.described);
        EXPECT_EQ(description.space, c.space);
    }
    EXPECT_TRUE(photoProfile(grey).empty()) << "a grey profile says nothing about RGB values";
    EXPECT_EQ(photoProfile(adobe), adobe.icc);
    EXPECT_EQ(describeColors(ZrMetadataBlocks{{}, {}, {}, photoProfile(p3Codes)}).name, "Display P3");
}

// A Display P3 HEIC keeps its colour codes when saved as HEIC, and a JPEG or PNG saved from it
// carries a profile of those colours instead of leaving P3 values to be read as sRGB.
TEST(ColorProfile, HeifColourCodesSurviveSaving) {
    iotest::TempFolder folder;
    const std::string heic = folder.path("p3.heic");
    cv::Mat rgb(32, 48, CV_8UC3, cv::Scalar(200, 40, 30));
    iotest::writeHeif(heic, rgb, 1, 0, 12, 13);

    cv::Mat bgra;
    ZrMetadata metadata;
    std::string reason;
    ASSERT_TRUE(loadOrientedImage(heic, metadata, bgra, kZrLoadMaxSide, &reason)) << reason;
    ASSERT_TRUE(metadata.blocks().colorCodes);
    EXPECT_EQ(metadata.blocks().colorCodes->primaries, 12);
    EXPECT_EQ(metadata.blocks().colorCodes->transfer, 13);

    ZrThumbnail thumbnail;
    ASSERT_TRUE(loadOrientedThumbnail(heic, 16, thumbnail, &reason)) << reason;
    EXPECT_EQ(describeColors(ZrMetadataBlocks{{}, {}, {}, thumbnail.profile}).name, "Display P3")
        << "a thumbnail says what its values are in";

    for (const char* name : {"again.heic", "as.jpg", "as.png"}) {
        SCOPED_TRACE(name);
        const std::string path = folder.path(name);
        ASSERT_TRUE(encodeImageFile(bgra, metadata, path, {}, &reason)) << reason;
        cv::Mat reloaded;
        ZrMetadata saved;
        ASSERT_TRUE(loadOrientedImage(path, saved, reloaded, kZrLoadMaxSide, &reason)) << reason;
        EXPECT_EQ(describeColors(saved.blocks()).name, "Display P3");
    }
}

// Written with toSrgb, a wide-gamut photo's pixels are converted as transicc converts them and the
// file says sRGB; an untagged photo keeps its values and gains the sRGB profile.
TEST(ColorProfile, SavingInSrgbConvertsAndTagsTheFile) {
    iotest::TempFolder folder;
    const std::vector<Rgb> values = patches();
    cv::Mat bgra(8, static_cast<int>(values.size()) * 8, CV_8UC4);
    for (size_t i = 0; i < values.size(); ++i)
        bgra(cv::Rect(static_cast<int>(i) * 8, 0, 8, 8)).setTo(cv::Scalar(values[i][2], values[i][1], values[i][0], 255));
    struct Case {
        const char* name;
        ZrMetadataBlocks blocks;
        const char* file;
        double tolerance;  // levels: the conversion's two, and the JPEG's own error on flat patches
    };
    ZrMetadataBlocks p3Profile;
    p3Profile.icc = displayP3Profile();
    ZrMetadataBlocks p3Codes;
    p3Codes.colorCodes = ZrColorCodes{12, 13, 6, true};
    const std::vector<Case> cases = {
        {"profile, PNG", p3Profile, "p3.png", 2.0},
        {"colour codes, PNG", p3Codes, "codes.png", 2.0},
        {"profile, JPEG", p3Profile, "p3.jpg", 4.0},
        {"untagged, PNG", {}, "untagged.png", 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZrMetadata metadata;
        metadata.setBlocks(c.blocks);
        ZrEncodeOptions options;
        options.toSrgb = true;
        options.jpegQuality = 100;
        options.jpegChroma = ZrChroma::full444;
        std::string reason;
        const std::string path = folder.path(c.file);
        ASSERT_TRUE(encodeImageFile(bgra, metadata, path, options, &reason)) << reason;
        const std::vector<Rgb> reference = test::transicc(folder.folder(), photoProfile(c.blocks), {}, values);
        ASSERT_EQ(reference.size(), values.size());
        cv::Mat reloaded;
        ZrMetadata saved;
        ASSERT_TRUE(loadOrientedImage(path, saved, reloaded, kZrLoadMaxSide, &reason)) << reason;
        EXPECT_EQ(saved.blocks().icc, srgbProfile());
        for (size_t i = 0; i < values.size(); ++i) {
            const cv::Vec4b shown = reloaded.at<cv::Vec4b>(4, static_cast<int>(i) * 8 + 4);
            for (int channel = 0; channel < 3; ++channel)
                EXPECT_NEAR(shown[2 - channel], reference[i][channel], c.tolerance + 0.5) << "patch " << i;
        }
    }
}

}  // namespace
