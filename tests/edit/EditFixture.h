#pragma once

// What the editing screen's end-to-end tests share: the generated photo and the independent
// reference, the command line applying the same recipe to the original, saving as the
// application saves, and finding the photo and the controls on screen.

#include <memory>
#include <string>

#include <QByteArray>
#include <QPointF>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "app/edit/EditViewController.h"

class FuiSliderView;
class QImage;
class QObject;
class QWidget;

namespace test {

// The visible widget of that accessible name under root (the tools' cells first), scrolling no
// menus; null when there is none.
QWidget* findNamed(QWidget* root, const QString& name);
// A mouse click on it; false, with a test failure, when there is none.
bool tap(QWidget* root, const QString& name);
// The open tool's visible slider under root; null when none is open.
FuiSliderView* openSlider(QWidget* root);

// Saves the way the application does: through the library's saver (owned by owner) on the
// render queue.
EditViewController::SavePhoto librarySaver(QObject* owner);

// Where the gradient photo's bright block (its top-left part) lies in a picture of the preview:
// the centre of its bright pixels as fractions of the width and height; (-1, -1) when none shows.
QPointF brightCentre(const QImage& shown);

// Points XDG_STATE_HOME, where the kept edits go, at folder while it lives; then puts back the
// value before it, or none.
class PrivateStateHome {
public:
    explicit PrivateStateHome(const QString& folder);
    ~PrivateStateHome();
    PrivateStateHome(const PrivateStateHome&) = delete;
    PrivateStateHome& operator=(const PrivateStateHome&) = delete;

private:
    bool mWasSet;
    QByteArray mOld;
};

// The editor shown at 800 x 600; false when it is never exposed.
bool showEditor(QWidget* editor);

// What the editing screen's window tests start from: a real GL context, English texts, the
// gradient photo as the editor's input in a folder of the test's own, and the kept edits in a
// state folder inside it.
class EditorFixture : public ::testing::Test {
protected:
    void SetUp() override;
    // The editor on the input, shown, active and with its first frame on screen; test failures
    // when it is not.
    std::unique_ptr<EditViewController> openEditor(const QString& saveFolder = {}, const EditStart& start = {});

    QTemporaryDir temp;
    PrivateStateHome stateHome{temp.filePath("state")};
    QString input;
};

// A photo with a diagonal gradient and a bright block, so that crops, exposure and pixel
// positions all show; blue sets the constant channel, for photos that must differ.
QByteArray gradientPng(int width, int height, int blue = 90);
// That photo written to path; false when it cannot be.
bool writeGradientPng(const QString& path, int width, int height);

// The whole file; empty when it cannot be read.
QByteArray readFile(const QString& path);
// The SHA-256 of bytes in lower-case hex, as an edit record keeps its original's fingerprint.
std::string sha256Hex(const QByteArray& bytes);

// Largest difference of any channel between two images of the same size (huge when the sizes
// or channel counts differ).
double maxDifference(const cv::Mat& a, const cv::Mat& b);

// `tessel apply --recipe recipe original -o output`; false with the command and its output in
// failure.
bool applyWithCommandLine(const QString& recipe, const QString& original, const QString& output, std::string* failure);

}  // namespace test
