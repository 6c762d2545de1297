#pragma once

// How many processors this process may keep busy: the CPUs of its affinity mask, fewer when a
// cgroup v2 quota ("cpu.max") allows less time than that. hardware_concurrency() counts every
// processor of the machine, so under `taskset` or in a container with a CPU limit it starts
// more workers than can run, and they only take turns.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cli {

struct CpuQuota {
    uint64_t quota = 0;   // microseconds of CPU time per period
    uint64_t period = 0;  // microseconds
};

// One cpu.max line, "QUOTA PERIOD" or "max PERIOD"; nothing for "max" (no limit) and for text
// that is not such a line.
std::optional<CpuQuota> parseCpuMax(const std::string& text);

// The processors usable with affinityCpus in the affinity mask under the quotas of the cgroup
// and its ancestors: the smallest quota rounded up to whole processors (1.5 processors of time
// keep two busy for three quarters), never more than the mask, at least 1.
int usableCores(int affinityCpus, const std::vector<CpuQuota>& quotas);

// usableCores for this process, from sched_getaffinity and the cpu.max files of its cgroup
// (/proc/self/cgroup) up to the root of the cgroup file system.
int processUsableCores();

}  // namespace cli
