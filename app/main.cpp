#include <cstring>

#include "app/cli/BatchWorker.h"
#include "app/cli/CommandLine.h"
#include "app/cli/ProcessEnd.h"
#ifdef TESSEL_WITH_UI
#include "app/library/ThumbnailHelper.h"
#include "app/shell/Application.h"
#endif

int main(int argc, char** argv) {
#ifdef TESSEL_WITH_UI
    if (argc >= 2 && std::strcmp(argv[1], kThumbnailHelperFlag) == 0) return runThumbnailHelper();
    // The photo grid: no argument, or --library DIR.
    if (argc < 2 || std::strncmp(argv[1], "--library", 9) == 0) return runApplication(argc, argv);
    return runCommandLine(argc, argv, [argv](const cli::ViewRequest& request) {
        return runEditor(argv, request.path, request.filters);
    });
#else
    cli::leaveTeardownToProcessEnd();
    if (argc >= 2 && std::strcmp(argv[1], cli::kBatchWorkerFlag) == 0) cli::endProcess(cli::runBatchWorker(argc, argv));
    cli::enableBatchProcesses();
    cli::endProcess(runCommandLine(argc, argv));
#endif
}
