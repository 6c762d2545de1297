/*
 * Drives the tools through a real window and reads the outcome back from the engine's log. A tap
 * looks a control up by its accessible name, clicks it and lets the resulting events run; a frame
 * requested on the way is rendered on the background queue before the request returns. The stack
 * is then taken from captured dump lines. Engine work that touches the renderer goes through that
 * same queue, both in setup and in teardown.
 */
#include "tests/fui/FuiTestSupport.h"

#include <filesystem>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include "app/base/Bg.h"
#include "app/fui/FuiCells.h"
#include "app/fui/FuiSliderView.h"
#include "app/fui/FuiTranslations.h"
#include "gpu/RendererHolder.h"
#include "tests/app/QtTestEnvironment.h"
#include "tests/support/GlTestSupport.h"
#include "tests/support/LogCapture.h"

namespace test {

// Blocks until the frame is done, so a dump taken afterwards reflects the change that asked for
// it.
void RecordingDelegate::requestRender() {
    ++renders;
    Bg::queue().sync([this] { mEngine.render(); });
}

std::string samplePhotoPath() {
    // Removed when the test program ends.
    struct SampleFile {
        // The process id keeps test programs running side by side from overwriting or deleting
        // each other's file.
        std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("tessel_fui_sample_" + std::to_string(::getpid()) + ".png");
        SampleFile() { cv::imwrite(path.string(), structuredImage({96, 64})); }
        ~SampleFile() { std::filesystem::remove(path); }
    };
    static const SampleFile sample;
    return sample.path.string();
}

FuiHarness::FuiHarness(QSize windowSize) {
    // The tools take their texts when they are made: the English ones, as a user reads them.
    static const bool translated = installFuiTranslations(QLocale(QLocale::English, QLocale::UnitedStates)) != nullptr;
    EXPECT_TRUE(translated);
    root.resize(windowSize);
    root.setWindowTitle("tools");
    // A renderer of its own, as the editing screen makes one when it starts.
    gpu::Renderer* renderer = RendererHolder::getRenderer();
    // Created only if none exists yet, so later harnesses in the program reuse it.
    if (!renderer) renderer = Bg::queue().sync([] { return RendererHolder::createRenderer(); });
    engine.setRenderer(renderer);
    std::string path = samplePhotoPath();
    EXPECT_TRUE(Bg::queue().sync([&] { return engine.loadImage(path); }));
    delegate.requestRender();
    // The tools get plain pointers to the window, engine and delegate, which therefore have to
    // outlive them.
    fui = std::make_unique<Fui>(&root, &engine, &delegate);
    root.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&root));
    // Enter and Escape reach the tools only in the active window.
    root.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&root));
    fui->updateLayout();
}

// The tools go first, while everything they point to is alive. The engine then lets go of the
// shared renderer on the queue that renders with it.
FuiHarness::~FuiHarness() {
    fui.reset();
    QApplication::processEvents();
    Bg::queue().sync([this] { engine.setRenderer(nullptr); });
}

// Tries visible menu entries, then any visible widget, then entries reached by scrolling. A menu
// stays scrolled when the entry is found there, so that a click can land on it.
QWidget* FuiHarness::find(const QString& name) const {
    // Menu entries first: an open slider is named like the entry that opened it.
    for (FuiCellBase* cell : root.findChildren<FuiCellBase*>())
        if (cell->accessibleName() == name && cell->isVisibleTo(&root)) return cell;
    for (QWidget* widget : root.findChildren<QWidget*>())
        if (widget->accessibleName() == name && widget->isVisibleTo(&root)) return widget;
    // An entry scrolled out of sight: scroll the open menus to it, as a user would.
    for (FuiMenuView* menu : root.findChildren<FuiMenuView*>()) {
        if (!menu->isVisibleTo(&root)) continue;
        int start = menu->scrollOffset();
        // Moves one cell at a time and accepts only a cell wholly inside the viewport: at width
        // 100 in a viewport of 800, x 750 is refused and x 650 taken.
        for (int offset = 0; offset <= menu->horizontalScrollBar()->maximum(); offset += menu->cellSize()) {
            menu->scrollTo(offset);
            for (FuiCellBase* cell : menu->visibleCells())
                if (cell->accessibleName() == name && cell->x() >= 0 &&
                    cell->x() + cell->width() <= menu->viewport()->width())
                    return cell;
        }
        // Not in this menu, so it gets its old position back.
        menu->scrollTo(start);
    }
    std::string names;
    for (QWidget* widget : root.findChildren<QWidget*>())
        if (!widget->accessibleName().isEmpty() && widget->isVisibleTo(&root))
            names += " '" + widget->accessibleName().toStdString() + "'";
    ADD_FAILURE() << "no visible control named " << name.toStdString() << "; shown:" << names;
    return nullptr;
}

// Neither scrolls nor records a failure, so it can also check that a control is absent.
bool FuiHarness::isShown(const QString& name) const {
    for (QWidget* widget : root.findChildren<QWidget*>())
        if (widget->accessibleName() == name && widget->isVisibleTo(&root)) return true;
    return false;
}

void FuiHarness::tap(const QString& name) {
    QWidget* widget = find(name);
    if (!widget) return;
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    QApplication::processEvents();
}

FuiSliderView* FuiHarness::openSlider() const {
    for (FuiSliderView* slider : root.findChildren<FuiSliderView*>())
        if (slider->isVisibleTo(&root)) return slider;
    return nullptr;
}

void FuiHarness::slide(double position) {
    FuiSliderView* slider = openSlider();
    if (!slider) {
        ADD_FAILURE() << "no slider is open";
        return;
    }
    slider->userSetValue(position);
    QApplication::processEvents();
}

// Looks the button up by its translated text, which relies on the translations the constructor
// installs.
void FuiHarness::ok() { tap(qtTrId("fui_ok")); }

void FuiHarness::cancel() { tap(qtTrId("fui_cancel")); }

// The capture has to exist before the dump, or the lines would be missed.
std::vector<std::string> FuiHarness::stack() {
    LogCapture capture;
    engine.dump();
    std::vector<std::string> lines;
    ZrViewSettings view = engine.getViewSettings();
    if (view.viewMode != ZrViewMode::plain)
        lines.push_back(zr::formatText("view %d rot %.2f", static_cast<int>(view.viewMode), view.rotAngle));
    for (const std::string& line : capture.lines()) {
        // "I   adjust: ..." -> "adjust: ..."
        size_t text = line.find_first_not_of(' ', 2);
        // The search starts at index 2, past the level letter: in "I   adjust: ..." the text
        // begins at 4. A line with nothing but blanks there is kept whole.
        lines.push_back(text == std::string::npos ? line : line.substr(text));
    }
    return lines;
}

}  // namespace test
