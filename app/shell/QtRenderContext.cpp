/*
 * Prepares a core-profile GL context for the render queue. The off-screen surface is made on the
 * caller's thread, as Qt wants it on the GUI thread, while the context is created, made current
 * and later deleted on the queue's thread. Sharing with Qt's global context lets widgets use its
 * textures.
 */
#include "app/shell/QtRenderContext.h"

#include <epoxy/gl.h>

#include <QCoreApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>

#include "gpu/GlRenderer.h"
#include "gpu/RendererHolder.h"

void QtRenderContext::prepareApplication() {
    // Makes the QApplication constructor create the global share context that create() looks up.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setDepthBufferSize(0);
    format.setStencilBufferSize(0);
    QSurfaceFormat::setDefaultFormat(format);
}

QtRenderContext::QtRenderContext(zr::SerialQueue& queue, std::unique_ptr<QOffscreenSurface> surface)
    : mQueue(queue), mSurface(std::move(surface)) {}

std::unique_ptr<QtRenderContext> QtRenderContext::create(zr::SerialQueue& queue, QString* error) {
    QOpenGLContext* shared = QOpenGLContext::globalShareContext();
    if (shared == nullptr) {
        *error = QStringLiteral("no shared OpenGL context (is OpenGL available on this display?)");
        return nullptr;
    }
    auto surface = std::make_unique<QOffscreenSurface>();
    surface->setFormat(QSurfaceFormat::defaultFormat());
    surface->create();
    if (!surface->isValid()) {
        *error = QStringLiteral("cannot create an off-screen OpenGL surface");
        return nullptr;
    }
    std::unique_ptr<QtRenderContext> context(new QtRenderContext(queue, std::move(surface)));
    QOffscreenSurface* offscreen = context->mSurface.get();
    *error = queue.sync([&]() -> QString {
        // Owned by a smart pointer until release(), so each early return deletes the context on
        // the queue's thread.
        auto made = std::make_unique<QOpenGLContext>();
        made->setShareContext(shared);
        made->setFormat(QSurfaceFormat::defaultFormat());
        if (!made->create()) return QStringLiteral("cannot create an OpenGL context");
        // The driver may grant another format than the one asked for, so the real one is checked:
        // 4.5 core passes, 3.2 fails.
        QSurfaceFormat format = made->format();
        if (format.version() < qMakePair(3, 3) || format.profile() != QSurfaceFormat::CoreProfile)
            return QStringLiteral("OpenGL 3.3 core is not available (got %1.%2)")
                .arg(format.majorVersion())
                .arg(format.minorVersion());
        if (!made->makeCurrent(offscreen))
            return QStringLiteral("cannot make the OpenGL context current");
        context->mDescription = QStringLiteral("%1, %2").arg(
            reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
            reinterpret_cast<const char*>(glGetString(GL_VERSION)));
        context->mContext = made.release();
        return {};
    });
    // On failure mContext is still null, so the destructor has no context to delete.
    if (!error->isEmpty()) return nullptr;
    return context;
}

QtRenderContext::~QtRenderContext() {
    // The factory goes first, so that it makes no further renderer for a context about to be
    // deleted.
    RendererHolder::setFactory(nullptr);
    mQueue.sync([this] {
        if (mContext == nullptr) return;
        mContext->doneCurrent();
        delete mContext;
        mContext = nullptr;
    });
}

void QtRenderContext::installRenderer() {
    zr::SerialQueue& queue = mQueue;
    // Captures the queue and not this object, so the queue must outlive the factory.
    RendererHolder::setFactory([&queue] { return std::make_unique<gpu::GlRenderer>(queue); });
}
