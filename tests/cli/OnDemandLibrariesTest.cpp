// The libraries of the less common formats (LibRaw, libtiff, libwebp, giflib, libheif) and of
// colour management (Little CMS) are opened by the first file that needs them: an untagged JPEG
// never maps them, each format maps its own, and a format whose library cannot be opened fails
// its file with that reason while the other formats go on.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "tests/cli/CliTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DngWriter.h"

namespace {

const char* const kFormatLibraries[] = {"libraw_r.so", "libtiff.so", "libwebp.so", "libwebpdemux.so", "libgif.so",
                                        "libheif.so", "liblcms2.so"};

// A 2 x 1 GIF: a red and a blue pixel of a two-colour table, LZW-coded by hand.
const std::string kTinyGif("GIF89a\x02\x00\x01\x00\x80\x00\x00"
                           "\xff\x00\x00\x00\x00\xff"
                           "\x2c\x00\x00\x00\x00\x02\x00\x01\x00\x00"
                           "\x02\x02\x44\x0a\x00\x3b",
                           35);

struct Photo {
    const char* name;
    const char* format;   // as the reason names it
    const char* library;  // the one its decode opens; empty for a JPEG
    std::vector<std::string> mapped;  // the format libraries that then come with it
};

const Photo kPhotos[] = {
    {"photo.jpg", "jpeg", "", {}},
    // libtiff links libwebp for the TIFFs compressed with it.
    {"photo.tif", "tiff", "libtiff.so", {"libtiff.so", "libwebp.so"}},
    {"photo.webp", "webp", "libwebp.so", {"libwebp.so", "libwebpdemux.so"}},
    {"photo.gif", "gif", "libgif.so", {"libgif.so"}},
    {"photo.heic", "heif", "libheif.so", {"libheif.so"}},
    // A developed raw photo carries the profile of its working space, which Little CMS makes.
    {"photo.dng", "raw", "libraw_r.so", {"libraw_r.so", "liblcms2.so"}},
};

class OnDemandLibraries : public ::testing::Test {
protected:
    void SetUp() override {
        const cv::Mat photo(48, 64, CV_8UC3, cv::Scalar(40, 120, 200));
        ASSERT_TRUE(cv::imwrite(at("photo.jpg"), photo));
        ASSERT_TRUE(cv::imwrite(at("photo.tif"), photo));
        ASSERT_TRUE(cv::imwrite(at("photo.webp"), photo));
        test::writeBytes(at("photo.gif"), kTinyGif);
        test::DngScene scene;
        scene.camera = test::patchScene(4, 3, 16, {{0.2, 0.4, 0.6}, {0.5, 0.5, 0.5}});
        const std::vector<uint8_t> dng = test::dngBytes(scene);
        test::writeBytes(at("photo.dng"), std::string(dng.begin(), dng.end()));
        ASSERT_EQ(test::runChild({TESSEL_BINARY, "apply", at("photo.jpg"), "-o", at("photo.heic")}).exitCode, 0);
    }

    std::string at(const std::string& name) const { return (mDir.path() / name).string(); }

    // The program run with the loader's account of each library it initialises on standard error.
    test::ChildResult runWithLoaderLog(const std::vector<std::string>& arguments,
                                       std::vector<std::string> environment = {}) const {
        std::vector<std::string> argv{TESSEL_BINARY};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        environment.push_back("LD_DEBUG=libs");
        return test::runChild(argv, {environment});
    }

    test::TempDir mDir;
};

bool initialised(const std::string& loaderLog, const std::string& library) {
    return loaderLog.find("calling init: ") != std::string::npos &&
           loaderLog.find("/" + library) != std::string::npos;
}

TEST_F(OnDemandLibraries, EachFormatMapsOnlyItsOwnLibrary) {
    for (const Photo& photo : kPhotos) {
        for (const std::vector<std::string>& command :
             {std::vector<std::string>{"info", at(photo.name)},
              std::vector<std::string>{"apply", at(photo.name), "-o", at(std::string(photo.name) + ".out.png")}}) {
            const test::ChildResult run = runWithLoaderLog(command);
            SCOPED_TRACE(command[0] + " " + photo.name);
            ASSERT_EQ(run.exitCode, 0) << run.err.substr(run.err.size() > 2000 ? run.err.size() - 2000 : 0);
            ASSERT_NE(run.err.find("calling init: "), std::string::npos) << "no loader output";
            for (const char* library : kFormatLibraries) {
                const bool expected = std::find(photo.mapped.begin(), photo.mapped.end(), library) != photo.mapped.end();
                EXPECT_EQ(initialised(run.err, library), expected) << library;
            }
        }
    }
    const test::ChildResult version = runWithLoaderLog({"--version"});
    for (const char* library : kFormatLibraries) EXPECT_FALSE(initialised(version.err, library)) << library;
}

TEST_F(OnDemandLibraries, AFormatWhoseLibraryCannotBeOpenedFailsItsFileWithTheReason) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's runtime must come first; the refusing library is preloaded";
#endif
    for (const Photo& photo : kPhotos) {
        if (!*photo.library) continue;
        SCOPED_TRACE(photo.name);
        const std::vector<std::string> refusing{std::string("LD_PRELOAD=") + TESSEL_REFUSE_LIBRARY,
                                                std::string("TESSEL_REFUSED_LIBRARY=") + photo.library};
        const std::string reason = std::string("cannot load the ") + photo.format + " decoder: /nonexistent/" + photo.library;

        const test::ChildResult info = test::runChild({TESSEL_BINARY, "info", at(photo.name)}, {refusing});
        EXPECT_EQ(info.exitCode, 1);
        EXPECT_NE(info.err.find(reason), std::string::npos) << info.err;

        const std::string output = at(std::string(photo.name) + ".refused.jpg");
        const test::ChildResult apply = test::runChild({TESSEL_BINARY, "apply", at(photo.name), "-o", output}, {refusing});
        EXPECT_EQ(apply.exitCode, 1);
        EXPECT_NE(apply.err.find(reason), std::string::npos) << apply.err;
        EXPECT_FALSE(std::filesystem::exists(output));

        if (std::string(photo.format) == "raw") {
            // Nor is a raw photo developed without the profile of its colours.
            const std::vector<std::string> noColours{std::string("LD_PRELOAD=") + TESSEL_REFUSE_LIBRARY,
                                                     "TESSEL_REFUSED_LIBRARY=liblcms2.so"};
            const test::ChildResult withoutProfile =
                test::runChild({TESSEL_BINARY, "apply", at(photo.name), "-o", output}, {noColours});
            EXPECT_EQ(withoutProfile.exitCode, 1);
            EXPECT_NE(withoutProfile.err.find("cannot load the raw decoder: /nonexistent/liblcms2.so"), std::string::npos)
                << withoutProfile.err;
            EXPECT_FALSE(std::filesystem::exists(output));
        }

        // The other formats are untouched by it.
        const test::ChildResult jpeg = test::runChild({TESSEL_BINARY, "info", at("photo.jpg")}, {refusing});
        EXPECT_EQ(jpeg.exitCode, 0) << jpeg.err;
    }
}

}  // namespace
