#include "app/cli/RasterThreads.h"

#include <cstdlib>

#include "engine/io/ZrLoadMemory.h"

namespace cli {

bool isSmallWork(const std::vector<BatchFile>& files, int maxSide) {
    if (files.size() != 1) return false;
    const uint64_t bytes = zrLoadMemoryBytes(files.front().input, maxSide);
    // 0: not readable as an image here; the load says why, whatever the threads.
    return bytes > 0 && bytes <= kSmallWorkBytes;
}

void rasteriseSmallWorkInDrawingThread(const std::vector<BatchFile>& files, int maxSide) {
    if (std::getenv(kRasterThreadsVariable) || !isSmallWork(files, maxSide)) return;
    ::setenv(kRasterThreadsVariable, "0", 0);
}

}  // namespace cli
