#pragma once

// The tools as a user meets them: a window with the tool area at its bottom, over a real engine
// with a photo loaded, and a delegate that renders every requested frame at once (so the
// engine's stack dump shows each change) and records what the tools ask of the screen.
//
//   test::FuiHarness harness;                       // shown, photo loaded
//   harness.tap("Adjust");                          // clicks the visible control of that name
//   harness.slide(0.25);                            // the open slider, as a user moves it
//   harness.stack();                                // {"1 filters", "adjust: ..."}

#include <memory>
#include <string>
#include <vector>

#include <QString>
#include <QWidget>

#include "app/fui/Fui.h"
#include "app/fui/FuiDelegate.h"
#include "engine/api/Engine.h"

class FuiSliderView;

namespace test {

class RecordingDelegate : public FuiDelegate, public FuiCropPreview {
public:
    explicit RecordingDelegate(Engine& engine) : mEngine(engine) {}

    void requestRender() override;
    void showCropView(bool show) override { cropViews.push_back(show); }
    void showFuiTitle(const QString& title) override { titles.push_back(title); }
    FuiCropPreview* preview() override { return this; }
    void setCropMode(FuiCrop::Mode mode) override { cropModes.push_back(mode); }
    FuiCrop::Rect cropArgs() const override { return cropRect; }

    int renders = 0;
    std::vector<bool> cropViews;
    std::vector<QString> titles;
    std::vector<FuiCrop::Mode> cropModes;
    FuiCrop::Rect cropRect{0.1, 0.2, 0.5, 0.6};

private:
    Engine& mEngine;
};

// A 96 x 64 photo with smooth colours, written once per test program.
std::string samplePhotoPath();

class FuiHarness {
public:
    explicit FuiHarness(QSize windowSize = {800, 600});
    ~FuiHarness();

    // The visible widget with this accessible name; fails the test when there is none.
    QWidget* find(const QString& name) const;
    bool isShown(const QString& name) const;
    // A click on the visible widget of that name, then the events it caused.
    void tap(const QString& name);
    // The open slider moved by the user to a position.
    void slide(double position);
    FuiSliderView* openSlider() const;
    void ok();
    void cancel();
    // The engine's filter stack as its dump prints it, without the level letters.
    std::vector<std::string> stack();

    QWidget root;
    Engine engine;
    RecordingDelegate delegate{engine};
    std::unique_ptr<Fui> fui;
};

}  // namespace test
