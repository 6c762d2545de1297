#pragma once

// Engine: the one object through which the application drives the image engine. Every
// operation forwards to the owned context. Failures are results (false, none, -1), never
// exceptions.
//
// Threads (the whole map: CONTRIBUTING.md): loadImage, render, renderOnce, saveImage,
// getImage*, refreshFilteredImageSource and finishRendering run on the render queue, one at a
// time; debug builds stop the program when one of them runs off the queue its renderer is bound
// to (Renderer::queue). The setters (push, setArgs, pop,
// setView, setZoom, setWinBgColor) may come from another thread while a frame renders; the
// view, argument and stack locks make them safe, and no operation holds two of them at once.
//
// The renderer: the engine draws with the one it is given by setRenderer and owns none. The
// operations that need the GPU check once, as they start, that there is one, and fail (with the
// line "No renderer for %s") when there is none; the stack operations work without one.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "base/ZrImage.h"
#include "base/ZrSize.h"
#include "engine/api/ZrRecipe.h"
#include "engine/api/ZrSaveRequest.h"
#include "engine/core/IZrFilter.h"
#include "engine/core/ZrControl.h"
#include "engine/core/ZrFilterArgs.h"
#include "engine/io/ZrEditRecord.h"
#include "engine/io/ZrImageIO.h"
#include "engine/io/ZrMetadata.h"

namespace gpu {
class Renderer;
}

namespace ZrEngine {
class Context;
}

struct EngineInternals;

class Engine {
public:
    // Draws with the renderer, when one is given (see setRenderer).
    explicit Engine(gpu::Renderer* renderer = nullptr);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The renderer every GPU operation draws with, or none. Changed only while no frame runs
    // (before the render loop starts and after it stops); the caller keeps it alive meanwhile.
    void setRenderer(gpu::Renderer* renderer);

    // maxSide: the editing size cap; a larger photo is reduced to it (one information line).
    // reason, when given, receives why a load or a write failed, for the user (see ZrImageIO.h).
    bool loadImage(const std::string& path, int maxSide = kZrLoadMaxSide, std::string* reason = nullptr);
    // loadImage for an edit that reads the photo once, top to bottom: renderOnce and a Streamed
    // or Taken save, or a save of an empty stack alone (a one-shot apply). Where the photo
    // decodes band by band to what loadImage gives (ZrPhotoRows.h), it is decoded on a thread of
    // its own a few bands ahead of that reader, the next frame filling the source texture or the
    // save encoding it, so that no whole decoded copy of it exists; otherwise this is loadImage.
    // A decode that fails midway fails the frame, and the save with the decoder's reason
    // (ZrSaveResult::unreadable), leaving no file.
    bool loadImageStreamed(const std::string& path, int maxSide = kZrLoadMaxSide, std::string* reason = nullptr);
    std::optional<ZrImage> getImage();
    // maxDim -1 or 0: full size.
    std::optional<ZrImage> getImageWithMaxDim(int maxDim);
    static ZrImage matToImage(const cv::Mat& bgra);
    void refreshFilteredImageSource(int maxDim);
    std::optional<ZrImage> getFilteredImage(int lookId);
    // The one way to save: the output as last rendered, or, with an empty stack, the image as
    // loaded while no frame has taken it to the GPU yet (exactly what a frame would give; no
    // renderer is needed for it), written to request.path with the save's metadata and, with an
    // edit origin, the edit's record. The request says whether the edit goes on (Kept) or ends
    // with the save (Streamed, Taken); see ZrSaveRequest.h. A Kept save holds the stack lock
    // only while the output is found, so the stack operations of another thread never wait for
    // the encoder. Render queue, but for a Taken save's encode (see encodeOn).
    ZrSaveResult saveImage(const ZrSaveRequest& request);
    // The original photo the edit is made on. With one, every save records the stack as its
    // recipe beside it in the file's XMP (ZrEditRecord.h); with none, saves record nothing.
    // Render queue, like saveImage; loading keeps it.
    void setEditOrigin(std::optional<ZrEditOrigin> origin);

    // The index of the top filter afterwards (-1 for an empty stack), pushed or not.
    int push(const std::string& name, const ZrFilterArgsMap& args);
    // The same for a filter made by the caller, which goes onto the stack under the given name.
    int push(ZrFilterPtr filter, const std::string& name, const ZrFilterArgsMap& args);
    void setArgs(const ZrFilterArgsMap& args);
    bool pop();
    int count();
    void dump();

    // See ZrViewMode; setView(mode) is setView(mode, 0).
    void setView(ZrViewMode mode);
    void setView(ZrViewMode mode, double arg);
    void setZoom(double zoom, double panX, double panY);
    void setWinBgColor(uint32_t bgColor, uint32_t maskColor);
    std::string getTrackString();
    // The stack bottom first as recipe steps: each filter's name and the arguments it was last
    // given (as applied; arguments still pending for the next frame are not in it).
    std::vector<ZrRecipeStep> getRecipe();

    void render();
    // The frame of a one-shot apply whose output a Streamed or Taken save takes next:
    // the whole stack renders, nothing is composed, and the source's GPU copy is released as
    // soon as the bottom filter has read it, so that two image-sized textures suffice for the
    // rest. A last pass that works pixel by pixel is left to the save: a Streamed one renders it
    // band by band into the encoder, so that its input is the only image-sized texture; any
    // other reader renders it whole first. Frames render nothing afterwards until the next
    // loadImage.
    void renderOnce();
    void finishRendering();
    void pause();
    void resume();

    double getImageAspect();
    double getLastOutputAspect();
    // The size of the output as last prepared (see getLastOutputAspect); 0 x 0 before that.
    ZrSize getLastOutputSize();
    ZrViewSettings getViewSettings();
    // The loaded photo's metadata, as a save writes it. Not while loadImage or a save runs.
    const ZrMetadata& getMetadata() const;

private:
    // Tests look inside through it; nothing else does.
    friend struct EngineInternals;

    // What a save records of the edit beside its pixels: none without an edit origin. Reads the
    // recipe under the stack lock.
    std::optional<ZrEditRecord> editRecord();

    std::unique_ptr<ZrEngine::Context> mEngine;
};
