// `tessel view` and `tessel FILE` on the command line: what reaches the viewer, and the usage
// errors that keep it closed. The viewer is a recorder here; the window is ViewCommandTest's.
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/cli/CommandLine.h"
#include "tests/cli/CliTestSupport.h"

namespace {

// The request stays empty unless the viewer is really called, which is how the tests tell an
// opened viewer from a closed one.
struct ViewRun {
    int status = -1;
    std::string err;
    std::optional<cli::ViewRequest> request;  // what the viewer was asked to open
};

ViewRun runWithViewer(const std::vector<std::string>& args, bool haveViewer = true) {
    std::ostringstream out;
    std::ostringstream err;
    ViewRun run;
    // A default-made Viewer holds no function; with haveViewer false it is passed on like that, as
    // in a build without the user interface.
    cli::Viewer viewer;
    if (haveViewer) {
        // The recorder writes into run, which is still alive because the viewer is called within
        // runCommandLine().
        viewer = [&run](const cli::ViewRequest& request) {
            run.request = request;
            return 0;
        };
    }
    run.status = cli::runCommandLine(args, {out, err, false}, viewer);
    run.err = err.str();
    return run;
}

// Keeps the order of the steps but drops their arguments, so equal lists prove which filters come
// in which order and not their values.
std::vector<std::string> filterNames(const cli::ViewRequest& request) {
    std::vector<std::string> names;
    for (const ZrRecipeStep& step : request.filters) names.push_back(step.filter);
    return names;
}

TEST(ViewCommandLine, OpensTheViewerWithTheRecipeFirstThenTheFilters) {
    test::TempDir dir;
    std::string recipe = (dir.path() / "look.json").string();
    test::writeBytes(recipe, R"({"version": 1, "filters": [{"filter": "adjust", "args": {"contrast": 0.7}}]})");
    std::string photo = (dir.path() / "photo").string();
    // The file is empty because the recorder never reads it. It has to exist, as its name has
    // neither a dot nor anything else that marks it as a photo.
    test::writeBytes(photo, "");

    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string path;
        std::vector<std::string> filters;
    } cases[] = {
        {"view with both", {"view", "a.jpg", "--filter", "inv", "--recipe", recipe}, "a.jpg", {"adjust", "inv"}},
        {"a file name alone", {"a.jpg"}, "a.jpg", {}},
        {"a file and flags", {"sub/a", "--filter", "inv", "--filter", "quickRot:rot=90"}, "sub/a", {"inv", "quickRot"}},
        {"an existing file without a dot", {photo}, photo, {}},
        {"a missing photo is the viewer's to report", {"none.heic"}, "none.heic", {}},
    };
    // The first row gives --filter before --recipe and still expects adjust before inv, so the
    // order cannot come from the order of the options.
    for (const Case& c : cases) {
        ViewRun run = runWithViewer(c.args);
        EXPECT_EQ(run.status, 0) << c.what << "\n" << run.err;
        ASSERT_TRUE(run.request) << c.what;
        EXPECT_EQ(run.request->path, c.path) << c.what;
        EXPECT_EQ(filterNames(*run.request), c.filters) << c.what;
    }
    // Both steps are the same filter here, so only the values tell them apart: 0.7 from the recipe
    // must stay first and 0.2 from the option second.
    ViewRun run = runWithViewer({"view", "a.jpg", "--recipe", recipe, "--filter", "adjust:contrast=0.2"});
    ASSERT_TRUE(run.request);
    ASSERT_EQ(run.request->filters.size(), 2u);
    EXPECT_DOUBLE_EQ(std::get<double>(run.request->filters[0].args.at("contrast")), 0.7);
    EXPECT_DOUBLE_EQ(std::get<double>(run.request->filters[1].args.at("contrast")), 0.2);
}

TEST(ViewCommandLine, UsageErrorsKeepTheViewerClosed) {
    test::TempDir dir;
    std::string badRecipe = (dir.path() / "bad.json").string();
    // Well-formed JSON with a filter that does not exist, so the error comes from the recipe's
    // content and must name the recipe file.
    test::writeBytes(badRecipe, R"({"version": 1, "filters": [{"filter": "nosuch"}]})");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        bool haveViewer;
        std::string line;
    } cases[] = {
        {"no file", {"view"}, true, "file is required"},
        {"unknown filter", {"a.jpg", "--filter", "nosuch"}, true, "unknown filter \"nosuch\""},
        {"bad recipe", {"view", "a.jpg", "--recipe", badRecipe}, true, "bad.json: "},
        {"missing recipe", {"view", "a.jpg", "--recipe", (dir.path() / "none.json").string()}, true,
         "cannot open the file"},
        {"a mistyped subcommand is no photo", {"aply", "a.jpg"}, true, "unknown subcommand \"aply\""},
        {"a build without the user interface", {"view", "a.jpg"}, false, "no user interface"},
    };
    // Each row needs all three: the usage status, no call of the viewer and a message that
    // contains the expected text.
    for (const Case& c : cases) {
        ViewRun run = runWithViewer(c.args, c.haveViewer);
        EXPECT_EQ(run.status, cli::kExitUsage) << c.what;
        EXPECT_FALSE(run.request) << c.what;
        EXPECT_NE(run.err.find(c.line), std::string::npos) << c.what << "\n" << run.err;
    }
}

// scripts/run.sh with its setup and build replaced by stubs that record what they were given.
TEST(RunScript, RunsTesselWhereTheUserStands) {
    namespace fs = std::filesystem;
    test::TempDir dir;
    // The space in the folder's name makes the test fail if the script leaves a path unquoted.
    fs::path root = dir.path() / "source tree";
    fs::path user = dir.path() / "photos";
    fs::path stubs = dir.path() / "stubs";
    for (const fs::path& folder : {root / "scripts", root / "build/app", user, stubs}) fs::create_directories(folder);
    fs::copy_file(fs::path(TESSEL_SOURCE_DIR) / "scripts/run.sh", root / "scripts/run.sh");
    test::writeBytes(root / "scripts/setup.sh", "exit 0\n");
    auto writeScript = [](const fs::path& path, const std::string& body) {
        test::writeBytes(path, "#!/usr/bin/env bash\n" + body);
        fs::permissions(path, fs::perms::owner_all);
    };
    writeScript(root / "build/app/tessel", "echo \"ran in $PWD with $*\"\n");
    // The stub appends, so the configure call and the build call both end up in the log.
    writeScript(stubs / "cmake", "echo \"cmake $*\" >> \"" + (dir.path() / "cmake.log").string() + "\"\n");
    test::writeBytes(user / "photo.jpg", "");

    // The stubs folder stands first in PATH, so the script finds the stub before any real cmake.
    // The single quotes keep the space in the source folder's path, and 2>&1 brings error messages
    // into the output compared below.
    std::string command = "cd '" + user.string() + "' && PATH='" + stubs.string() + "':$PATH bash '" +
                          (root / "scripts/run.sh").string() + "' view photo.jpg 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    // pclose() returns the wait status, which is 0 only for a normal exit with status 0.
    EXPECT_EQ(pclose(pipe), 0) << output;
    // The whole output must match, so the script may print nothing of its own, and the program
    // must start in the user's folder rather than in the source tree.
    EXPECT_EQ(output, "ran in " + user.string() + " with view photo.jpg\n");
    // The stub's $* joins its arguments with spaces, so the root folder appears in the log without
    // quotes.
    std::string log = test::readBytes(dir.path() / "cmake.log");
    EXPECT_NE(log.find("-S " + root.string() + " -B " + root.string() + "/build"), std::string::npos) << log;
    EXPECT_NE(log.find("--build " + root.string() + "/build"), std::string::npos) << log;
}

}  // namespace
