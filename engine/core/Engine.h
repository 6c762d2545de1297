#pragma once

// Engine: the one object through which the application drives the image engine. Every
// operation forwards to the owned context. Failures are results (false, none, -1), never
// exceptions.
//
// Threads: loadImage, render, saveImage, getImage*, refreshFilteredImageSource and
// finishRendering run on the render queue, one at a time. The setters (push, setArgs, pop,
// setView, setZoom, setWinBgColor) may come from another thread while a frame renders; the
// view, argument and stack locks make them safe, and no operation holds two of them at once.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <opencv2/core/mat.hpp>

#include "engine/core/ZrFilterArgs.h"
#include "engine/core/ZrImage.h"

namespace ZrEngine {
class Context;
}

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    ZrEngine::Context* getImpl() { return mEngine.get(); }

    bool loadImage(const std::string& path);
    std::optional<ZrImage> getImage();
    // maxDim -1 or 0: full size.
    std::optional<ZrImage> getImageWithMaxDim(int maxDim);
    static ZrImage matToImage(const cv::Mat& bgra);
    void refreshFilteredImageSource(int maxDim);
    std::optional<ZrImage> getFilteredImage(int lookId);
    bool saveImage(const std::string& path);
    // saveImage in two halves, for callers that overlap encoding with the next frame: the
    // full-size read-back of the output as last rendered (render queue; empty when nothing was
    // rendered), and the metadata update plus encode (any thread, not concurrently with another
    // operation that touches the metadata). saveImage is readBackOutput then writeOutput.
    cv::Mat readBackOutput();
    bool writeOutput(const cv::Mat& bgra, const std::string& path);

    // The index of the top filter afterwards (-1 for an empty stack), pushed or not.
    int push(const std::string& name, const ZrFilterArgsMap& args);
    void setArgs(const ZrFilterArgsMap& args);
    bool pop();
    int count();
    void dump();

    void setView(int mode);
    void setView(int mode, double arg);
    void setZoom(double zoom, double panX, double panY);
    void setWinBgColor(uint32_t bgColor, uint32_t maskColor);
    std::string getTrackString();

    void render();
    void finishRendering();
    void pause();
    void resume();

    double getImageAspect();
    double getLastOutputAspect();

private:
    std::unique_ptr<ZrEngine::Context> mEngine;
};
