// The limit tests' child process: the engine under conditions that must not reach the test
// process itself (a resource limit, a private mount namespace, an environment without a GPU, an
// allocation that could exhaust memory). It reports on standard output, one "key value" line
// each; the engine's log lines go to standard error as usual.
//
//   tessel_limits_child load PATH
//       loaded 0|1, growth_mb N (peak resident memory added by the load), address_mb N (peak
//       address space added: what it asked for, touched or not)
//   tessel_limits_child save SETUP DIR INPUT NAME [oneshot]
//       SETUP: plain | readonly (DIR bind-mounted read-only) | tmpfs:SIZE (a tiny file system
//       on DIR) | fsize:BYTES (RLIMIT_FSIZE). Writes DIR/NAME with "previous result" first, then
//       loads INPUT, renders an edit and saves it over DIR/NAME; with oneshot, as a one-shot
//       apply does: the save renders the edit's last pass band by band into the file.
//       renderer 0|1, saved 0|1, previous intact|changed|missing, entry NAME (one per file)
//   tessel_limits_child edit INPUT DIR NAME
//       the same edit and save without any setup (for environments without a GPU)
//
// Exit status 0 when it could report, 3 when the setup is unavailable here (no mount rights).

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/api/Engine.h"
#include "gpu/RenderQueue.h"
#include "gpu/RendererHolder.h"

namespace {

constexpr const char* kPrevious = "previous result";

long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// VmPeak of /proc/self/status, in kilobytes.
long peakAddressKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmPeak:" && status >> value) return value;
        status.ignore(4096, '\n');
    }
    return 0;
}

int unavailable(const char* what) {
    std::printf("unavailable %s: %s\n", what, std::strerror(errno));
    return 3;
}

int load(const std::string& path) {
    long before = peakKilobytes();
    long addressBefore = peakAddressKilobytes();
    Engine engine;
    std::string reason;
    bool loaded = engine.loadImage(path, kZrLoadMaxSide, &reason);
    std::printf("loaded %d\ngrowth_mb %ld\naddress_mb %ld\nreason %s\n", loaded, (peakKilobytes() - before) / 1024,
                (peakAddressKilobytes() - addressBefore) / 1024, reason.c_str());
    return 0;
}

std::string previousState(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "missing";
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return content == kPrevious ? "intact" : "changed";
}

// Load, a filter, a frame and the save, on the render queue as the application runs them; or
// a one-shot apply's frame and streamed save.
int edit(const std::string& input, const std::string& dir, const std::string& name, bool oneShot = false) {
    gpu::Renderer* renderer = gpu::installHeadlessRenderer();
    std::printf("renderer %d\n", renderer != nullptr);
    std::string reason;
    bool saved = zr::renderQueue().sync([&] {
        Engine engine{renderer};
        if (!engine.loadImage(input, kZrLoadMaxSide, &reason)) return false;
        if (oneShot) engine.push("usm", {{"stdev", 2.0}, {"val", 0.6}});
        engine.push("adjust", {{"contrast", 0.7}});
        if (oneShot)
            engine.renderOnce();
        else
            engine.render();
        ZrSaveResult result = engine.saveImage({dir + "/" + name, {}, oneShot ? ZrSaveOutput::Streamed : ZrSaveOutput::Kept});
        reason = result.reason;
        return result.saved;
    });
    std::printf("saved %d\nreason %s\n", saved, reason.c_str());
    RendererHolder::releaseRenderer();
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        std::printf("entry %s\n", entry.path().filename().c_str());
    return 0;
}

int save(const std::string& setup, const std::string& dir, const std::string& input, const std::string& name,
         bool oneShot) {
    const bool mounts = setup == "readonly" || setup.rfind("tmpfs:", 0) == 0;
    // A private mount namespace, so nothing mounted here outlives this process. Done before any
    // thread exists, as unshare requires.
    if (mounts) {
        if (unshare(CLONE_NEWNS) != 0) return unavailable("unshare");
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return unavailable("private mounts");
    }
    if (setup.rfind("tmpfs:", 0) == 0) {
        std::string options = "size=" + setup.substr(6);
        if (mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) != 0) return unavailable("tmpfs");
    }
    const std::string target = dir + "/" + name;
    std::ofstream(target, std::ios::binary) << kPrevious;
    if (setup == "readonly") {
        if (mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            return unavailable("read-only bind mount");
    }
    if (setup.rfind("fsize:", 0) == 0) {
        rlim_t limit = std::strtoull(setup.c_str() + 6, nullptr, 10);
        rlimit fsize{limit, limit};
        // Past the limit a write then fails with EFBIG instead of killing the process.
        signal(SIGXFSZ, SIG_IGN);
        if (setrlimit(RLIMIT_FSIZE, &fsize) != 0) return unavailable("RLIMIT_FSIZE");
    }
    int status = edit(input, dir, name, oneShot);
    std::printf("previous %s\n", previousState(target).c_str());
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "load" && argc == 3) return load(argv[2]);
    if (mode == "save" && (argc == 6 || (argc == 7 && std::string(argv[6]) == "oneshot")))
        return save(argv[2], argv[3], argv[4], argv[5], argc == 7);
    if (mode == "edit" && argc == 5) return edit(argv[2], argv[3], argv[4]);
    std::fprintf(stderr, "usage: see tests/limits/LimitsChild.cpp\n");
    return 2;
}
