// How many workers a batch over processes starts for a number of files.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/cli/BatchProcesses.h"
#include "tests/cli/CliTestSupport.h"

namespace {

TEST(BatchPlan, WorkersGoOverTheFilesInEvenRounds) {
    struct Case {
        size_t files;
        size_t workers;
        size_t even;
    };
    const Case cases[] = {
        {20, 15, 10},   // two rounds either way, the second full
        {20, 7, 7},     // three rounds, the last one short by one
        {100, 15, 15},  // seven rounds, one of them short
        {16, 15, 8},
        {15, 15, 15},
        {3, 15, 3},
        {1, 4, 1},
        {5, 1, 1},
        {0, 4, 1},
        {4, 0, 1},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(std::to_string(each.files) + " files, " + std::to_string(each.workers) + " workers");
        const size_t even = cli::workersForEvenRounds(each.files, each.workers);
        EXPECT_EQ(even, each.even);
        if (each.files > 0 && each.workers > 0)
            EXPECT_EQ((each.files + even - 1) / even, (each.files + each.workers - 1) / each.workers);
    }
}

// The largest file goes first, so that no worker is left with it after the others are done;
// files of one size keep their input order, and a folder or a missing file goes last.
TEST(BatchPlan, FilesAreHandedOutLargestFirst) {
    test::TempDir dir;
    const std::vector<std::pair<std::string, size_t>> sizes = {
        {"small.jpg", 10}, {"large.jpg", 5000}, {"medium-a.jpg", 300}, {"medium-b.jpg", 300}, {"huge.jpg", 90000}};
    std::vector<cli::BatchFile> files;
    for (const auto& [name, bytes] : sizes) {
        test::writeBytes(dir.path() / name, std::string(bytes, 'x'));
        files.push_back({(dir.path() / name).string(), (dir.path() / ("out-" + name)).string()});
    }
    files.push_back({(dir.path() / "missing.jpg").string(), (dir.path() / "out-missing.jpg").string()});
    files.push_back({dir.path().string(), (dir.path() / "out-folder.jpg").string()});
    files.push_back({(dir.path() / "empty.jpg").string(), (dir.path() / "out-empty.jpg").string()});
    test::writeBytes(dir.path() / "empty.jpg", "");
    EXPECT_EQ(cli::largestFirst(files), (std::vector<size_t>{4, 1, 2, 3, 0, 5, 6, 7}));
    EXPECT_EQ(cli::largestFirst({}), std::vector<size_t>{});
}

}  // namespace
