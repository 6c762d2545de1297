// `tessel` itself: the command line without the user interface's libraries, so that headless
// commands start in a few milliseconds. Whatever opens a window (no argument, --library, view,
// a photo, the thumbnail helper of the library) is handed over to `tessel-window` beside this
// program, with the same arguments, which parses them again as the one full program does.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/cli/BatchWorker.h"
#include "app/cli/CommandLine.h"
#include "app/cli/ProcessEnd.h"
#include "app/library/ThumbnailHelper.h"

namespace {

constexpr int kExitFailed = 1;

int handOver(char** argv) {
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    std::filesystem::path window = self.parent_path() / "tessel-window";
    if (error || !std::filesystem::exists(window)) {
        std::fprintf(stderr, "tessel: the window program %s is missing\n", window.c_str());
        return kExitFailed;
    }
    execv(window.c_str(), argv);
    std::fprintf(stderr, "tessel: cannot start %s: %s\n", window.c_str(), std::strerror(errno));
    return kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strncmp(argv[1], "--library", 9) == 0 || std::strcmp(argv[1], kThumbnailHelperFlag) == 0)
        return handOver(argv);
    cli::leaveTeardownToProcessEnd();
    if (std::strcmp(argv[1], cli::kBatchWorkerFlag) == 0) cli::endProcess(cli::runBatchWorker(argc, argv));
    cli::enableBatchProcesses();
    cli::endProcess(runCommandLine(argc, argv, [argv](const cli::ViewRequest&) { return handOver(argv); }));
}
