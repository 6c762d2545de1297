#include <cstring>

#include "app/cli/CommandLine.h"
#ifdef TESSEL_WITH_UI
#include "app/shell/Application.h"
#endif

int main(int argc, char** argv) {
#ifdef TESSEL_WITH_UI
    if (argc < 2 || std::strcmp(argv[1], "view") == 0) return runApplication(argc, argv);
#endif
    return runCommandLine(argc, argv);
}
