#include "app/cli/BatchWorker.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>

#include "app/cli/BatchFrames.h"
#include "app/cli/ProcessEnd.h"
#include "app/cli/SaveInterrupts.h"
#include "base/ZrLog.h"
#include "base/ZrMemory.h"
#include "gpu/RenderQueue.h"
#include "gpu/RendererHolder.h"

namespace cli {
namespace {

constexpr int kExitBadStart = 2;

std::string gWorkerProgram;

// Lines and outcomes go out from the worker's threads one whole frame at a time.
class Answers {
public:
    explicit Answers(int fd) : mFd(fd) {}
    void send(const std::string& frame) {
        std::lock_guard lock(mMutex);
        // A batch that is gone ends this process by TERM soon; nothing is left to tell.
        (void)writeFrame(mFd, frame);
    }

private:
    int mFd;
    std::mutex mMutex;
};

}  // namespace

void enableBatchProcesses() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) gWorkerProgram = self.string();
}

const char* batchWorkerProgram() { return gWorkerProgram.c_str(); }

int runBatchWorker(int argc, char** argv) {
    if (argc != 4) return kExitBadStart;
    const int fd = std::atoi(argv[2]);
    const pid_t parent = static_cast<pid_t>(std::atol(argv[3]));
    // The batch may have ended between starting this process and this line.
    if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent) return kExitBadStart;

    std::string payload;
    WorkerSetup setup;
    if (!readFrame(fd, payload) || frameKind(payload) != FrameKind::Setup || !readSetup(payload, setup))
        return kExitBadStart;
    // One file at a time: the other workers keep the other processors busy.
    setup.settings.jobs = 1;

    // Before any other thread: they inherit the blocked signals.
    SaveInterrupts interrupts(std::set<std::string>(setup.outputFolders.begin(), setup.outputFolders.end()));
    // Photo-sized buffers are kept for the next file: 40 twelve-megapixel photos on 2 processors
    // take 7 % less time, for 540 MB at a worker's peak instead of 310 MB.
    zr::retainLargeBuffers();

    Answers answers(fd);
    zr::LogSink previous = zr::setLogSink([&answers](const std::string& line) { answers.send(lineFrame(line)); });

    bool rendererMade = false;
    gpu::Renderer* renderer = nullptr;
    const std::vector<RenderLane> lanes{{&zr::renderQueue(), [&] {
                                             if (!rendererMade) renderer = gpu::installHeadlessRenderer();
                                             rendererMade = true;
                                             return renderer;
                                         }}};
    while (readFrame(fd, payload)) {
        uint64_t index = 0;
        BatchFile file;
        if (frameKind(payload) != FrameKind::File || !readFile(payload, index, file)) break;
        auto fileDone = [&](size_t, const FileOutcome& outcome) { answers.send(doneFrame(index, outcome)); };
        auto strayLine = [&](const std::string& line) { answers.send(lineFrame(line)); };
        runBatch({file}, setup.settings, lanes, fileDone, strayLine);
    }
    zr::setLogSink(std::move(previous));
    if (rendererMade && !teardownLeftToProcessEnd()) RendererHolder::releaseRenderer();
    return 0;
}

}  // namespace cli
