#include "app/cli/BatchApply.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <unistd.h>

#include "app/cli/SaveVerify.h"
#include "app/cli/WorkerPool.h"
#include "engine/api/Engine.h"
#include "engine/api/ZrContext.h"
#include "engine/io/ZrLoadMemory.h"
#include "base/ZrLog.h"
#include "base/SerialQueue.h"

namespace cli {
namespace {

// The file the current thread works on, so that engine log lines reach that file's outcome.
thread_local FileOutcome* tCurrentFile = nullptr;
// Set while the renderer is made: its lines concern the whole run and go out unchanged.
thread_local bool tBatchWideLines = false;

class FileScope {
public:
    explicit FileScope(FileOutcome& outcome) : mPrevious(tCurrentFile) { tCurrentFile = &outcome; }
    ~FileScope() { tCurrentFile = mPrevious; }
    FileScope(const FileScope&) = delete;
    FileScope& operator=(const FileScope&) = delete;

private:
    FileOutcome* mPrevious;
};

class LogRouting {
public:
    explicit LogRouting(const StrayLine& strayLine) {
        mPrevious = zr::setLogSink([this, strayLine](const std::string& line) {
            if (tBatchWideLines)
                writeUnrouted(line);
            else if (tCurrentFile)
                tCurrentFile->messages.push_back(line);
            else
                strayLine(line);
        });
    }
    ~LogRouting() { zr::setLogSink(std::move(mPrevious)); }
    LogRouting(const LogRouting&) = delete;
    LogRouting& operator=(const LogRouting&) = delete;

private:
    void writeUnrouted(const std::string& line) const {
        if (mPrevious) {
            mPrevious(line);
            return;
        }
        std::string withNewline = line + "\n";
        ssize_t ignored = ::write(STDERR_FILENO, withNewline.data(), withNewline.size());
        (void)ignored;
    }

    zr::LogSink mPrevious;
};

// The failure line's reason: what failed, and why as far as the engine said.
std::string reasonWithMessages(const std::string& what, std::vector<std::string>& messages) {
    std::string why;
    for (const std::string& line : messages) {
        if (line.rfind("E ", 0) != 0) continue;
        if (!why.empty()) why += "; ";
        why += line.substr(2);
    }
    std::erase_if(messages, [](const std::string& line) { return line.rfind("E ", 0) == 0; });
    return why.empty() ? what : what + ": " + why;
}

struct LaneState {
    zr::SerialQueue* queue = nullptr;
    // Made and read on the lane's queue only.
    gpu::Renderer* renderer = nullptr;
    // Files sent to the lane and not yet finished; under the batch's mutex.
    size_t files = 0;
};

struct FileState {
    // What the file was admitted with, out of the batch's memory budget, until it finishes.
    uint64_t memory = 0;
    bool admitted = false;
    std::unique_ptr<Engine> engine;
    // The lane the file renders on, once it is loaded.
    LaneState* lane = nullptr;
    // The save check's, with --verify.
    SaveVerdict verdict;
    FileOutcome outcome;
};

class Batch {
public:
    Batch(const std::vector<BatchFile>& files, const BatchSettings& settings,
          const std::vector<RenderLane>& lanes, const FileDone& fileDone)
        : mFiles(files),
          mSettings(settings),
          mLanes(lanes.size()),
          mFileDone(fileDone),
          mStates(files.size()),
          mPool(settings.jobs) {
        for (size_t i = 0; i < lanes.size(); ++i) mLanes[i].queue = lanes[i].queue;
    }

    std::vector<FileOutcome> run(const std::vector<RenderLane>& lanes) {
        // Without filters nothing is rendered, so no GPU context is started at all.
        for (size_t i = 0; i < lanes.size() && !mSettings.steps.empty(); ++i) {
            if (!lanes[i].makeRenderer) continue;
            mLanes[i].queue->async([this, i, make = lanes[i].makeRenderer] {
                tBatchWideLines = true;
                mLanes[i].renderer = make();
                tBatchWideLines = false;
            });
        }
        std::unique_lock lock(mMutex);
        const size_t inFlight = filesInFlight(mSettings.jobs, mLanes.size());
        while (mNext < mFiles.size() && mNext < inFlight) startNext();
        mAllDone.wait(lock, [this] { return mFinished == mFiles.size(); });
        lock.unlock();
        // A lane that got no file may still be making its renderer.
        for (LaneState& lane : mLanes) lane.queue->sync([] {});
        std::vector<FileOutcome> outcomes;
        for (FileState& state : mStates) outcomes.push_back(std::move(state.outcome));
        return outcomes;
    }

private:
    // Under mMutex.
    void startNext() {
        size_t index = mNext++;
        mPool.post([this, index] { guarded(index, [this, index] { load(index); }); });
    }

    // A stage that throws fails its file instead of ending the program or leaving the batch
    // waiting for a file that never finishes.
    template <typename Stage>
    void guarded(size_t index, Stage stage) {
        try {
            stage();
        } catch (const std::exception& e) {
            if (onALane())
                failLater(index, std::string("internal error: ") + e.what());
            else
                fail(index, std::string("internal error: ") + e.what());
        }
    }

    // A file starts decoding only when what its load will hold fits the memory the files in
    // flight leave free; else it waits, in input order, without holding a worker, and a
    // finishing file lets it in. A file larger than the whole budget runs alone, and the
    // decoder refuses it with its reason when the decode itself is over the limit.
    bool admit(size_t index) {
        FileState& state = mStates[index];
        if (state.admitted) return true;
        const ZrLoadUse use = mSettings.steps.empty() ? ZrLoadUse::streamedSave
                              : streams()             ? ZrLoadUse::streamedRender
                                                      : ZrLoadUse::rendered;
        const uint64_t need = std::min<uint64_t>(zrLoadMemoryBytes(mFiles[index].input, mSettings.maxSide, use),
                                                 kBatchMemoryBudget);
        std::lock_guard lock(mMutex);
        state.memory = need;
        if (!mWaiting.empty() || need > mFreeMemory) {
            mWaiting.push_back(index);
            return false;
        }
        mFreeMemory -= need;
        state.admitted = true;
        return true;
    }

    // Under mMutex, when memory was given back.
    void admitWaiting() {
        while (!mWaiting.empty() && mStates[mWaiting.front()].memory <= mFreeMemory) {
            const size_t index = mWaiting.front();
            mWaiting.pop_front();
            mFreeMemory -= mStates[index].memory;
            mStates[index].admitted = true;
            mPool.post([this, index] { guarded(index, [this, index] { load(index); }); });
        }
    }

    void load(size_t index) {
        if (!admit(index)) return;
        FileState& state = mStates[index];
        FileScope scope(state.outcome);
        state.engine = std::make_unique<Engine>();
        state.engine->setEditOrigin(mFiles[index].origin);
        std::string reason;
        if (!(streams() ? state.engine->loadImageStreamed(mFiles[index].input, mSettings.maxSide, &reason)
                        : state.engine->loadImage(mFiles[index].input, mSettings.maxSide, &reason))) {
            failWithReason(index, "cannot load the image", reason);
            return;
        }
        // Without filters the decoded pixels are saved as they are, by the worker that decoded
        // them: no GPU round trip, no GPU needed, and no hand-over to another thread.
        if (mSettings.steps.empty()) return saved(index, state.engine->saveImage(saveRequest(index, ZrSaveOutput::Taken)));
        LaneState& lane = leastBusyLane(index);
        lane.queue->async(
            [this, index, &lane] { guarded(index, [this, index, &lane] { render(index, lane); }); });
    }

    // Whether files are decoded band by band as their one reader takes them: the worker's own
    // encode without filters, the lane's upload for a lone file. A batch with filters decodes
    // each file whole on its worker instead, ahead of the lane, which then only renders.
    bool streams() const { return mSettings.steps.empty() || mFiles.size() == 1; }

    LaneState& leastBusyLane(size_t index) {
        std::lock_guard lock(mMutex);
        LaneState* chosen = &mLanes.front();
        for (LaneState& lane : mLanes)
            if (lane.files < chosen->files) chosen = &lane;
        ++chosen->files;
        mStates[index].lane = chosen;
        return *chosen;
    }

    bool onALane() const {
        for (const LaneState& lane : mLanes)
            if (lane.queue->isCurrent()) return true;
        return false;
    }

    // On the lane's queue.
    void render(size_t index, LaneState& lane) {
        FileState& state = mStates[index];
        FileScope scope(state.outcome);
        if (!lane.renderer) {
            failLater(index, "cannot render without a GPU context");
            return;
        }
        state.engine->setRenderer(lane.renderer);
        for (size_t k = 0; k < mSettings.steps.size(); ++k) {
            const ZrRecipeStep& step = mSettings.steps[k];
            if (state.engine->push(step.filter, step.args) != static_cast<int>(k)) {
                failLater(index, "filter \"" + step.filter + "\" refused its arguments");
                return;
            }
        }
        if (mFiles.size() == 1) return renderAndStream(index);
        state.engine->render();
        ZrSaveRequest request = saveRequest(index, ZrSaveOutput::Taken);
        request.encodeOn = [this, index](std::function<ZrSaveResult()> encode) {
            mPool.post([this, index, encode = std::move(encode)] {
                guarded(index, [&] {
                    FileScope scope(mStates[index].outcome);
                    saved(index, encode());
                });
            });
        };
        state.engine->saveImage(request);
    }

    // On the lane's queue, for a lone file: no other file waits for the lane, so the encoder
    // reads the output from the GPU a band at a time right there, and the edit never holds a
    // full-size copy of it in memory. A batch keeps encoding on the workers, where it overlaps
    // the next file's render.
    void renderAndStream(size_t index) {
        FileState& state = mStates[index];
        state.engine->renderOnce();
        ZrSaveResult result = state.engine->saveImage(saveRequest(index, ZrSaveOutput::Streamed));
        mPool.post([this, index, result] { guarded(index, [&] { saved(index, result); }); });
    }

    // With --verify the written file is checked before it takes the output's name.
    ZrSaveRequest saveRequest(size_t index, ZrSaveOutput output) {
        FileState& state = mStates[index];
        ZrSaveRequest request{mFiles[index].output, mSettings.encode, output};
        if (mSettings.verify)
            request.options.checkBeforeReplacing = verifyBeforeReplacing(state.engine->getMetadata(), state.verdict,
                                                                   mSettings.encode.toSrgb);
        return request;
    }

    void saved(size_t index, const ZrSaveResult& result) {
        FileState& state = mStates[index];
        FileScope scope(state.outcome);
        const std::string& output = mFiles[index].output;
        state.outcome.report = state.verdict.report;
        if (state.verdict.checked && !state.verdict.passed)
            return failWithReason(index, "the save check of " + output + " failed", output + " was not written");
        if (result.unreadable) return failWithReason(index, "cannot load the image", result.reason);
        if (!result.saved) return failWithReason(index, "cannot save " + output, result.reason);
        state.outcome.ok = true;
        finish(index);
    }

    // Off the lanes, so that only pool threads finish files: the pool is destroyed
    // (joined) first, before anything a finishing thread still touches.
    void failLater(size_t index, std::string what) {
        mPool.post([this, index, what = std::move(what)] { fail(index, what); });
    }

    void fail(size_t index, const std::string& what) {
        FileOutcome& outcome = mStates[index].outcome;
        outcome.ok = false;
        outcome.reason = reasonWithMessages(what, outcome.messages);
        finish(index);
    }

    // The io layer's reason names the cause; the engine's own lines about it are left out.
    void failWithReason(size_t index, const std::string& what, const std::string& reason) {
        if (reason.empty()) return fail(index, what);
        FileOutcome& outcome = mStates[index].outcome;
        std::erase_if(outcome.messages, [](const std::string& line) { return line.rfind("E ", 0) == 0; });
        outcome.ok = false;
        outcome.reason = what + ": " + reason;
        finish(index);
    }

    void finish(size_t index) {
        FileState& state = mStates[index];
        state.engine.reset();
        mFileDone(index, state.outcome);
        std::lock_guard lock(mMutex);
        if (state.lane) --state.lane->files;
        if (state.admitted) mFreeMemory += state.memory;
        state.admitted = false;
        admitWaiting();
        ++mFinished;
        if (mNext < mFiles.size()) startNext();
        if (mFinished == mFiles.size()) mAllDone.notify_all();
    }

    const std::vector<BatchFile>& mFiles;
    const BatchSettings& mSettings;
    std::vector<LaneState> mLanes;
    const FileDone& mFileDone;
    std::vector<FileState> mStates;

    std::mutex mMutex;
    std::condition_variable mAllDone;
    size_t mNext = 0;
    size_t mFinished = 0;
    uint64_t mFreeMemory = kBatchMemoryBudget;
    std::deque<size_t> mWaiting;

    // Last, so that it is destroyed first.
    WorkerPool mPool;
};

}  // namespace

std::vector<FileOutcome> runBatch(const std::vector<BatchFile>& files,
                                  const BatchSettings& settings, const std::vector<RenderLane>& lanes,
                                  const FileDone& fileDone, const StrayLine& strayLine) {
    if (files.empty() || lanes.empty()) return {};
    LogRouting routing(strayLine);
    Batch batch(files, settings, lanes, fileDone);
    return batch.run(lanes);
}

}  // namespace cli
