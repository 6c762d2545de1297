#include "app/base/Trace.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <QString>

#include "base/ZrRegularFile.h"

namespace {

std::string enabledTopics() {
    const char* value = std::getenv("TESSEL_TRACE");
    return value ? "," + std::string(value) + "," : std::string();
}

double clockMs(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The process's start in CLOCK_BOOTTIME milliseconds: field 22 of /proc/self/stat, in clock
// ticks since boot; after the command's name in parentheses, which may itself hold spaces.
double processStartBootMs() {
    zr::RegularFile file;
    std::string stat;
    if (!file.open("/proc/self/stat") || !file.readAll(4096, stat)) return -1;
    size_t field = stat.rfind(')');
    if (field == std::string::npos) return -1;
    // Field 3 follows the name; the start time is 19 fields further.
    for (int skipped = 0; skipped < 20 && field != std::string::npos; ++skipped) field = stat.find(' ', field + 1);
    if (field == std::string::npos) return -1;
    return double(std::strtoull(stat.c_str() + field + 1, nullptr, 10)) * 1e3 / double(sysconf(_SC_CLK_TCK));
}

}  // namespace

bool traceEnabled(std::string_view topic) {
    static const std::string topics = enabledTopics();
    if (topics.empty()) return false;
    return topics.find("," + std::string(topic) + ",") != std::string::npos;
}

double traceClockMs() { return clockMs(CLOCK_MONOTONIC); }

void trace(std::string_view topic, const QString& text, double atMonotonicMs) {
    if (!traceEnabled(topic)) return;
    static const double startBootMs = processStartBootMs();
    double monotonic = traceClockMs();
    double at = atMonotonicMs >= 0 ? atMonotonicMs : monotonic;
    double sinceStart = startBootMs < 0 ? -1 : clockMs(CLOCK_BOOTTIME) - (monotonic - at) - startBootMs;
    std::fprintf(stderr, "tessel-trace %.0f %.3f %.*s %s\n", sinceStart, at, int(topic.size()), topic.data(),
                 text.toUtf8().constData());
    std::fflush(stderr);
}
