#pragma once

// Thumbnails rendered off the GUI thread, in parallel and ahead of scrolling, cached by id.
//
//   fetcher.fetchAsync(id, tool, [](const QImage& image) { ... });   // on the bookkeeping thread
//   QImage ready = fetcher.cachedImage(id);                            // any thread
//
// All bookkeeping (waiting callbacks, which id is being rendered, cancelling) runs one step at a
// time on a serial queue, so it needs no lock. The renders run as cancellable tasks on a thread
// pool; a task cancelled before it starts renders nothing. Finished thumbnails go into a
// mutex-guarded cache; the callbacks of their id run on the serial queue, and a caller that
// touches widgets hops to the GUI thread itself. Each id renders at most once while the fetcher
// lives, unless its queued render was cancelled.
//
// The fetcher may be dropped at any time: its queued renders are withdrawn and the running ones
// waited for, so the tool may go right after; queued bookkeeping steps keep the fetcher's state
// alive until they have run.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QImage>

class FuiFilter;
class QThreadPool;

class FuiThumbFetcher {
public:
    using Completion = std::function<void(const QImage&)>;

    // Renders on the given pool (the application's global pool when null).
    explicit FuiThumbFetcher(QThreadPool* renderPool = nullptr);
    ~FuiThumbFetcher();
    FuiThumbFetcher(const FuiThumbFetcher&) = delete;
    FuiThumbFetcher& operator=(const FuiThumbFetcher&) = delete;

    // Asks for the thumbnail of an id; the completion, when given, is called with it once it
    // exists. Returns at once.
    void fetchAsync(int id, FuiFilter* tool, Completion completion = {});
    // Thumbnails rendered from now on are converted from the first profile to the second (empty:
    // sRGB), as the preview shows the photo.
    void setColorConversion(const std::vector<uint8_t>& from, const std::vector<uint8_t>& to);
    // Withdraws an id's queued render and its waiting callbacks.
    void cancelFetch(int id);
    // The cached thumbnail of an id, or null.
    QImage cachedImage(int id) const;
    // Blocks until every step queued so far on the bookkeeping queue has run.
    void waitForBookkeeping();

    struct State;

private:
    std::shared_ptr<State> mState;
};
