#include "app/cli/UsableCores.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/ZrProcessors.h"

namespace cli {
namespace {

constexpr const char* kCgroupRoot = "/sys/fs/cgroup";
// cpu.max is one short line; /proc/self/cgroup a handful of them.
constexpr std::streamsize kMaxControlFileBytes = 4096;

bool parseNumber(std::string_view text, uint64_t& value) {
    if (text.empty()) return false;
    auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
    return status == std::errc() && end == text.data() + text.size();
}

std::string readSmallFile(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::string text(kMaxControlFileBytes, '\0');
    file.read(text.data(), kMaxControlFileBytes);
    text.resize(static_cast<size_t>(std::max<std::streamsize>(file.gcount(), 0)));
    return text;
}

// The unified hierarchy's path of this process ("0::/user.slice/..."), empty when unknown.
std::string ownCgroupPath() {
    std::istringstream lines(readSmallFile("/proc/self/cgroup"));
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind("0::", 0) == 0) return line.substr(3);
    return {};
}

std::vector<CpuQuota> cgroupQuotas() {
    std::vector<CpuQuota> quotas;
    const std::string own = ownCgroupPath();
    if (own.empty() || own.find("..") != std::string::npos) return quotas;
    std::filesystem::path group = std::filesystem::path(kCgroupRoot) / std::filesystem::path(own).relative_path();
    for (;;) {
        if (auto quota = parseCpuMax(readSmallFile(group / "cpu.max"))) quotas.push_back(*quota);
        if (group == kCgroupRoot || !group.has_parent_path() || group.parent_path() == group) break;
        group = group.parent_path();
    }
    return quotas;
}

}  // namespace

std::optional<CpuQuota> parseCpuMax(const std::string& text) {
    std::string_view line(text);
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.remove_suffix(1);
    const size_t space = line.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    CpuQuota quota;
    if (!parseNumber(line.substr(space + 1), quota.period) || quota.period == 0) return std::nullopt;
    if (!parseNumber(line.substr(0, space), quota.quota) || quota.quota == 0) return std::nullopt;
    return quota;
}

int usableCores(int affinityCpus, const std::vector<CpuQuota>& quotas) {
    int cores = std::max(affinityCpus, 1);
    for (const CpuQuota& quota : quotas) {
        if (quota.period == 0) continue;
        const uint64_t whole = (quota.quota + quota.period - 1) / quota.period;
        cores = static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(cores), std::max<uint64_t>(whole, 1)));
    }
    return cores;
}

int processUsableCores() { return usableCores(zr::affinityProcessors(), cgroupQuotas()); }

}  // namespace cli
