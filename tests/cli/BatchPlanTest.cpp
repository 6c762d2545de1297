// How many workers a batch over processes starts for a number of files.

#include <gtest/gtest.h>

#include "app/cli/BatchProcesses.h"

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

}  // namespace
