/*
 * A test builds paths under a TempDir, fills them with writeBytes, passes them to runCli and
 * checks the returned CliRun and the files left behind. The folder goes when its TempDir object
 * does, so results must be read back before then.
 */
#pragma once

// Helpers of the command line tests: a temporary folder, whole-file reads and writes, and one
// in-process run of the command line with its output captured.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/CommandLine.h"

namespace test {

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tessel-cli-XXXXXX").string();
        // mkdtemp fills in the six X characters in place, so the final name is known only after
        // this call.
        if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
        mPath = pattern;
    }
    ~TempDir() {
        // The error_code overload does not throw on a file system error, which in a destructor
        // would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(mPath, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return mPath; }

private:
    std::filesystem::path mPath;
};

inline void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary);
    file << bytes;
}

inline std::string readBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

inline CliRun runCli(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    CliRun run;
    run.status = cli::runCommandLine(args, {out, err, false});
    run.out = out.str();
    run.err = err.str();
    return run;
}

}  // namespace test
