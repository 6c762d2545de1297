/*
 * Keeps one process-wide flag that picks between std::exit and a direct _exit; it has to be set
 * before endProcess reads it, and sanitizer builds leave it unset.
 */
#include "app/cli/ProcessEnd.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace cli {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kFullTeardown = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kFullTeardown = true;
#else
constexpr bool kFullTeardown = false;
#endif
#else
constexpr bool kFullTeardown = false;
#endif

std::atomic<bool> gTeardownLeft{false};

}  // namespace

void leaveTeardownToProcessEnd() {
    if (!kFullTeardown) gTeardownLeft = true;
}

bool teardownLeftToProcessEnd() { return gTeardownLeft; }

void endProcess(int status) {
    if (!gTeardownLeft) std::exit(status);
    std::cout.flush();
    std::cerr.flush();
    // _exit does not flush C streams, so text still buffered there would be lost.
    std::fflush(nullptr);
    _exit(status);
}

}  // namespace cli
