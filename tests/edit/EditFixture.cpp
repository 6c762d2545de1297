#include "tests/edit/EditFixture.h"

#include <vector>

#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "app/base/Bg.h"
#include "app/fui/FuiCells.h"
#include "app/fui/FuiSliderView.h"
#include "app/library/ImageSaver.h"
#include "engine/api/Engine.h"
#include "tests/app/QtTestEnvironment.h"
#include "tests/library/LibraryFixture.h"
#include "tests/support/ChildProcess.h"

namespace test {

// Cells are searched before other widgets, so a cell wins when both carry the name. Visibility is
// judged relative to root, so root itself need not be shown.
QWidget* findNamed(QWidget* root, const QString& name) {
    for (FuiCellBase* cell : root->findChildren<FuiCellBase*>())
        if (cell->accessibleName() == name && cell->isVisibleTo(root)) return cell;
    for (QWidget* widget : root->findChildren<QWidget*>())
        if (widget->accessibleName() == name && widget->isVisibleTo(root)) return widget;
    return nullptr;
}

bool tap(QWidget* root, const QString& name) {
    QWidget* widget = findNamed(root, name);
    if (!widget) {
        ADD_FAILURE() << "no visible control named " << name.toStdString();
        return false;
    }
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    QApplication::processEvents();
    return true;
}

PrivateStateHome::PrivateStateHome(const QString& folder)
    : mWasSet(qEnvironmentVariableIsSet("XDG_STATE_HOME")), mOld(qgetenv("XDG_STATE_HOME")) {
    qputenv("XDG_STATE_HOME", folder.toLocal8Bit());
}

PrivateStateHome::~PrivateStateHome() {
    if (mWasSet)
        qputenv("XDG_STATE_HOME", mOld);
    else
        qunsetenv("XDG_STATE_HOME");
}

bool showEditor(QWidget* editor) {
    editor->resize(800, 600);
    editor->show();
    return QTest::qWaitForWindowExposed(editor);
}

void EditorFixture::SetUp() {
    ASSERT_TRUE(renderContext()) << renderContextError().toStdString();
    useEnglish();
    input = temp.filePath("input.png");
    ASSERT_TRUE(writeGradientPng(input, 320, 240));
}

std::unique_ptr<EditViewController> EditorFixture::openEditor(const QString& saveFolder, const EditStart& start) {
    auto editor = std::make_unique<EditViewController>(
        input, saveFolder.isEmpty() ? temp.filePath("saved") : saveFolder, librarySaver(qApp), start);
    EXPECT_TRUE(showEditor(editor.get()));
    // The shortcuts work in the active window.
    EXPECT_TRUE(activate(editor.get()));
    EXPECT_TRUE(waitFor([&] { return editor->isReady(); })) << "no first frame";
    return editor;
}

FuiSliderView* openSlider(QWidget* root) {
    for (FuiSliderView* slider : root->findChildren<FuiSliderView*>())
        if (slider->isVisibleTo(root)) return slider;
    return nullptr;
}

EditViewController::SavePhoto librarySaver(QObject* owner) {
    auto* saver = new ImageSaver(Bg::queue(), owner);
    return [saver](Engine& engine, const QString& folder, const QString& fileName,
                   EditViewController::SaveCompletion completion) {
        saver->save(engine, folder, fileName, std::move(completion));
    };
}

QPointF brightCentre(const QImage& shown) {
    double x = 0, y = 0, n = 0;
    for (int row = 0; row < shown.height(); ++row)
        for (int column = 0; column < shown.width(); ++column) {
            QRgb pixel = shown.pixel(column, row);
            if (qRed(pixel) > 215 && qGreen(pixel) > 215 && qBlue(pixel) > 215) {
                x += column;
                y += row;
                ++n;
            }
        }
    return n > 0 ? QPointF(x / n / shown.width(), y / n / shown.height()) : QPointF(-1, -1);
}

// At width 400 the first channel runs from 40 to 189 from left to right; the second changes from
// top to bottom, and blue is the constant third.
QByteArray gradientPng(int width, int height, int blue) {
    cv::Mat image(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.at<cv::Vec3b>(y, x) = {uchar(40 + 150 * x / width), uchar(60 + 120 * y / height), uchar(blue)};
    // Adds sharp edges to the smooth picture: for 400 x 300, a light box of 80 x 60 at (50, 37).
    cv::rectangle(image, cv::Rect(width / 8, height / 8, width / 5, height / 5), cv::Scalar(230, 230, 230), cv::FILLED);
    std::vector<uchar> encoded;
    cv::imencode(".png", image, encoded);
    return QByteArray(reinterpret_cast<const char*>(encoded.data()), qsizetype(encoded.size()));
}

bool writeGradientPng(const QString& path, int width, int height) {
    QFile file(path);
    QByteArray png = gradientPng(width, height);
    return file.open(QIODevice::WriteOnly) && file.write(png) == png.size();
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::string sha256Hex(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
}

double maxDifference(const cv::Mat& a, const cv::Mat& b) {
    // Images that cannot be compared count as hugely different, so an upper limit in a test fails
    // on them.
    if (a.empty() || a.size() != b.size() || a.channels() != b.channels()) return 1e9;
    cv::Mat diff;
    cv::absdiff(a, b, diff);
    double max = 0;
    // minMaxLoc() with no mask reads a single channel, so the channels are laid out as one.
    cv::minMaxLoc(diff.reshape(1), nullptr, &max);
    return max;
}

bool applyWithCommandLine(const QString& recipe, const QString& original, const QString& output, std::string* failure) {
    std::vector<std::string> command = {TESSEL_BINARY, "apply", "--recipe", recipe.toStdString(),
                                        original.toStdString(), "-o", output.toStdString()};
    ChildResult run = runChild(command);
    if (run.exitCode == 0) return true;
    std::string line;
    // failure is written only when the exit code is not 0, with the command first so that it can
    // be run by hand.
    for (const std::string& part : command) line += part + " ";
    *failure = line + "\n" + run.out + run.err;
    return false;
}

}  // namespace test
