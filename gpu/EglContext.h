#pragma once

// A headless OpenGL 3.3 core context: EGL's surfaceless platform, desktop GL, no surface.
// Tests and the command line render with it; the application uses its toolkit's context
// instead. A context is current on one thread at a time: create it on the thread that renders
// (the render queue) and use it there.

#include <memory>

namespace gpu {

class EglContext {
public:
    // Where a context lives. Each display has a renderer of its own in the driver: on llvmpipe
    // the rasteriser threads belong to the display, and the contexts of one display take turns
    // on them. The software device is a second display beside the surfaceless one, for work
    // that should rasterise at the same time; where there is no such device it is the
    // surfaceless display.
    enum class Display { surfaceless, softwareDevice };

    // A new context, current on the calling thread; nullptr (with one error line) when none
    // can be made.
    static std::unique_ptr<EglContext> create(Display display = Display::surfaceless);
    ~EglContext();
    EglContext(const EglContext&) = delete;
    EglContext& operator=(const EglContext&) = delete;

    bool makeCurrent();

private:
    EglContext(void* display, void* context) : mDisplay(display), mContext(context) {}

    void* mDisplay;
    void* mContext;
};

}  // namespace gpu
