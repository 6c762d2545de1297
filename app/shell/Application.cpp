#include "app/shell/Application.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

#include "app/edit/ViewerWindow.h"
#include "app/base/Bg.h"
#include "app/shell/ErrorLog.h"
#include "app/shell/QtRenderContext.h"
#include "engine/api/ZrRecipe.h"
#include "gpu/RendererHolder.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;

struct ViewRequest {
    QString path;
    std::vector<ZrRecipeStep> filters;
};

bool haveDisplay() {
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    return set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY");
}

class ErrorReporter {
public:
    explicit ErrorReporter(bool dialogs) : mDialogs(dialogs) {}

    void report(const QString& message) const {
        errorLog(__FILE__, message.toStdString());
        if (mDialogs) QMessageBox::critical(nullptr, QObject::tr("Tessel"), message);
    }

private:
    bool mDialogs;
};

QSize initialWindowSize() {
    QSize size(1280, 800);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableSize() * 0.9);
    return size;
}

// The viewer on the request, or, without one, on a photo chosen in a file dialog.
int runWindow(char** argv, std::optional<ViewRequest> viewRequest) {
    bool interactive = !viewRequest;
    ViewRequest request = viewRequest.value_or(ViewRequest{});
    if (!haveDisplay()) {
        errorLog(__FILE__, "No display to open a window on (DISPLAY is not set)");
        return kExitFailed;
    }

    QtRenderContext::prepareApplication();
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName("Tessel");
    ErrorReporter errors(interactive);

    if (interactive) {
        request.path = QFileDialog::getOpenFileName(
            nullptr, QObject::tr("Open a photo"), QString(),
            QObject::tr("Images (*.jpg *.jpeg *.png *.heic *.heif *.avif *.tif *.tiff *.webp *.bmp "
                        "*.gif);;All files (*)"));
        if (request.path.isEmpty()) return kExitOk;
    }

    QString problem;
    std::unique_ptr<QtRenderContext> context = QtRenderContext::create(Bg::queue(), &problem);
    if (!context) {
        errors.report(QObject::tr("No OpenGL 3.3 core context: %1").arg(problem));
        return kExitFailed;
    }
    context->installRenderer();

    int status = kExitOk;
    {
        ViewerWindow window(request.path, request.filters);
        QObject::connect(&window, &ViewerWindow::loadFailed, &app, [&](const QString& message) {
            window.shutdown();
            errors.report(message);
            status = kExitFailed;
            QApplication::exit(kExitFailed);
        });
        window.resize(initialWindowSize());
        window.show();
        if (!window.start()) {
            errors.report(window.error());
            return kExitFailed;
        }
        int code = QApplication::exec();
        if (status == kExitOk) status = code;
    }
    RendererHolder::releaseRenderer();
    return status;
}

}  // namespace

int runApplication(int, char** argv) { return runWindow(argv, std::nullopt); }

int runViewer(char** argv, const std::string& path, const std::vector<ZrRecipeStep>& filters) {
    return runWindow(argv, ViewRequest{QFile::decodeName(path.c_str()), filters});
}
