/*
 * Runs a photo edit over one shared context: loading leaves the decoded pixels there, push and pop
 * change the filter stack, setArgs leaves new arguments beside it, and rendering, read-back or
 * saving turn the stack into output. Operations that draw or read the GPU pass through
 * withRenderer, which builds an environment for that one call and turns exceptions into a failure
 * result. Look thumbnails take a separate path: refreshFilteredImageSource keeps a small square of
 * the output, and getFilteredImage then works on a copy of it without the GPU.
 */
#include "engine/api/Engine.h"

#include <cstring>
#include <ctime>
#include <exception>
#include <mutex>

#include "engine/api/ZrContext.h"
#include "engine/api/ZrFilterRegistry.h"
#include "base/ZrLog.h"
#include "engine/filters/ZrLooks.h"
#include "engine/io/ZrImageIO.h"
#include "engine/render/ZrReadback.h"
#include "engine/render/ZrRenderFrame.h"
#include "gpu/Renderer.h"

namespace {

// Running out of memory, or OpenCV refusing an unusual buffer, ends the one operation with its
// failure result; nothing is thrown at the application.
template <class Result, class Operation>
Result orFailure(Result failure, Operation&& operation) {
    try {
        return operation();
    } catch (const std::exception&) {
        // What the operation changed before it threw stays changed; only its result is replaced.
        return failure;
    }
}

template <class Operation>
void orNothing(Operation&& operation) {
    try {
        operation();
    } catch (const std::exception&) {
    }
}

// The square centre of the buffer, as its own compact copy.
cv::Mat centreSquare(const cv::Mat& image) {
    // An empty buffer has no rows to divide by.
    if (image.empty()) return {};
    float aspect = static_cast<float>(image.cols) / static_cast<float>(image.rows);
    cv::Rect square;
    if (aspect > 1) {
        int width = image.rows;
        // The excess is split evenly: 300 x 200 gives a 200 px square starting at x = 50. An odd
        // excess rounds down, so 301 x 200 starts at 50 too.
        square = cv::Rect((image.cols - width) / 2, 0, width, image.rows);
    } else {
        int height = image.cols;
        square = cv::Rect(0, (image.rows - height) / 2, image.cols, height);
    }
    // A plain crop would share memory with the whole image and keep it allocated.
    return image(square).clone();
}

std::string localTimeText() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, hence the two additions.
    return zr::formatText("%4d:%02d:%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                          local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

// Runs the operation with an environment on the engine's renderer; without one, logs the line
// and returns the failure.
template <class Result, class Operation>
Result withRenderer(ZrEngine::Context& context, const char* operationName, Result failure,
                    Operation&& operation) {
    // Read once, so that the test and the use see the same renderer even if setRenderer changes it
    // in between.
    gpu::Renderer* renderer = context.renderer.load();
    if (!renderer) {
        zr::logError("No renderer for %s", operationName);
        return failure;
    }
    ZrEnv env(*renderer, context.meanLuminance);
    return orFailure(failure, [&] { return operation(env); });
}

// The metadata made to describe the pixels about to be written and the edit that made them,
// then the encode of the rows; "Unable to save the image" on any failure, with the reason.
bool writeRows(ZrEngine::Context& context, ZrRowSource& rows, std::optional<ZrEditRecord> record,
               const std::string& path, std::string* reason, const ZrEncodeOptions& options) {
    bool saved = orFailure(false, [&] {
        const ZrSize size = rows.size();
        if (size.width <= 0 || size.height <= 0) {
            if (reason) *reason = "nothing was rendered";
            return false;
        }
        ZrMetadata& metadata = context.metadata;
        // Loading has already turned the pixels upright, so the tag must say 1 (no rotation); the
        // camera's old value would make viewers turn the picture a second time.
        metadata.setOrientation(1);
        // The output may differ in size from the loaded photo, so the size comes from the rows
        // about to be written.
        metadata.setPixelSize(size.width, size.height);
        metadata.setDateTimeDigitized(localTimeText());
        metadata.setEditRecord(std::move(record));
        return encodeImageRows(rows, metadata, path, options, reason);
    });
    if (!saved) zr::logError("Unable to save the image");
    return saved;
}

}  // namespace

// The renderer may be null at first: operations that need one log a line and fail until
// setRenderer supplies it. The engine does not own it.
Engine::Engine(gpu::Renderer* renderer) : mEngine(std::make_unique<ZrEngine::Context>()) {
    mEngine->renderer = renderer;
}

// Defined here, where ZrContext.h is included, because unique_ptr needs the complete type to
// delete the context.
Engine::~Engine() = default;

bool Engine::loadImage(const std::string& path, int maxSide, std::string* reason) {
    return orFailure(false, [&] {
        ZrEngine::Context& context = *mEngine;
        cv::Mat image;
        if (!loadOrientedImage(path, context.metadata, image, maxSide, reason) || image.empty()) return false;
        // The upload reads the rows as one block.
        if (!image.isContinuous()) image = image.clone();
        // Measured once per load; withRenderer passes it to each environment it builds.
        context.meanLuminance = meanLuminance(image);
        context.imageAspect = static_cast<float>(image.cols) / static_cast<float>(image.rows);
        // The assignment shares the pixel buffer and copies no pixels.
        context.pendingImage = image;
        return true;
    });
}

std::optional<ZrImage> Engine::getImage() { return getImageWithMaxDim(-1); }

std::optional<ZrImage> Engine::getImageWithMaxDim(int maxDim) {
    return withRenderer(*mEngine, "getImage", std::optional<ZrImage>(),
                        [&](ZrEnv& env) -> std::optional<ZrImage> {
                            cv::Mat pixels;
                            {
                                // The lock covers only the read-back; matToImage copies the pixels
                                // after it is released.
                                std::lock_guard lock(mEngine->stack.mutex());
                                pixels = zr::renderToMat(mEngine->stack, env, maxDim);
                            }
                            if (pixels.empty()) return std::nullopt;
                            return matToImage(pixels);
                        });
}

ZrImage Engine::matToImage(const cv::Mat& bgra) {
    return orFailure(ZrImage(), [&] {
        ZrImage image;
        if (bgra.empty() || bgra.depth() != CV_8U) return image;
        // The single memcpy below needs rows without padding between them, which a clone
        // guarantees.
        cv::Mat packed = bgra.isContinuous() ? bgra : bgra.clone();
        image.width = packed.cols;
        image.height = packed.rows;
        image.channels = packed.channels();
        // Widened before multiplying, since a large image can pass the range of int: 32000 x 20000
        // px in four channels is 2,560,000,000 bytes.
        size_t size = static_cast<size_t>(image.bytesPerRow()) * static_cast<size_t>(image.height);
        image.bytes = std::shared_ptr<uint8_t[]>(new uint8_t[size]);
        std::memcpy(image.bytes.get(), packed.data, size);
        return image;
    });
}

void Engine::refreshFilteredImageSource(int maxDim) {
    withRenderer(*mEngine, "refreshFilteredImageSource", false, [&](ZrEnv& env) {
        cv::Mat pixels;
        {
            std::lock_guard lock(mEngine->stack.mutex());
            pixels = zr::renderToMat(mEngine->stack, env, maxDim);
        }
        // Cropped and stored after the stack lock is released. If the read-back came out empty, so
        // does the source, and getFilteredImage returns nullopt.
        mEngine->setLookPreviewSource(centreSquare(pixels));
        return true;
    });
}

std::optional<ZrImage> Engine::getFilteredImage(int lookId) {
    return orFailure(std::optional<ZrImage>(), [&]() -> std::optional<ZrImage> {
        // Holding the shared pointer keeps this source alive even if a refresh replaces it
        // meanwhile.
        std::shared_ptr<const cv::Mat> source = mEngine->lookPreviewSource();
        if (!source || source->empty()) return std::nullopt;
        // The look is applied in place, so it gets a copy and the source stays unfiltered for the
        // next look.
        cv::Mat thumbnail = source->clone();
        if (!applyLookOnProcessor(lookId, thumbnail)) return std::nullopt;
        return matToImage(thumbnail);
    });
}

bool Engine::saveImage(const std::string& path) {
    // An empty optional means that writeRows gave no result, because there was no renderer or an
    // earlier step threw. A false inside it means that writeRows failed and has logged that
    // itself, so the line below is logged only for the empty case.
    std::optional<bool> saved = withRenderer(*mEngine, "saveImage", std::optional<bool>(), [&](ZrEnv& env) {
        // Made before the stack is locked: the recipe is read under the lock.
        std::optional<ZrEditRecord> record = editRecord();
        // The lock guards the stack's indices; the textures change only on the render queue,
        // where this runs, so the rows are read and encoded without holding it.
        std::optional<zr::ZrOutputRows> rows;
        {
            std::lock_guard lock(mEngine->stack.mutex());
            rows.emplace(zr::outputRows(mEngine->stack, env));
        }
        return std::optional<bool>(writeRows(*mEngine, *rows, std::move(record), path, nullptr, {}));
    });
    if (!saved) zr::logError("Unable to save the image");
    return saved.value_or(false);
}

bool Engine::saveTakenOutput(const std::string& path, std::string* reason, const ZrEncodeOptions& options) {
    std::optional<bool> saved = withRenderer(*mEngine, "saveTakenOutput", std::optional<bool>(), [&](ZrEnv& env) {
        // editRecord locks the stack through getRecipe, so it has to run before this function
        // takes the same lock.
        std::optional<ZrEditRecord> record = editRecord();
        ZrFilterStack& stack = mEngine->stack;
        // Held through the encode, unlike in saveImage, because the output that the rows read is
        // released at the end.
        std::lock_guard lock(stack.mutex());
        std::optional<zr::ZrOutputRows> rows;
        // If no output can be kept, rows stays empty and writeRows gets an empty matrix instead,
        // which it reports as "nothing was rendered".
        if (zr::keepOnlyOutput(stack, env)) rows.emplace(zr::outputRows(stack, env));
        ZrMatRows nothing{cv::Mat()};
        bool written = writeRows(*mEngine, rows ? static_cast<ZrRowSource&>(*rows) : nothing, std::move(record), path,
                                 reason, options);
        // Only after the encode, which reads from this output. writeRows returns false on
        // exceptions, so a failed encode gets here as well.
        if (rows) zr::releaseOutput(stack, env);
        return std::optional<bool>(written);
    });
    if (!saved) {
        // writeRows was not completed in this case, so the reason is given here.
        if (reason) *reason = "the result could not be read from the GPU";
        zr::logError("Unable to save the image");
    }
    return saved.value_or(false);
}

cv::Mat Engine::takeOutput() {
    return withRenderer(*mEngine, "takeOutput", cv::Mat(), [&](ZrEnv& env) {
        std::lock_guard lock(mEngine->stack.mutex());
        return zr::takeOutput(mEngine->stack, env);
    });
}

// The returned matrix shares its pixels with the context: clone it before writing to it.
cv::Mat Engine::loadedImage() {
    std::lock_guard lock(mEngine->stack.mutex());
    return mEngine->pendingImage;
}

cv::Mat Engine::readBackOutput() {
    return withRenderer(*mEngine, "readBackOutput", cv::Mat(), [&](ZrEnv& env) {
        std::lock_guard lock(mEngine->stack.mutex());
        return zr::renderToMat(mEngine->stack, env, -1);
    });
}

// Needs no renderer, since the pixels are already in memory, as takeOutput or readBackOutput
// return them. The metadata and recipe come from the engine at the time of this call, so the stack
// should still be the one that made the pixels.
bool Engine::writeOutput(const cv::Mat& bgra, const std::string& path, std::string* reason,
                         const ZrEncodeOptions& options) {
    std::optional<bool> saved = orFailure(std::optional<bool>(), [&] {
        ZrMatRows rows(bgra);
        return std::optional<bool>(writeRows(*mEngine, rows, editRecord(), path, reason, options));
    });
    if (!saved) zr::logError("Unable to save the image");
    return saved.value_or(false);
}

std::optional<ZrEditRecord> Engine::editRecord() {
    // Without an origin no record is made, and the file is saved without a recipe.
    if (!mEngine->editOrigin) return std::nullopt;
    return ZrEditRecord{serializeRecipe(getRecipe()), *mEngine->editOrigin};
}

void Engine::setEditOrigin(std::optional<ZrEditOrigin> origin) { mEngine->editOrigin = std::move(origin); }

int Engine::push(const std::string& name, const ZrFilterArgsMap& args) {
    return push(createFilter(name), name, args);
}

int Engine::push(ZrFilterPtr filter, const std::string& name, const ZrFilterArgsMap& args) {
    // Arguments still waiting were meant for the previous top filter and must not reach the new
    // one.
    mEngine->args.discard();
    ZrFilterArgsDict dict(args);
    std::lock_guard lock(mEngine->stack.mutex());
    mEngine->stack.push(std::move(filter), name, dict);
    // The index of the new top filter: 0 for the first one pushed.
    return mEngine->stack.count() - 1;
}

// Does not touch the stack or its lock. The arguments wait in a slot of their own, and push and
// pop discard whatever is still there.
void Engine::setArgs(const ZrFilterArgsMap& args) {
    mEngine->args.replace(std::make_unique<ZrFilterArgsDict>(args));
}

bool Engine::pop() {
    mEngine->args.discard();
    std::lock_guard lock(mEngine->stack.mutex());
    // A missing renderer does not stop a pop; the stack is then handed a null pointer.
    return mEngine->stack.pop(mEngine->renderer.load());
}

int Engine::count() {
    std::lock_guard lock(mEngine->stack.mutex());
    return mEngine->stack.count();
}

void Engine::dump() {
    std::lock_guard lock(mEngine->stack.mutex());
    mEngine->stack.dump();
}

void Engine::setView(ZrViewMode mode) { setView(mode, 0); }

void Engine::setView(ZrViewMode mode, double arg) { mEngine->control.setView(mode, arg); }

void Engine::setZoom(double zoom, double panX, double panY) { mEngine->control.setZoom(zoom, panX, panY); }

void Engine::setWinBgColor(uint32_t bgColor, uint32_t maskColor) {
    // Both colours change under one lock, so a reader holding it never sees a new one paired with
    // an old one.
    std::lock_guard lock(mEngine->stack.mutex());
    mEngine->stack.bgColor = bgColor;
    mEngine->stack.maskColor = maskColor;
}

std::vector<ZrRecipeStep> Engine::getRecipe() {
    std::lock_guard lock(mEngine->stack.mutex());
    std::vector<ZrRecipeStep> steps;
    for (const ZrFilterPtr& filter : mEngine->stack.filters) steps.push_back({filter->name, filter->givenArgs});
    return steps;
}

std::string Engine::getTrackString() {
    std::lock_guard lock(mEngine->stack.mutex());
    return mEngine->stack.trackString();
}

// Applies from the next operation on. One already running keeps the pointer it loaded, so the old
// renderer must outlive it.
void Engine::setRenderer(gpu::Renderer* renderer) { mEngine->renderer = renderer; }

// The caller gets no result: a missing renderer is logged, and an exception from the frame is
// dropped silently.
void Engine::render() {
    withRenderer(*mEngine, "render", false, [&](ZrEnv& env) {
        zr::renderFrame(*mEngine, env);
        return true;
    });
}

void Engine::renderOnce() {
    withRenderer(*mEngine, "renderOnce", false, [&](ZrEnv& env) {
        zr::renderFrameOnce(*mEngine, env);
        return true;
    });
}

void Engine::finishRendering() {
    // Without a renderer there is nothing to wait for, so this returns without logging.
    if (gpu::Renderer* renderer = mEngine->renderer.load()) orNothing([&] { renderer->finish(); });
}

void Engine::pause() { finishRendering(); }

// Nothing to undo, because pause only waits for the work already submitted.
void Engine::resume() {}

double Engine::getImageAspect() { return mEngine->imageAspect; }

double Engine::getLastOutputAspect() {
    ZrSize size = getLastOutputSize();
    // The casts avoid integer division: 1600 x 1000 gives 1.6, not 1.
    return static_cast<float>(size.width) / static_cast<float>(size.height);
}

ZrSize Engine::getLastOutputSize() {
    std::lock_guard lock(mEngine->stack.mutex());
    return mEngine->stack.lastOutputSize;
}

ZrViewSettings Engine::getViewSettings() { return mEngine->control.snapshot(); }

// A reference into the context, valid only while the engine lives. Its content changes with the
// next load, and also with a save, which rewrites the orientation, size and date.
const ZrMetadata& Engine::getMetadata() const { return mEngine->metadata; }
