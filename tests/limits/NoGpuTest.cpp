// A machine where no GL context can be made: Mesa without its driver, or no EGL vendor at all.
// The engine says so in one line, renders and saves nothing, leaves no file, and the command
// line fails with its file-failed status instead of crashing; a re-encode, which needs no GPU,
// still works. Each run is a child process whose
// environment takes the GPU away.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include <opencv2/imgcodecs.hpp>

#include "tests/limits/LimitsSupport.h"

namespace {

struct Environment {
    const char* name;
    std::vector<std::string> variables;
};

const Environment kEnvironments[] = {
    {"mesa without its driver", {"LIBGL_DRIVERS_PATH=/nonexistent", "EGL_PLATFORM=surfaceless"}},
    {"no EGL vendor", {"__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent/egl_vendor.json"}},
};

bool hasContextLine(const std::string& err) {
    for (const std::string& line : limits::errorLines(err))
        if (line.rfind("E Unable to create the GL context", 0) == 0) return true;
    return false;
}

class NoGpuTest : public ::testing::TestWithParam<Environment> {
protected:
    void SetUp() override {
        input = dir / "input.png";
        cv::imwrite(input, limits::testPhoto(64, 48));
        out = dir / "out";
        std::filesystem::create_directory(out);
    }

    limits::ScratchDir dir;
    std::string input;
    std::string out;
};

TEST_P(NoGpuTest, EngineSavesNothingAndSaysWhy) {
    const Environment& env = GetParam();
    limits::ChildResult child = limits::runChild({"edit", input, out, "result.jpg"}, env.variables);
    ASSERT_EQ(child.exitCode, 0) << child.err;
    EXPECT_EQ(child.value("renderer"), "0");
    EXPECT_TRUE(hasContextLine(child.err)) << child.err;
    EXPECT_EQ(child.value("saved"), "0");
    EXPECT_TRUE(child.values("entry").empty());
}

#ifdef TESSEL_CLI
TEST_P(NoGpuTest, CommandLineReportsTheFailure) {
    const Environment& env = GetParam();
    limits::ChildResult cli = limits::runProgram({TESSEL_CLI, "apply", input, "-o", out + "/result.jpg",
                                                  "--filter", "adjust:contrast=0.7"},
                                                 env.variables);
    EXPECT_EQ(cli.exitCode, 1) << cli.err;
    // The user reads the reason without the engine's level letter.
    EXPECT_NE(cli.err.find("tessel: Unable to create the GL context"), std::string::npos) << cli.err;
    EXPECT_TRUE(limits::errorLines(cli.err).empty()) << cli.err;
    EXPECT_TRUE(limits::folderEntries(out).empty());
}

// Without filters the decoded pixels are written as they are, which takes no GPU.
TEST_P(NoGpuTest, CommandLineReencodesWithoutOne) {
    const Environment& env = GetParam();
    const std::string copy = out + "/copy.png";
    limits::ChildResult cli = limits::runProgram({TESSEL_CLI, "apply", input, "-o", copy}, env.variables);
    ASSERT_EQ(cli.exitCode, 0) << cli.err;
    cv::Mat written = cv::imread(copy, cv::IMREAD_UNCHANGED);
    cv::Mat original = cv::imread(input, cv::IMREAD_UNCHANGED);
    ASSERT_EQ(written.size(), original.size());
    ASSERT_EQ(written.channels(), original.channels());
    EXPECT_EQ(cv::norm(written, original, cv::NORM_INF), 0);
}
#endif

INSTANTIATE_TEST_SUITE_P(NoGpu, NoGpuTest, ::testing::ValuesIn(kEnvironments),
                         [](const auto& info) { return limits::caseName(info.param.name); });

}  // namespace
