/*
 * Gives the limit tests their scratch folder, child runs and output parsing. Both ways of starting
 * a child end in runProgram, which hands the command to the shared child runner and wraps its
 * result. Tests then pick "key value" lines out of the captured text, and compare folder listings
 * to see what a run left behind.
 */
#include "tests/limits/LimitsSupport.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace limits {

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
    // mkdtemp overwrites the six X's in this buffer, so the string afterwards holds the real path.
    std::string pattern = (fs::temp_directory_path() / "tessel-limits-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    mPath = pattern;
}

ScratchDir::~ScratchDir() {
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do.
    std::error_code ignored;
    fs::remove_all(mPath, ignored);
}

std::vector<std::string> ChildResult::values(const std::string& key) const {
    std::vector<std::string> found;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(key + " ", 0) == 0) found.push_back(line.substr(key.size() + 1));
    return found;
}

std::string ChildResult::value(const std::string& key) const {
    std::vector<std::string> found = values(key);
    // The marker tells a key that was never printed from one printed with an empty value.
    return found.empty() ? std::string("(none)") : found.front();
}

ChildResult runProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                       int timeoutSeconds) {
    test::ChildOptions options;
    options.extraEnv = extraEnv;
    options.timeoutSeconds = timeoutSeconds;
    return {test::runChild(argv, options)};
}

ChildResult runChild(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
    std::vector<std::string> argv = {TESSEL_LIMITS_CHILD};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProgram(argv, extraEnv);
}

std::vector<std::string> folderEntries(const std::string& path) {
    std::vector<std::string> names;
    // A folder that cannot be opened gives an empty list, not an exception.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(path, error)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string caseName(std::string text) {
    // isalnum needs a non-negative value, hence unsigned char. "png 1 x 2^31-1" becomes
    // "png_1_x_2_31_1"; names within one suite must still differ afterwards.
    std::replace_if(text.begin(), text.end(), [](unsigned char ch) { return !std::isalnum(ch); }, '_');
    return text;
}

std::vector<std::string> errorLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("E ", 0) == 0) lines.push_back(line);
    return lines;
}

}  // namespace limits
