#include "app/shell/Application.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QStringList>

#include "app/edit/ViewerWindow.h"
#include "app/base/Bg.h"
#include "app/shell/ErrorLog.h"
#include "app/shell/QtRenderContext.h"
#include "engine/api/ZrRecipe.h"
#include "gpu/RendererHolder.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "Usage: tessel view FILE [--filter NAME:ARG=VALUE,...]...\n"
    "       tessel                      (choose the photo in a file dialog)\n"
    "\n"
    "Opens FILE in a window with the filters applied in the order given (see `tessel filters`).\n"
    "\n"
    "In the window: the wheel or a touchpad pinch zooms about the pointer, dragging pans, a\n"
    "double click switches between the fitted photo and one photo pixel per screen pixel;\n"
    "S (or the Split button) cycles the comparison with the original: left/right, top/bottom,\n"
    "off; Escape closes.\n";

struct ViewRequest {
    QString path;
    std::vector<ZrRecipeStep> filters;
};

struct Parsed {
    std::optional<ViewRequest> request;
    int exitCode = kExitOk;  // when there is no request
};

int usageError(const std::string& message) {
    std::fprintf(stderr, "tessel view: %s\nRun 'tessel view --help' for more.\n", message.c_str());
    return kExitUsage;
}

// The arguments after "view".
Parsed parseViewArguments(const QStringList& arguments) {
    Parsed parsed;
    ViewRequest request;
    bool havePath = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, stdout);
            return parsed;
        }
        std::optional<QString> flag;
        if (argument == "--filter") {
            if (i + 1 == arguments.size()) {
                parsed.exitCode = usageError("--filter needs NAME:ARG=VALUE,...");
                return parsed;
            }
            flag = arguments[++i];
        } else if (argument.startsWith("--filter=")) {
            flag = argument.mid(9);
        }
        if (flag) {
            ZrRecipeParse step = parseFilterFlag(flag->toStdString());
            if (!step.ok()) {
                parsed.exitCode = usageError(step.error);
                return parsed;
            }
            request.filters.insert(request.filters.end(), step.steps.begin(), step.steps.end());
            continue;
        }
        if (argument.startsWith('-') && argument != "-") {
            parsed.exitCode = usageError("unknown option " + argument.toStdString());
            return parsed;
        }
        if (havePath) {
            parsed.exitCode = usageError("only one FILE can be viewed");
            return parsed;
        }
        request.path = argument;
        havePath = true;
    }
    if (!havePath) {
        parsed.exitCode = usageError("FILE is missing");
        return parsed;
    }
    std::string problem = checkRecipeSteps(request.filters);
    if (!problem.empty()) {
        parsed.exitCode = usageError(problem);
        return parsed;
    }
    parsed.request = std::move(request);
    return parsed;
}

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

}  // namespace

int runApplication(int argc, char** argv) {
    // The arguments are read before any window system is touched, so usage errors need no
    // display. Qt's own command-line options are not taken (its environment variables are).
    bool interactive = argc < 2;
    ViewRequest request;
    if (!interactive) {
        QStringList arguments;
        for (int i = 2; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
        Parsed parsed = parseViewArguments(arguments);
        if (!parsed.request) return parsed.exitCode;
        request = std::move(*parsed.request);
    }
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
