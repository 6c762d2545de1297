#pragma once

// Linked GPU programs kept on disk in the driver's own binary form (glProgramBinary), so that a
// short command does not parse and link its programs' GLSL again on every run: on llvmpipe a
// program comes back in about a tenth of the time its compile and link take, the shader
// variants themselves staying in Mesa's own shader cache.
//
//   $XDG_CACHE_HOME/tessel/programs/<hash of the key>.bin    (else ~/.cache/tessel/programs)
//
// A file holds its whole key (the driver's vendor, renderer and version strings, then both
// sources), so a file of another driver, a stale one or a hash collision is never taken for the
// program asked for; the driver checks its binary once more as it loads it. Every failure (no
// folder, a file that cannot be read, a torn or hostile file, a binary the driver refuses) is a
// miss, and the program is compiled from its sources as without the cache. Files are read
// without blocking on a FIFO or device and with a bound, and are written under a temporary name
// and renamed, so processes that keep the same program at once leave one whole file.
//
// Use it on the thread where the context is current.

#include <filesystem>
#include <string>

namespace gpu {

class ProgramBinaryCache {
public:
    // The largest file read back: programs' binaries are tens of kilobytes.
    static constexpr size_t kMaxFileBytes = size_t(16) << 20;
    // The folder keeps at most this many files (some 12 MB); programs beyond them, such as
    // rarely used fused ones, are compiled each time instead of filling the disk.
    static constexpr size_t kMaxFiles = 1024;

    // The cache of the current context's driver in the user's cache folder; one that always
    // misses where there is no such folder or the driver keeps no program binaries.
    static ProgramBinaryCache forCurrentContext();
    // The cache of the current context's driver in folder (made when first written to).
    static ProgramBinaryCache inFolder(const std::filesystem::path& folder);

    // Whether the driver keeps program binaries and there is a folder for them.
    bool enabled() const { return !mFolder.empty(); }

    // A new program linked from the kept binary of these sources, or 0.
    unsigned int load(const std::string& vertexSource, const std::string& fragmentSource) const;
    // Call before linking a program that is to be kept.
    void prepareForKeeping(unsigned int program) const;
    // Keeps the binary of a program linked from these sources.
    void keep(unsigned int program, const std::string& vertexSource, const std::string& fragmentSource) const;

    // The file that holds, or would hold, the program of these sources.
    std::filesystem::path fileFor(const std::string& vertexSource, const std::string& fragmentSource) const;

private:
    ProgramBinaryCache(std::filesystem::path folder, std::string driver)
        : mFolder(std::move(folder)), mDriver(std::move(driver)) {}

    std::string key(const std::string& vertexSource, const std::string& fragmentSource) const;

    std::filesystem::path mFolder;  // empty: disabled
    std::string mDriver;
};

}  // namespace gpu
