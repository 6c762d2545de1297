#include "app/cli/CommandLine.h"
#ifdef TESSEL_WITH_UI
#include "app/shell/Application.h"
#endif

int main(int argc, char** argv) {
#ifdef TESSEL_WITH_UI
    if (argc < 2) return runApplication(argc, argv);
    return runCommandLine(argc, argv, [argv](const cli::ViewRequest& request) {
        return runViewer(argv, request.path, request.filters);
    });
#else
    return runCommandLine(argc, argv);
#endif
}
