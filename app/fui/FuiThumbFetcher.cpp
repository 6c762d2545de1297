#include "app/fui/FuiThumbFetcher.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

#include <QRunnable>
#include <QThreadPool>

#include "app/base/QtImage.h"
#include "app/fui/FuiFilter.h"
#include "base/SerialQueue.h"
#include "engine/io/ZrColorProfile.h"

namespace {

// One bookkeeping queue for every fetcher: a fetcher's state may be released by its own last
// step, which must not be the thread that would have to be joined.
zr::SerialQueue& bookkeepingQueue() {
    static zr::SerialQueue* queue = new zr::SerialQueue("thumbnails");
    return *queue;
}

class FetchOperation;

}  // namespace

struct FuiThumbFetcher::State : std::enable_shared_from_this<State> {
    QThreadPool* pool = nullptr;

    // Bookkeeping queue only.
    std::map<int, std::vector<Completion>> completionHandlers;
    std::vector<std::shared_ptr<FetchOperation>> operations;

    mutable std::mutex cacheMutex;
    std::map<int, QImage> cache;

    // Set before renders that use it start; read by every render.
    std::shared_ptr<const ZrPixelConversion> colors;

    // Renders under way, so that the fetcher's owner can wait for them before the tool goes.
    std::mutex runMutex;
    std::condition_variable runEnded;
    int running = 0;

    QImage cachedImage(int id) const {
        std::lock_guard lock(cacheMutex);
        auto found = cache.find(id);
        return found == cache.end() ? QImage() : found->second;
    }

    void fetchData(int id, FuiFilter* tool);
    void invokeCompletionHandlers(int id, const QImage& image);
    void cancelFetch(int id);
    void withdraw(const std::shared_ptr<FetchOperation>& operation);
    std::shared_ptr<FetchOperation> operationFor(int id) const;
    void operationEnded(const std::shared_ptr<FetchOperation>& operation);
};

namespace {

// The render of one id: a pool task that can be withdrawn before it starts.
class FetchOperation : public QRunnable {
public:
    FetchOperation(int id, FuiFilter* tool, std::shared_ptr<FuiThumbFetcher::State> fetcher)
        : id(id), mTool(tool), mFetcher(std::move(fetcher)) {
        setAutoDelete(false);
    }

    void run() override {
        std::shared_ptr<FuiThumbFetcher::State> fetcher = std::move(mFetcher);
        bool render = false;
        {
            std::lock_guard lock(fetcher->runMutex);
            render = !cancelled.load();
            if (render) ++fetcher->running;
        }
        if (render) {
            image = mTool->thumbForId(id);
            std::shared_ptr<const ZrPixelConversion> colors;
            {
                std::lock_guard lock(fetcher->cacheMutex);
                colors = fetcher->colors;
            }
            if (colors) convertImageColors(image, *colors);
            std::lock_guard lock(fetcher->runMutex);
            --fetcher->running;
            fetcher->runEnded.notify_all();
        }
        fetcher->operationEnded(self.lock());
    }

    const int id;
    std::atomic<bool> cancelled{false};
    QImage image;
    std::weak_ptr<FetchOperation> self;

private:
    FuiFilter* mTool;
    std::shared_ptr<FuiThumbFetcher::State> mFetcher;
};

}  // namespace

void FuiThumbFetcher::State::fetchData(int id, FuiFilter* tool) {
    // Already being rendered: the callbacks wait for that render.
    if (operationFor(id)) return;
    QImage cached = cachedImage(id);
    if (!cached.isNull()) {
        invokeCompletionHandlers(id, cached);
        return;
    }
    auto operation = std::make_shared<FetchOperation>(id, tool, shared_from_this());
    operation->self = operation;
    operations.push_back(operation);
    pool->start(operation.get());
}

void FuiThumbFetcher::State::invokeCompletionHandlers(int id, const QImage& image) {
    std::vector<Completion> handlers;
    auto found = completionHandlers.find(id);
    if (found != completionHandlers.end()) {
        handlers = std::move(found->second);
        completionHandlers.erase(found);
    }
    for (const Completion& handler : handlers) handler(image);
}

void FuiThumbFetcher::State::cancelFetch(int id) {
    if (std::shared_ptr<FetchOperation> operation = operationFor(id)) withdraw(operation);
    completionHandlers.erase(id);
}

void FuiThumbFetcher::State::withdraw(const std::shared_ptr<FetchOperation>& operation) {
    {
        // Marked before it is taken back, so a task that starts in between renders nothing.
        std::lock_guard lock(runMutex);
        operation->cancelled = true;
    }
    if (pool->tryTake(operation.get())) operationEnded(operation);
}

std::shared_ptr<FetchOperation> FuiThumbFetcher::State::operationFor(int id) const {
    for (const std::shared_ptr<FetchOperation>& operation : operations)
        if (operation->id == id && !operation->cancelled.load()) return operation;
    return nullptr;
}

void FuiThumbFetcher::State::operationEnded(const std::shared_ptr<FetchOperation>& operation) {
    if (!operation) return;
    if (!operation->image.isNull()) {
        std::lock_guard lock(cacheMutex);
        cache[operation->id] = operation->image;
    }
    std::shared_ptr<State> state = shared_from_this();
    bookkeepingQueue().async([state, operation] {
        std::erase(state->operations, operation);
        if (!operation->image.isNull()) state->invokeCompletionHandlers(operation->id, operation->image);
    });
}

FuiThumbFetcher::FuiThumbFetcher(QThreadPool* renderPool) : mState(std::make_shared<State>()) {
    mState->pool = renderPool ? renderPool : QThreadPool::globalInstance();
}

FuiThumbFetcher::~FuiThumbFetcher() {
    // The renders call into the tool, which may go as soon as the fetcher has: the queued ones
    // are withdrawn and the running ones are waited for (each is one small thumbnail).
    std::shared_ptr<State> state = mState;
    bookkeepingQueue().sync([state] {
        for (const std::shared_ptr<FetchOperation>& operation : std::vector(state->operations)) state->withdraw(operation);
        state->completionHandlers.clear();
    });
    std::unique_lock lock(state->runMutex);
    state->runEnded.wait(lock, [&] { return state->running == 0; });
}

void FuiThumbFetcher::fetchAsync(int id, FuiFilter* tool, Completion completion) {
    std::shared_ptr<State> state = mState;
    bookkeepingQueue().async([state, id, tool, completion = std::move(completion)]() mutable {
        if (completion) state->completionHandlers[id].push_back(std::move(completion));
        state->fetchData(id, tool);
    });
}

void FuiThumbFetcher::cancelFetch(int id) {
    std::shared_ptr<State> state = mState;
    bookkeepingQueue().async([state, id] { state->cancelFetch(id); });
}

void FuiThumbFetcher::setColorConversion(const std::vector<uint8_t>& from, const std::vector<uint8_t>& to) {
    auto conversion = std::make_shared<ZrPixelConversion>();
    if (!conversion->open(from, to)) conversion.reset();
    std::lock_guard lock(mState->cacheMutex);
    mState->colors = std::move(conversion);
}

QImage FuiThumbFetcher::cachedImage(int id) const { return mState->cachedImage(id); }

void FuiThumbFetcher::waitForBookkeeping() {
    bookkeepingQueue().sync([] {});
}
