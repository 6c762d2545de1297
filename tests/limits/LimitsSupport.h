#pragma once

// What the limit tests share: a scratch folder, programs run as children (with their own
// environment, resource limits or mount namespace, so that a fault never reaches the test
// process), and checks that a failure left nothing behind.

#include <string>
#include <vector>

#include "tests/limits/HostileFiles.h"
#include "tests/support/ChildProcess.h"

namespace limits {

// A new empty folder under the temporary directory, removed with everything in it.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return mPath; }
    std::string operator/(const std::string& name) const { return mPath + "/" + name; }

private:
    std::string mPath;
};

// What a child printed, read as "key value" lines.
struct ChildResult : test::ChildResult {
    // Lines of out that start with key and a space, without them.
    std::vector<std::string> values(const std::string& key) const;
    std::string value(const std::string& key) const;
};

// Runs argv[0] with the test's environment plus extra ("NAME=value" replaces NAME), collects
// both output streams, and kills it after timeoutSeconds.
ChildResult runProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {},
                       int timeoutSeconds = 300);

// Runs tessel_limits_child (see LimitsChild.cpp) with these arguments.
ChildResult runChild(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {});

// The names in a folder, sorted; hidden files included (a left-over temporary file is one).
std::vector<std::string> folderEntries(const std::string& path);

// A case description as a test name: letters and digits, the rest as underscores.
std::string caseName(std::string text);

// The engine's error lines ("E ...") in a stream of log text.
std::vector<std::string> errorLines(const std::string& text);

}  // namespace limits
