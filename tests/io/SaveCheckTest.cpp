// The save check on real saves: a faithful save passes every check; each kind of loss fails the
// check that names it.

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "engine/io/ZrImageIO.h"
#include "engine/io/ZrSaveCheck.h"
#include "tests/io/IoFixtures.h"

namespace {

using iotest::TempFolder;

// Builds one JPEG with known metadata, loads it upright, and judges saved copies against what was
// loaded. The loaded metadata is the reference for both tests: the first saves the pixels
// faithfully and expects a pass, the second passes in files with a known loss and compares the
// names of the failed checks. Because the source carries an orientation tag, the loaded size and
// the stored size are swapped, and one of the loss cases relies on that.
std::string loadCamera(const TempFolder& folder, ZrMetadata& metadata, cv::Mat& bgra) {
    const std::string path = folder.path("camera.jpg");
    cv::Mat bgr;
    cv::cvtColor(iotest::testPicture(40, 30), bgr, cv::COLOR_BGRA2BGR);
    iotest::writeWithOpenCv(path, bgr);
    iotest::setExif(path,
                    {{"Exif.Image.Make", "Acme"},
                     {"Exif.Image.Model", "Model One"},
                     {"Exif.Image.Orientation", "8"},
                     {"Exif.Photo.DateTimeOriginal", "2020:01:02 03:04:05"},
                     {"Exif.GPSInfo.GPSLatitudeRef", "S"},
                     {"Exif.GPSInfo.GPSLatitude", "12/1 30/1 0/1"}},
                    iotest::iccProfile("RGB ", 1));
    EXPECT_TRUE(loadOrientedImage(path, metadata, bgra));
    return path;
}

// The pointer leads into the report's own items, so it is good for as long as that report lives
// and stays unchanged. Null means that no check of that name was made.
const ZrSaveCheckItem* item(const ZrSaveCheckReport& report, const std::string& name) {
    for (const ZrSaveCheckItem& each : report.items)
        if (each.name == name) return &each;
    return nullptr;
}

TEST(SaveCheck, AFaithfulSavePassesEveryCheck) {
    TempFolder folder;
    ZrMetadata input;
    cv::Mat bgra;
    loadCamera(folder, input, bgra);
    for (const char* name : {"saved.jpg", "saved.png", "saved.heic"}) {
        SCOPED_TRACE(name);
        ZrMetadata metadata = input;
        // The loaded pixels are already turned upright, so keeping the source's 8 would turn them
        // a second time in a viewer.
        metadata.setOrientation(1);
        metadata.setPixelSize(bgra.cols, bgra.rows);
        metadata.setDateTimeDigitized("2021:03:07 09:05:02");
        const std::string path = folder.path(name);
        ASSERT_TRUE(encodeImageFile(bgra, metadata, path));
        // The file is compared with the untouched input, not with the adjusted copy, so the
        // changes a save makes must themselves be acceptable to the check.
        ZrSaveCheckReport report = checkSavedImage(path, input, bgra.cols, bgra.rows);
        EXPECT_TRUE(report.passed()) << report.text();
        // The number of checks is pinned too: a report that left one out could otherwise still
        // pass.
        EXPECT_EQ(report.items.size(), 7u);
    }
}

TEST(SaveCheck, EachLossFailsItsCheck) {
    TempFolder folder;
    ZrMetadata input;
    cv::Mat bgra;
    const std::string source = loadCamera(folder, input, bgra);
    const std::string bare = folder.path("bare.png");
    // Saved with empty metadata, so the pixels and their size are right while the rest is lost.
    ASSERT_TRUE(encodeImageFile(bgra, ZrMetadata(), bare));
    const std::string broken = folder.path("broken.png");
    iotest::writeBytes(broken, {'n', 'o'});

    struct Case {
        const char* name;
        std::string path;
        int width, height;
        std::vector<std::string> failing;
    };
    // The bare file does not fail on orientation in either of its cases, so a missing tag counts
    // as upright. For the source the width and height are swapped, which matches its stored size
    // and leaves the size check out of the failures.
    const Case cases[] = {
        {"other size", bare, bgra.cols + 1, bgra.rows, {"pixel size", "camera", "dates", "location", "colour profile"}},
        {"no metadata", bare, bgra.cols, bgra.rows, {"camera", "dates", "location", "colour profile"}},
        // The source itself: still turned by its tag, and without the digitised date a save adds.
        {"not upright", source, bgra.rows, bgra.cols, {"orientation", "dates"}},
        {"not decodable", broken, bgra.cols, bgra.rows, {"decode"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZrSaveCheckReport report = checkSavedImage(c.path, input, c.width, c.height);
        EXPECT_FALSE(report.passed());
        std::vector<std::string> failing;
        for (const ZrSaveCheckItem& each : report.items)
            if (!each.passed) failing.push_back(each.name);
        // Comparing whole lists also catches a check that fails without cause, and it fixes the
        // order in which the report lists its items.
        EXPECT_EQ(failing, c.failing) << report.text();
    }
    ZrSaveCheckReport report = checkSavedImage(bare, input, bgra.cols, bgra.rows);
    ASSERT_NE(item(report, "camera"), nullptr);
    EXPECT_EQ(item(report, "camera")->text, "Make missing, was \"Acme\"; Model missing, was \"Model One\"");
}

}  // namespace
