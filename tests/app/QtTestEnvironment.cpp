#include "tests/app/QtTestEnvironment.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include "app/base/Bg.h"
#include "app/shell/QtRenderContext.h"
#include "gpu/RendererHolder.h"
#include "tests/app/VirtualDisplay.h"

namespace {

// A temporary folder of this test program's own, so that programs running at the same time
// never replace or delete each other's files there (the grid's copy of the photo being edited).
// The program's caches, settings and data go below it too: no test reads what an earlier one
// left (a library index, a grid setting, the trash), and none writes into the user's. Mesa's
// shader cache stays where it was, so that the programs are not compiled again in every test.
struct PrivateTempFolder {
    std::string path;

    void make() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tessel-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) return;
        path = pattern;
        setenv("TMPDIR", path.c_str(), 1);
        if (!std::getenv("MESA_SHADER_CACHE_DIR")) {
            const char* cache = std::getenv("XDG_CACHE_HOME");
            const char* home = std::getenv("HOME");
            std::string shaders = cache && *cache ? cache : std::string(home ? home : "/tmp") + "/.cache";
            setenv("MESA_SHADER_CACHE_DIR", (shaders + "/mesa_shader_cache").c_str(), 1);
        }
        for (const char* variable : {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
            const std::string folder = path + "/" + variable;
            std::filesystem::create_directories(folder);
            setenv(variable, folder.c_str(), 1);
        }
    }
    ~PrivateTempFolder() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
};

struct State {
    // Members are destroyed last to first, so the display outlives the Qt objects and the folder
    // goes last.
    PrivateTempFolder temp;
    test::VirtualDisplay display;
    std::unique_ptr<QApplication> application;
    std::unique_ptr<QtRenderContext> context;
    QString contextError;
};

State& state() {
    static State instance;
    return instance;
}

// QApplication keeps referring to argc and argv, so both must outlive it.
int gArgc = 1;
char gProgram[] = "tessel_app_tests";
char* gArgv[] = {gProgram, nullptr};

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        State& s = state();
        s.temp.make();
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        std::string error;
        if (!s.display.ensure(&error)) {
            s.contextError = QString::fromStdString(error);
            return;
        }
        QtRenderContext::prepareApplication();
        s.application = std::make_unique<QApplication>(gArgc, gArgv);
        s.context = QtRenderContext::create(Bg::queue(), &s.contextError);
        if (s.context) s.context->installRenderer();
    }

    void TearDown() override {
        State& s = state();
        // The renderer goes before the context, and the context before the application.
        RendererHolder::releaseRenderer();
        s.context.reset();
        s.application.reset();
    }
};

[[maybe_unused]] ::testing::Environment* const gEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

namespace test {

QtRenderContext* renderContext() { return state().context.get(); }

QString renderContextError() { return state().contextError; }

bool waitFor(const std::function<bool()>& condition, double seconds) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        // The condition is tested before the clock, so even a wait of 0 seconds gets one look at
        // it.
        if (timer.elapsed() > seconds * 1000) return false;
        QTest::qWait(5);
    }
    return true;
}

}  // namespace test
