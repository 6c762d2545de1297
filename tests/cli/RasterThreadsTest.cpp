#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "app/cli/RasterThreads.h"
#include "tests/cli/CliTestSupport.h"

namespace {

// Puts the variable back as the test found it.
class SavedVariable {
public:
    explicit SavedVariable(const char* name) : mName(name) {
        if (const char* value = std::getenv(name)) mValue = value;
    }
    ~SavedVariable() {
        if (mValue)
            ::setenv(mName, mValue->c_str(), 1);
        else
            ::unsetenv(mName);
    }
    SavedVariable(const SavedVariable&) = delete;
    SavedVariable& operator=(const SavedVariable&) = delete;

private:
    const char* mName;
    std::optional<std::string> mValue;
};

class RasterThreadsTest : public ::testing::Test {
protected:
    void SetUp() override {
        cv::Mat tiny(64, 64, CV_8UC3, cv::Scalar(40, 120, 200));
        cv::Mat large(1000, 1200, CV_8UC3, cv::Scalar(40, 120, 200));
        ASSERT_TRUE(cv::imwrite(at("tiny.jpg"), tiny));
        ASSERT_TRUE(cv::imwrite(at("other.jpg"), tiny));
        ASSERT_TRUE(cv::imwrite(at("large.jpg"), large));
        test::writeBytes(at("notes.jpg"), "no image here");
    }

    std::string at(const std::string& name) const { return (mDir.path() / name).string(); }
    std::vector<cli::BatchFile> files(const std::vector<std::string>& names) const {
        std::vector<cli::BatchFile> result;
        for (const std::string& name : names) result.push_back({at(name), at("out-" + name)});
        return result;
    }

    test::TempDir mDir;
};

// One small photo rasterises in the drawing thread; a large photo, a batch (whose workers get
// their share of the processors) and a file that is no image keep the driver's own choice.
TEST_F(RasterThreadsTest, OnlyOneSmallPhotoIsSmallWork) {
    struct Case {
        const char* name;
        std::vector<std::string> inputs;
        bool small;
    };
    const Case cases[] = {
        {"one 64 x 64 photo", {"tiny.jpg"}, true},
        {"one 1.2 MP photo", {"large.jpg"}, false},
        {"two small photos", {"tiny.jpg", "other.jpg"}, false},
        {"no image", {"notes.jpg"}, false},
        {"missing", {"missing.jpg"}, false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(cli::isSmallWork(files(each.inputs), 8192), each.small);
    }
}

TEST_F(RasterThreadsTest, SmallWorkSetsNoThreadsUnlessTheUserChoseTheirNumber) {
    SavedVariable saved(cli::kRasterThreadsVariable);

    ::unsetenv(cli::kRasterThreadsVariable);
    cli::rasteriseSmallWorkInDrawingThread(files({"large.jpg"}), 8192);
    EXPECT_EQ(std::getenv(cli::kRasterThreadsVariable), nullptr);

    cli::rasteriseSmallWorkInDrawingThread(files({"tiny.jpg"}), 8192);
    ASSERT_NE(std::getenv(cli::kRasterThreadsVariable), nullptr);
    EXPECT_STREQ(std::getenv(cli::kRasterThreadsVariable), "0");

    ::setenv(cli::kRasterThreadsVariable, "3", 1);
    cli::rasteriseSmallWorkInDrawingThread(files({"tiny.jpg"}), 8192);
    EXPECT_STREQ(std::getenv(cli::kRasterThreadsVariable), "3");
}

}  // namespace
