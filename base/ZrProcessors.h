#pragma once

namespace zr {

// The processors this process may run on: those of its affinity mask (taskset, a container's
// cpuset), or all the machine has where the mask cannot be read; at least 1. A cgroup's CPU
// quota is the command line's business (app/cli/UsableCores.h).
int affinityProcessors();

}  // namespace zr
