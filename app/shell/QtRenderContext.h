#pragma once

// The render queue's GL context in the application: a Qt context in the widgets' share group,
// current on the queue's thread on an off-screen surface, so that the renderer's textures
// (the preview's drawables among them) can be sampled by the preview widget.
//
//   QtRenderContext::prepareApplication();   // before QApplication exists
//   QApplication app(argc, argv);
//   auto context = QtRenderContext::create(Bg::queue(), &error);
//   if (!context) ...;                        // no GL 3.3 core context: error says why
//   context->installRenderer();               // RendererHolder now makes GlRenderers on it
//   ...
//   context.reset();                          // after the renderer is released
//
// Create and destroy it on the GUI thread.

#include <memory>

#include <QString>

#include "base/SerialQueue.h"

class QOffscreenSurface;
class QOpenGLContext;

class QtRenderContext {
public:
    // Context sharing and the OpenGL 3.3 core default format; only valid before QApplication.
    static void prepareApplication();

    static std::unique_ptr<QtRenderContext> create(zr::SerialQueue& queue, QString* error);
    ~QtRenderContext();
    QtRenderContext(const QtRenderContext&) = delete;
    QtRenderContext& operator=(const QtRenderContext&) = delete;

    // Makes RendererHolder create GlRenderers on the queue.
    void installRenderer();
    // The GL renderer and version, e.g. "llvmpipe (LLVM 15.0.6, 256 bits), 4.5 (Core Profile) Mesa".
    const QString& description() const { return mDescription; }

private:
    QtRenderContext(zr::SerialQueue& queue, std::unique_ptr<QOffscreenSurface> surface);

    zr::SerialQueue& mQueue;
    std::unique_ptr<QOffscreenSurface> mSurface;
    QOpenGLContext* mContext = nullptr;  // lives on the queue's thread
    QString mDescription;
};
