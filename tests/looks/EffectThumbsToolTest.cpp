// The build-time thumbnail tools end to end: the sample photograph is painted, the engine renders
// it through the requested effects, and every picture the application's resources expect is
// there at the asked size.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace {

int run(const std::string& command) { return std::system(command.c_str()); }

TEST(EffectThumbsTool, WritesOneThumbnailPerEffectAndThePlaceholder) {
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "tessel-effect-thumbs";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string sample = (dir / "sample.png").string();
    ASSERT_EQ(run(std::string("'") + TESSEL_SAMPLE_SCENE_TOOL + "' '" + sample + "' 96"), 0);
    const cv::Mat painted = cv::imread(sample, cv::IMREAD_UNCHANGED);
    ASSERT_EQ(painted.size(), cv::Size(96, 96));
    ASSERT_EQ(painted.channels(), 3);

    ASSERT_EQ(run(std::string("'") + TESSEL_EFFECT_THUMBS_TOOL + "' '" + sample + "' '" + dir.string() + "' 48 303 121 109"), 0);
    // The plain photograph at thumbnail size: every picture must show something else.
    cv::Mat plain, plainBgra;
    cv::resize(painted, plain, cv::Size(48, 48), 0, 0, cv::INTER_AREA);
    cv::cvtColor(plain, plainBgra, cv::COLOR_BGR2BGRA);
    for (const char* name : {"thumb_303", "thumb_121", "thumb_109", "thumb_placeholder"}) {
        SCOPED_TRACE(name);
        cv::Mat thumb = cv::imread((dir / (std::string(name) + ".png")).string(), cv::IMREAD_UNCHANGED);
        ASSERT_FALSE(thumb.empty());
        ASSERT_EQ(thumb.size(), cv::Size(48, 48));
        ASSERT_EQ(thumb.channels(), 4);
        EXPECT_GT(cv::norm(thumb, plainBgra, cv::NORM_INF), 20.0);
    }
    std::filesystem::remove_all(dir);
}

TEST(EffectThumbsTool, RefusesAMissingSample) {
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "tessel-effect-thumbs-missing";
    EXPECT_NE(run(std::string("'") + TESSEL_EFFECT_THUMBS_TOOL + "' '" + (dir / "none.png").string() + "' '" +
                  dir.string() + "' 48 303 2>/dev/null"),
              0);
    EXPECT_FALSE(std::filesystem::exists(dir / "thumb_303.png"));
    std::filesystem::remove_all(dir);
}

}  // namespace
