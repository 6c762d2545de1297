#pragma once

// How many rasteriser threads the software GPU (Mesa's llvmpipe) starts in this process, which
// it reads from the environment once, as its first context is made.

#include <cstdint>
#include <string>
#include <vector>

#include "app/cli/BatchApply.h"

namespace cli {

// llvmpipe's rasteriser threads; 0 rasterises in the thread that draws.
inline constexpr const char* kRasterThreadsVariable = "LP_NUM_THREADS";

// What one file's load may hold for it to count as small work (zrLoadMemoryBytes): a photo of
// about a quarter megapixel. Such a frame is a few of the rasteriser's 64 x 64 tiles, which the
// drawing thread covers at once; fifteen threads would only be started, woken and waited for.
inline constexpr uint64_t kSmallWorkBytes = uint64_t(4) << 20;

// Whether the run is one file small enough to rasterise in the drawing thread.
bool isSmallWork(const std::vector<BatchFile>& files, int maxSide);

// For small work, and unless the user chose the number: no rasteriser threads. Call before any
// GPU context exists and before other threads read the environment.
void rasteriseSmallWorkInDrawingThread(const std::vector<BatchFile>& files, int maxSide);

}  // namespace cli
