#include "engine/api/Engine.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

#include "engine/api/ZrContext.h"
#include "engine/api/ZrFilterRegistry.h"
#include "base/SerialQueue.h"
#include "base/ZrLog.h"
#include "engine/filters/ZrLooks.h"
#include "engine/io/ZrImageIO.h"
#include "engine/io/ZrPhotoRows.h"
#include "engine/render/ZrReadback.h"
#include "engine/render/ZrRenderFrame.h"
#include "engine/render/ZrTailRows.h"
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

// Debug builds: the operation runs on the queue the renderer is bound to (Renderer::queue).
void expectOnRendererQueue([[maybe_unused]] const gpu::Renderer& renderer, [[maybe_unused]] const char* operation) {
#ifndef NDEBUG
    zr::expectOnQueue(renderer.queue(), operation);
#endif
}

// Runs the operation with an environment on the engine's renderer; without one, logs the line
// and returns the failure.
template <class Result, class Operation>
Result withRenderer(ZrEngine::Context& context, const char* operationName, Result failure,
                    Operation&& operation) {
    gpu::Renderer* renderer = context.renderer.load();
    if (!renderer) {
        zr::logError("No renderer for %s", operationName);
        return failure;
    }
    expectOnRendererQueue(*renderer, operationName);
    ZrEnv env(*renderer, context.meanLuminance);
    return orFailure(failure, [&] { return operation(env); });
}

// The metadata made to describe the pixels about to be written and the edit that made them,
// then the encode of the rows; "Unable to save the image" on any failure, with the reason.
ZrSaveResult writeRows(ZrEngine::Context& context, ZrRowSource& rows, std::optional<ZrEditRecord> record,
                       const ZrSaveRequest& request) {
    ZrSaveResult result;
    result.size = rows.size();
    result.saved = orFailure(false, [&] {
        if (result.size.width <= 0 || result.size.height <= 0) {
            result.reason = "nothing was rendered";
            return false;
        }
        ZrMetadata& metadata = context.metadata;
        metadata.setOrientation(1);
        metadata.setPixelSize(result.size.width, result.size.height);
        metadata.setDateTimeDigitized(localTimeText());
        metadata.setEditRecord(std::move(record));
        return encodeImageRows(rows, metadata, request.path, request.options, &result.reason);
    });
    if (!result.saved) zr::logError("Unable to save the image");
    return result;
}

ZrSaveResult unreadableOutput() {
    zr::logError("Unable to save the image");
    ZrSaveResult result;
    result.reason = "the result could not be read from the GPU";
    return result;
}

// A save's reading of the output from the GPU, and its encode; without a renderer, or when the
// read throws, the save's failure.
template <class Read>
ZrSaveResult fromGpu(ZrEngine::Context& context, Read&& read) {
    bool readOut = false;
    ZrSaveResult result = withRenderer(context, "saveImage", ZrSaveResult(), [&](ZrEnv& env) {
        ZrSaveResult written = read(env);
        readOut = true;
        return written;
    });
    return readOut ? result : unreadableOutput();
}

// For a save that ends the edit with an empty stack: the image as loaded, while no frame has
// taken it to the GPU, is exactly the output a frame would give; the engine lets go of it.
// Empty otherwise.
cv::Mat takeLoadedImage(ZrEngine::Context& context) {
    std::lock_guard lock(context.stack.mutex());
    if (context.stack.count() != 0) return {};
    cv::Mat image = context.pendingImage;
    context.pendingImage.release();
    return image;
}

// The save of a photo streamed from its decoder that stopped midway: the decoder's reason.
ZrSaveResult unreadablePhoto(const std::string& reason, ZrSize size) {
    zr::logError("Unable to save the image");
    ZrSaveResult result;
    result.unreadable = true;
    result.reason = reason;
    result.size = size;
    return result;
}

// The streamed photo into a new source texture, band by band as it is decoded, so that the
// texture is its only whole copy; its mean luminance comes with the last band. When a band
// cannot be decoded the texture goes, the frame renders nothing, and the save that follows
// gives the decoder's reason.
void uploadPendingRows(ZrEngine::Context& context, ZrEnv& env) {
    std::unique_ptr<ZrPhotoRows> rows = std::move(context.pendingRows);
    if (!rows) return;
    constexpr int kSource = gpu::Renderer::kSourceTexture;
    gpu::Renderer& renderer = env.renderer;
    ZrFilterStack& stack = context.stack;
    const ZrSize size = rows->size();
    {
        // The renderer's texture table is also read by a pop on another thread.
        std::lock_guard lock(stack.mutex());
        renderer.createTexture(kSource, size, true);
    }
    const int band = std::max(rows->bandRows(), 1);
    for (int first = 0; first < size.height; first += band) {
        const int count = std::min(band, size.height - first);
        const uint8_t* pixels = rows->rows(first, count);
        std::lock_guard lock(stack.mutex());
        if (!pixels) {
            context.unreadableReason = rows->reason();
            renderer.releaseTexture(kSource);
            return;
        }
        renderer.uploadRows(kSource, first, count, pixels);
    }
    context.meanLuminance = rows->meanLuminance();
    env.meanLuminance = context.meanLuminance;
    std::lock_guard lock(stack.mutex());
    if (stack.renderState > ZrFilterStack::NeedsAll) stack.renderState = ZrFilterStack::NeedsAll;
}

// For a save that ends the edit with an empty stack: the streamed photo, which the engine lets
// go of; none otherwise.
std::unique_ptr<ZrPhotoRows> takeLoadedRows(ZrEngine::Context& context) {
    std::lock_guard lock(context.stack.mutex());
    if (context.stack.count() != 0) return nullptr;
    return std::move(context.pendingRows);
}

// The streamed photo written as the save of an empty stack, by the encode half where the
// request wants it run.
ZrSaveResult saveStreamedPhoto(ZrEngine::Context& context, std::unique_ptr<ZrPhotoRows> taken,
                               std::optional<ZrEditRecord> record, const ZrSaveRequest& request) {
    ZrSaveRequest target{request.path, request.options, request.output};
    std::shared_ptr<ZrPhotoRows> photo = std::move(taken);
    std::function<ZrSaveResult()> encode = [&context, photo = std::move(photo), record = std::move(record),
                                            target = std::move(target)]() mutable {
        ZrSaveResult result;
        if (zrEncodesRowsOnce(target.path)) {
            result = writeRows(context, *photo, std::move(record), target);
        } else {
            cv::Mat image = orFailure(cv::Mat(), [&] { return photo->readWhole(); });
            if (!image.empty()) {
                ZrMatRows rows(image);
                result = writeRows(context, rows, std::move(record), target);
            }
        }
        if (photo->failed()) result = unreadablePhoto(photo->reason(), photo->size());
        photo.reset();
        return result;
    };
    if (!request.encodeOn || request.output != ZrSaveOutput::Taken) return encode();
    request.encodeOn(std::move(encode));
    ZrSaveResult pending;
    pending.encodePending = true;
    return pending;
}

// The output as last rendered, streamed from the GPU; the textures stay.
ZrSaveResult saveKept(ZrEngine::Context& context, std::optional<ZrEditRecord> record, const ZrSaveRequest& request) {
    return fromGpu(context, [&](ZrEnv& env) {
        // The lock guards the stack's indices; the textures change only on the render queue,
        // where this runs, so the rows are read and encoded without holding it.
        std::optional<zr::ZrOutputRows> rows;
        {
            std::lock_guard lock(context.stack.mutex());
            rows.emplace(zr::outputRows(context.stack, env));
        }
        return writeRows(context, *rows, std::move(record), request);
    });
}

// The output streamed from the GPU once every other image-sized texture is gone, and then
// released too. A last pass the one-shot render left renders band by band as the encoder reads
// (ZrTailRows), so that the output texture is never made; whole, when its program cannot be.
ZrSaveResult saveStreamed(ZrEngine::Context& context, std::optional<ZrEditRecord> record,
                          const ZrSaveRequest& request) {
    return fromGpu(context, [&](ZrEnv& env) {
        ZrFilterStack& stack = context.stack;
        std::lock_guard lock(stack.mutex());
        const bool kept = zr::keepOnlyOutput(stack, env);
        std::optional<zr::ZrTailRows> tail;
        std::optional<zr::ZrOutputRows> rows;
        if (kept && stack.deferredTail > 0) {
            tail.emplace(stack, env);
            if (tail->size().width == 0) tail.reset();
        }
        if (kept && !tail) {
            rows.emplace(zr::outputRows(stack, env));
            // The pass's input, when it was rendered whole just now.
            zr::keepOnlyOutput(stack, env);
        }
        ZrMatRows nothing{cv::Mat()};
        ZrRowSource& source = tail   ? static_cast<ZrRowSource&>(*tail)
                              : rows ? static_cast<ZrRowSource&>(*rows)
                                     : nothing;
        ZrSaveResult result = writeRows(context, source, std::move(record), request);
        tail.reset();
        if (kept) zr::releaseOutput(stack, env);
        return result;
    });
}

// The pixels of a save that ends the edit, written by the encode half where the request wants it
// run; none: they could not be read.
ZrSaveResult encodeTaken(ZrEngine::Context& context, std::optional<cv::Mat> pixels,
                         std::optional<ZrEditRecord> record, const ZrSaveRequest& request) {
    ZrSaveRequest target{request.path, request.options, request.output};
    std::function<ZrSaveResult()> encode = [&context, pixels = std::move(pixels), record = std::move(record),
                                            target = std::move(target)]() mutable {
        if (!pixels) return unreadableOutput();
        ZrMatRows rows(*pixels);
        ZrSaveResult result = writeRows(context, rows, std::move(record), target);
        // The encode's owner may keep it a while after it ran; the pixels go now.
        pixels.reset();
        return result;
    };
    if (!request.encodeOn) return encode();
    request.encodeOn(std::move(encode));
    ZrSaveResult pending;
    pending.encodePending = true;
    return pending;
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
    // The frames read what it writes without a lock.
    if (gpu::Renderer* renderer = mEngine->renderer.load()) expectOnRendererQueue(*renderer, "loadImage");
    return orFailure(false, [&] {
        ZrEngine::Context& context = *mEngine;
        context.pendingRows.reset();
        context.unreadableReason.clear();
        cv::Mat image;
        if (!loadOrientedImage(path, context.metadata, image, maxSide, reason) || image.empty()) return false;
        // The upload reads the rows as one block.
        if (!image.isContinuous()) image = image.clone();
        context.meanLuminance = meanLuminance(image);
        context.imageAspect = static_cast<float>(image.cols) / static_cast<float>(image.rows);
        context.pendingImage = image;
        return true;
    });
}

bool Engine::loadImageStreamed(const std::string& path, int maxSide, std::string* reason) {
    if (gpu::Renderer* renderer = mEngine->renderer.load()) expectOnRendererQueue(*renderer, "loadImageStreamed");
    return orFailure(false, [&] {
        ZrEngine::Context& context = *mEngine;
        context.pendingRows.reset();
        context.unreadableReason.clear();
        std::unique_ptr<ZrPhotoRows> rows = ZrPhotoRows::open(path, context.metadata, maxSide);
        if (!rows) return loadImage(path, maxSide, reason);
        const ZrSize size = rows->size();
        context.pendingImage.release();
        context.imageAspect = static_cast<float>(size.width) / static_cast<float>(size.height);
        context.pendingRows = std::move(rows);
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

ZrSaveResult Engine::saveImage(const ZrSaveRequest& request) {
    ZrEngine::Context& context = *mEngine;
    // Made before the stack is locked: the recipe is read under the lock.
    std::optional<ZrEditRecord> record = orFailure(std::optional<ZrEditRecord>(), [&] { return editRecord(); });
    if (!context.unreadableReason.empty()) return unreadablePhoto(context.unreadableReason, {});
    if (request.output == ZrSaveOutput::Kept) return saveKept(context, std::move(record), request);
    std::unique_ptr<ZrPhotoRows> photo = orFailure(std::unique_ptr<ZrPhotoRows>(), [&] { return takeLoadedRows(context); });
    if (photo) return saveStreamedPhoto(context, std::move(photo), std::move(record), request);
    std::optional<cv::Mat> loaded = orFailure(std::optional<cv::Mat>(), [&] { return std::optional(takeLoadedImage(context)); });
    if (loaded && !loaded->empty()) {
        if (request.output == ZrSaveOutput::Taken) return encodeTaken(context, std::move(loaded), std::move(record), request);
        ZrMatRows rows(*loaded);
        return writeRows(context, rows, std::move(record), request);
    }
    if (request.output == ZrSaveOutput::Streamed) return saveStreamed(context, std::move(record), request);
    std::optional<cv::Mat> taken = withRenderer(context, "saveImage", std::optional<cv::Mat>(), [&](ZrEnv& env) {
        std::lock_guard lock(context.stack.mutex());
        return std::optional(zr::takeOutput(context.stack, env));
    });
    return encodeTaken(context, std::move(taken), std::move(record), request);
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

void Engine::render() {
    withRenderer(*mEngine, "render", false, [&](ZrEnv& env) {
        uploadPendingRows(*mEngine, env);
        zr::renderFrame(*mEngine, env);
        return true;
    });
}

void Engine::renderOnce() {
    withRenderer(*mEngine, "renderOnce", false, [&](ZrEnv& env) {
        uploadPendingRows(*mEngine, env);
        zr::renderFrameOnce(*mEngine, env);
        return true;
    });
}

void Engine::finishRendering() {
    gpu::Renderer* renderer = mEngine->renderer.load();
    if (!renderer) return;
    expectOnRendererQueue(*renderer, "finishRendering");
    orNothing([&] { renderer->finish(); });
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
