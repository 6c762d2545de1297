#include "app/shell/Application.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QMessageBox>
#include <QScreen>

#include "app/base/Bg.h"
#include "app/base/ErrorLog.h"
#include "app/base/GridProbe.h"
#include "app/base/Translations.h"
#include "app/edit/EditStart.h"
#include "app/edit/EditViewController.h"
#include "app/edit/PreviewTexts.h"
#include "app/library/LibraryAccess.h"
#include "app/library/PhotoLibrary.h"
#include "app/shell/NavigationController.h"
#include "app/shell/QtRenderContext.h"
#include "app/shell/QuitOnSignals.h"
#include "engine/api/ZrRecipe.h"
#include "gpu/RendererHolder.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// QT_QPA_PLATFORM alone is enough, since a Qt platform such as offscreen needs no display server.
// A variable set to an empty text counts as unset.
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
        if (mDialogs) QMessageBox::critical(nullptr, qtTrId("app_name"), message);
    }

private:
    bool mDialogs;
};

QSize initialWindowSize() {
    QSize size(1280, 800);
    // Caps each side at 90% of the free screen area: 1366x768 available gives 1229x691, while
    // 1920x1080 leaves 1280x800. Without a screen the default stands.
    if (QScreen* screen = QGuiApplication::primaryScreen()) size = size.boundedTo(screen->availableSize() * 0.9);
    return size;
}

int usageError(const char* message) {
    std::fprintf(stderr, "tessel: %s\nRun 'tessel --help' for more.\n", message);
    return kExitUsage;
}

// The library folder of `tessel [--library DIR]`, or the exit status of a usage error.
int parseLibraryRoot(int argc, char** argv, QString& root) {
    root = defaultLibraryRoot();
    // -1 means carry on, as the exit statuses are not negative.
    if (argc < 2) return -1;
    QString first = QString::fromLocal8Bit(argv[1]);
    bool separate = first == "--library";
    if (!separate && !first.startsWith("--library=")) return usageError("unknown option");
    // Ten is the length of "--library=", so --library=/a gives /a. A missing or empty folder in
    // either form ends as an empty root and is refused below.
    root = separate ? (argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString()) : first.mid(10);
    if (root.isEmpty()) return usageError("--library needs a folder");
    if (argc > (separate ? 3 : 2)) return usageError("--library takes no other argument");
    return -1;
}

// The application object and the render queue's GL context.
class Session {
public:
    // Qt is told of one argument, so it does not parse the program's own options. Translations are
    // installed before the display name is looked up with qtTrId.
    Session(char** argv, bool dialogs) : mArgc(1), mApp(mArgc, argv), mErrors(dialogs) {
        QApplication::setApplicationName("tessel");
        QApplication::setOrganizationName("tessel");  // settings in ~/.config/tessel/tessel.conf
        installTranslations();
        QApplication::setApplicationDisplayName(qtTrId("app_name"));
        QApplication::setWindowIcon(QIcon(":/assets/app_icon.svg"));
    }

    // False (reported) when no OpenGL 3.3 core context can be made.
    bool makeRenderContext() {
        QString problem;
        mContext = QtRenderContext::create(Bg::queue(), &problem);
        if (!mContext) {
            mErrors.report(QObject::tr("No OpenGL 3.3 core context: %1").arg(problem));
            return false;
        }
        mContext->installRenderer();
        return true;
    }

    // The renderer is released in the body, before the members go. Then mContext, declared last,
    // is destroyed first, while mApp still exists.
    ~Session() { RendererHolder::releaseRenderer(); }

    const ErrorReporter& errors() const { return mErrors; }
    // The event loop until the window is closed or a signal asks the process to end.
    int exec() {
        int code = QApplication::exec();
        return QuitOnSignals::received() != 0 ? 128 + QuitOnSignals::received() : code;
    }

private:
    int mArgc;
    QApplication mApp;
    ErrorReporter mErrors;
    QuitOnSignals mQuitOnSignals;
    std::unique_ptr<QtRenderContext> mContext;
};

}  // namespace

int runApplication(int argc, char** argv) {
    // The arguments are read before any window system is touched, so usage errors need no
    // display. Qt's own command-line options are not taken (its environment variables are).
    QString root;
    if (int status = parseLibraryRoot(argc, argv, root); status >= 0) return status;
    if (!haveDisplay()) {
        errorLog(__FILE__, "No display to open a window on (DISPLAY is not set)");
        return kExitFailed;
    }
    QtRenderContext::prepareApplication();
    Session session(argv, true);
    if (!session.makeRenderContext()) return kExitFailed;
    // The user's own Pictures folder is made on first use, as a save would make it; a folder
    // named with --library must exist.
    if (root == defaultLibraryRoot()) QDir().mkpath(root);
    NavigationController window(root, QCoreApplication::applicationFilePath());
    window.resize(initialWindowSize());
    window.show();
    installGridProbe(&window.library());
    window.start();
    return session.exec();
}

int runEditor(char** argv, const std::string& path, const std::vector<ZrRecipeStep>& filters) {
    if (!haveDisplay()) {
        errorLog(__FILE__, "No display to open a window on (DISPLAY is not set)");
        return kExitFailed;
    }
    QtRenderContext::prepareApplication();
    // Failures go to standard error: the caller of a command waits for its status, not a dialog.
    Session session(argv, false);
    if (!session.makeRenderContext()) return kExitFailed;
    QString root = defaultLibraryRoot();
    QDir().mkpath(root);
    NavigationController window(root, QCoreApplication::applicationFilePath());
    window.resize(initialWindowSize());
    window.show();
    window.start();
    QString photo = QFile::decodeName(path.c_str());
    EditStart start;
    start.steps = filters;
    // No copy: the editor only reads the photo.
    window.openEditor(photo, start);
    int status = kExitOk;
    QObject::connect(window.editor(), &EditViewController::loadFailed, qApp, [&](const QString& reason) {
        QString message = edit::text(edit::kCannotOpen).arg(photo);
        if (!reason.isEmpty()) message += ": " + reason;
        session.errors().report(message);
        status = kExitFailed;
        QApplication::exit(kExitFailed);
    });
    int code = session.exec();
    return status == kExitOk ? code : status;
}
