// Copying an edit in the grid, pasting it on several photos, taking the paste back, and
// exporting the selection, in a real window with real `tessel apply` children: the pasted
// results are the pixels that `tessel apply` of the same recipe gives, the take-back trashes
// exactly what the paste made, a hostile photo fails alone with its cause, and an export
// reduces, converts, never overwrites, and leaves nothing half-written when cancelled.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSysInfo>
#include <QTest>

#include <exiv2/exiv2.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "app/edit/RecipeFile.h"
#include "app/library/ContinuableEdit.h"
#include "app/library/FileNames.h"
#include "app/library/GridActions.h"
#include "app/library/MainViewController.h"
#include "app/library/PhotoGridModel.h"
#include "app/library/PhotoLibrary.h"
#include "app/shell/NavigationController.h"
#include "engine/api/ZrRecipe.h"
#include "engine/io/ZrColorProfile.h"
#include "engine/io/ZrImageIO.h"
#include "tests/app/QtTestEnvironment.h"
#include "tests/library/LibraryFixture.h"
#include "tests/limits/HostileFiles.h"

namespace {

const std::vector<ZrRecipeStep> kLookSteps = {{"adjust", {{"contrast", 0.8}, {"saturation", 0.3}}},
                                              {"vignette", {{"val", 0.6}}}};
const ZrRecipeStep kCropStep = {"crop", {{"x", 0.25}, {"y", 0.0}, {"w", 0.5}, {"h", 1.0}}};

// A photo with texture, so that a wrong filter, crop or reduction shows in its pixels.
QByteArray texturedPng(int width, int height, int seed) {
    cv::Mat photo(height, width, CV_8UC3);
    cv::RNG random(static_cast<uint64_t>(seed));
    random.fill(photo, cv::RNG::UNIFORM, 0, 256);
    cv::GaussianBlur(photo, photo, cv::Size(0, 0), 2.0);
    std::vector<uchar> encoded;
    cv::imencode(".png", photo, encoded);
    return QByteArray(reinterpret_cast<const char*>(encoded.data()), qsizetype(encoded.size()));
}

// Records an edit in photo's XMP as a save of the editor does.
void recordEdit(const QString& photo, const std::vector<ZrRecipeStep>& steps) {
    Exiv2::XmpParser::initialize();
    Exiv2::XmpProperties::registerNs("urn:tessel:edit:1.0/", "tessel");
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(photo).toStdString());
    image->readMetadata();
    image->xmpData()["Xmp.tessel.recipe"] = serializeRecipe(steps);
    image->xmpData()["Xmp.tessel.original"] = "source-original.png";
    image->xmpData()["Xmp.tessel.originalSha256"] = std::string(64, '0');
    image->writeMetadata();
}

double largestDifference(const cv::Mat& a, const cv::Mat& b) {
    if (a.empty() || a.size() != b.size() || a.type() != b.type()) return 1e9;
    double largest = 0;
    cv::minMaxLoc(cv::abs(a - b), nullptr, &largest);
    return largest;
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every control of the dialog has a name for assistive technology.
void expectNamedControls(QWidget* dialog) {
    for (QWidget* control : dialog->findChildren<QWidget*>()) {
        const bool isControl = qobject_cast<QAbstractButton*>(control) || qobject_cast<QComboBox*>(control) ||
                               qobject_cast<QSpinBox*>(control) || qobject_cast<QLineEdit*>(control) ||
                               qobject_cast<QProgressBar*>(control);
        if (!isControl || !control->isVisibleTo(dialog) || control->parent()->inherits("QAbstractSpinBox") ||
            control->parent()->inherits("QComboBox"))
            continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
        ASSERT_NE(accessible, nullptr);
        EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty()) << control->metaObject()->className();
    }
}

class GridActionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(test::renderContextError().contains("Xvfb")) << test::renderContextError().toStdString();
        test::useEnglish();
    }

    void open(int expectedPhotos) {
        ASSERT_TRUE(test::openLibraryWindow(window, folder.root(), {900, 700}));
        ASSERT_TRUE(test::waitFor([&] { return window->library().isLoaded(); }));
        ASSERT_TRUE(test::waitFor([&] { return grid()->model()->rowCount() == expectedPhotos; }));
        actions()->setTesselProgram(TESSEL_BINARY);
        grid()->grid()->setSelectionMode(QAbstractItemView::ExtendedSelection);
        ASSERT_TRUE(test::activate(window.get()));
        grid()->grid()->setFocus();
    }

    MainViewController* grid() const { return window->grid(); }
    GridActions* actions() const { return grid()->gridActions(); }
    QModelIndex indexOf(const QString& path) const { return grid()->model()->index(grid()->model()->rowOf(path)); }

    void makeCurrent(const QString& path) {
        grid()->grid()->selectionModel()->setCurrentIndex(indexOf(path), QItemSelectionModel::ClearAndSelect);
    }
    void select(const QStringList& paths) {
        QItemSelectionModel* selection = grid()->grid()->selectionModel();
        selection->clearSelection();
        for (const QString& path : paths) selection->select(indexOf(path), QItemSelectionModel::Select);
    }
    // As the user does: the message or summary shown is dismissed first, and the keys go to
    // the grid again.
    void press(int key, Qt::KeyboardModifiers modifiers) {
        if (QMessageBox* shown = actions()->message()) {
            shown->accept();
            EXPECT_TRUE(test::waitFor([&] { return !actions()->message() || !actions()->message()->isVisible(); }));
        }
        EXPECT_TRUE(test::activate(window.get()));
        grid()->grid()->setFocus();
        QTest::keyClick(grid()->grid(), Qt::Key(key), modifiers);
    }

    // Runs the batch the open dialog's accept starts, to its summary; the summary's text.
    QString acceptAndWait(QDialog* dialog, QAbstractButton* accept) {
        QSignalSpy finished(actions(), &GridActions::batchFinished);
        EXPECT_TRUE(dialog->isVisible());
        accept->click();
        EXPECT_TRUE(test::waitFor([&] { return finished.count() == 1; }, 120));
        return actions()->message() ? actions()->message()->text() : QString();
    }

    QString referenceApply(const QString& input, const std::vector<ZrRecipeStep>& steps, const QString& output) {
        const QString recipe = scratch.filePath("reference.json");
        EXPECT_TRUE(writeRecipeFile(recipe, steps));
        QProcess apply;
        apply.start(TESSEL_BINARY, {"apply", input, "-o", output, "--recipe", recipe});
        EXPECT_TRUE(apply.waitForFinished(60000));
        EXPECT_EQ(apply.exitCode(), 0) << apply.readAllStandardError().toStdString();
        return output;
    }

    test::PrivateXdgFolders xdg;
    test::LibraryFolder folder;
    QTemporaryDir scratch;
    std::unique_ptr<NavigationController> window;
};

TEST_F(GridActionsTest, APastedEditIsWhatApplyOfItsRecipeWritesWithTheCropOnlyWhenAsked) {
    QStringList photos;
    for (int i = 0; i < 3; ++i)
        photos << folder.addBytes(QString("Trips/photo%1.png").arg(i), texturedPng(120 + 20 * i, 90, i), 1'600'000'000 + i);
    const QString source = folder.addBytes("Tessel/source-edit.png", texturedPng(80, 60, 9), 1'500'000'000);
    recordEdit(source, {kLookSteps[0], kCropStep, kLookSteps[1]});
    const QString plain = folder.addBytes("plain.png", texturedPng(40, 30, 8), 1'400'000'000);
    open(5);

    // A photo that records no edit has nothing to copy, and says so.
    makeCurrent(plain);
    press(Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(actions()->message());
    EXPECT_TRUE(actions()->message()->text().contains("plain.png")) << actions()->message()->text().toStdString();
    EXPECT_FALSE(actions()->copied());

    makeCurrent(source);
    press(Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(actions()->copied());
    const QString saveFolder = window->library().saveFolder();
    struct Case {
        const char* what;
        bool includeCrop;
        std::vector<ZrRecipeStep> expected;
        QString suffix;  // of the names the editor's saves give
    } cases[] = {
        {"crop left out", false, kLookSteps, "-edit.png"},
        {"crop included", true, {kLookSteps[0], kCropStep, kLookSteps[1]}, "-edit-2.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        select(photos);
        press(Qt::Key_V, Qt::ControlModifier);
        ASSERT_TRUE(actions()->pasteDialog());
        expectNamedControls(actions()->pasteDialog());
        QCheckBox* crop = actions()->pasteDialog()->cropBox();
        EXPECT_TRUE(crop->isEnabled());
        EXPECT_FALSE(crop->isChecked());
        crop->setChecked(c.includeCrop);
        const QString summary = acceptAndWait(actions()->pasteDialog(), actions()->pasteDialog()->pasteButton());
        EXPECT_TRUE(summary.contains("3 of 3")) << summary.toStdString();
        for (int i = 0; i < 3; ++i) {
            const QString pasted = QString("%1/photo%2%3").arg(saveFolder).arg(i).arg(c.suffix);
            ASSERT_TRUE(QFile::exists(pasted)) << pasted.toStdString();
            const QString reference = referenceApply(photos[i], c.expected, scratch.filePath(QString("ref%1.png").arg(i)));
            cv::Mat got = cv::imread(pasted.toStdString(), cv::IMREAD_UNCHANGED);
            cv::Mat want = cv::imread(reference.toStdString(), cv::IMREAD_UNCHANGED);
            // The same renderer and recipe, losslessly stored: equal to a level of rounding.
            EXPECT_LE(largestDifference(got, want), 1.0) << pasted.toStdString();
            EXPECT_EQ(got.cols, c.includeCrop ? (120 + 20 * i) / 2 : 120 + 20 * i);
            // Recorded as an edit of its photo, as a save of the editor is.
            std::optional<ContinuableEdit> edit = findContinuableEdit(folder.root(), pasted);
            ASSERT_TRUE(edit) << pasted.toStdString();
            EXPECT_EQ(QFileInfo(edit->originalPath), QFileInfo(photos[i]));
            std::vector<std::string> filters;
            for (const ZrRecipeStep& step : edit->start.steps) filters.push_back(step.filter);
            std::vector<std::string> expectedFilters;
            for (const ZrRecipeStep& step : c.expected) expectedFilters.push_back(step.filter);
            EXPECT_EQ(filters, expectedFilters);
        }
    }
    // No temporary of the children is left in the save folder.
    EXPECT_TRUE(QDir(saveFolder).entryList({".tessel-*"}, QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(GridActionsTest, UndoTrashesExactlyThePastedFilesAndLeavesAChangedOne) {
    QStringList photos;
    QList<QByteArray> originals;
    for (int i = 0; i < 3; ++i) {
        photos << folder.addBytes(QString("photo%1.png").arg(i), texturedPng(64, 48, i), 1'600'000'000 + i);
        originals << contentOf(photos.last());
    }
    const QString source = folder.addBytes("source.png", texturedPng(64, 48, 7), 1'500'000'000);
    recordEdit(source, kLookSteps);
    open(4);
    makeCurrent(source);
    press(Qt::Key_C, Qt::ControlModifier);
    select(photos);
    press(Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(actions()->pasteDialog());
    EXPECT_FALSE(actions()->pasteDialog()->cropBox()->isEnabled());
    acceptAndWait(actions()->pasteDialog(), actions()->pasteDialog()->pasteButton());
    const QString saveFolder = window->library().saveFolder();
    QStringList pasted;
    for (int i = 0; i < 3; ++i) pasted << QString("%1/photo%2-edit.png").arg(saveFolder).arg(i);
    for (const QString& path : pasted) ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
    // The user's own file beside them, and one pasted file changed after the paste.
    const QString mine = folder.addBytes("Tessel/mine.png", texturedPng(20, 20, 5));
    {
        QFile changed(pasted[2]);
        ASSERT_TRUE(changed.open(QIODevice::Append));
        changed.write("x");
    }

    press(Qt::Key_Z, Qt::ControlModifier);
    const QString trash = xdg.data() + "/Trash/files";
    QStringList trashed = QDir(trash).entryList(QDir::Files);
    trashed.sort();
    EXPECT_EQ(trashed, QStringList({"photo0-edit.png", "photo1-edit.png"}));
    EXPECT_FALSE(QFile::exists(pasted[0]));
    EXPECT_FALSE(QFile::exists(pasted[1]));
    EXPECT_TRUE(QFile::exists(pasted[2]));
    EXPECT_TRUE(QFile::exists(mine));
    ASSERT_TRUE(actions()->message());
    EXPECT_TRUE(actions()->message()->text().contains("photo2-edit.png: it has changed since the paste"))
        << actions()->message()->text().toStdString();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(contentOf(photos[i]), originals[i]) << i;
    // Taken back once: a second Ctrl+Z has nothing left to take.
    EXPECT_FALSE(actions()->undoAction()->isEnabled());
}

TEST_F(GridActionsTest, AHostilePhotoFailsAloneWithItsCause) {
    const QString good = folder.addBytes("good.png", texturedPng(64, 48, 1), 1'600'000'000);
    const limits::Bytes hostile = limits::pngAnnouncing(60000, 60000);
    const QString bad = folder.addBytes("huge.png", QByteArray(reinterpret_cast<const char*>(hostile.data()), qsizetype(hostile.size())),
                                        1'600'000'001);
    const QString source = folder.addBytes("source.png", texturedPng(64, 48, 7), 1'500'000'000);
    recordEdit(source, kLookSteps);
    open(3);
    // What apply itself says of the hostile photo is what the summary names.
    QProcess direct;
    direct.start(TESSEL_BINARY, {"apply", bad, "-o", scratch.filePath("out.png"), "--filter", "adjust:contrast=0.8"});
    ASSERT_TRUE(direct.waitForFinished(60000));
    ASSERT_NE(direct.exitCode(), 0);
    const QString cause = applyFailureCause(direct.readAllStandardError(), bad);
    ASSERT_FALSE(cause.isEmpty());

    makeCurrent(source);
    press(Qt::Key_C, Qt::ControlModifier);
    select({good, bad});
    press(Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(actions()->pasteDialog());
    const QString summary =
        acceptAndWait(actions()->pasteDialog(), actions()->pasteDialog()->pasteButton());
    EXPECT_TRUE(summary.contains("1 of 2")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("huge.png: " + cause)) << summary.toStdString() << "\nwanted: " << cause.toStdString();
    EXPECT_TRUE(QFile::exists(window->library().saveFolder() + "/good-edit.png"));
    EXPECT_FALSE(QFile::exists(window->library().saveFolder() + "/huge-edit.png"));
    EXPECT_TRUE(window->isVisible());
}

TEST_F(GridActionsTest, ASummaryNamesTwentyFailuresAndCountsTheRest) {
    QStringList broken;
    for (int i = 0; i < 23; ++i)
        broken << folder.addBytes(QString("broken%1.png").arg(i, 2, 10, QChar('0')), "not a photo", 1'600'000'000 + i);
    open(23);
    QTemporaryDir destination;
    select(broken);
    press(Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    ExportDialog* dialog = actions()->exportDialog();
    ASSERT_TRUE(dialog);
    dialog->folderEdit()->setText(destination.path());
    const QString summary = acceptAndWait(dialog, dialog->exportButton());
    EXPECT_TRUE(summary.contains("0 of 23")) << summary.toStdString();
    EXPECT_EQ(summary.count(QRegularExpression("broken\\d\\d\\.png: ")), 20) << summary.toStdString();
    EXPECT_TRUE(summary.contains("and 3 more")) << summary.toStdString();
    EXPECT_TRUE(QDir(destination.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(GridActionsTest, ExportReducesConvertsAndNeverOverwrites) {
    const QString a = folder.addBytes("a.png", texturedPng(160, 120, 1), 1'600'000'000);
    const QString b = folder.addBytes("Album/b.png", texturedPng(90, 150, 2), 1'600'000'001);
    open(2);
    const QByteArray originalA = contentOf(a);
    QTemporaryDir destination;
    const QByteArray occupant = "not a photo, and kept";
    {
        QFile existing(destination.filePath("a.png"));
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write(occupant);
    }
    struct Case {
        const char* what;
        int format;  // in the dialog's list: JPEG, PNG, HEIC
        int side;
        QString folder;
        QString aName, bName;
        cv::Size aSize, bSize;
        double tolerance;  // largest difference from OpenCV's reduction of the original
        bool toSrgb = false;  // the untagged photos' values stay, and the files say sRGB
    } cases[] = {
        {"PNG at 80 pixels, beside an existing a.png", 1, 80, destination.path(), "a-2.png", "b.png", {80, 60}, {48, 80}, 1.0},
        {"into the photo's own folder", 1, 0, folder.root(), "a-2.png", "b.png", {160, 120}, {90, 150}, 0.0},
        {"PNG in sRGB", 1, 0, destination.path(), "a-3.png", "b-2.png", {160, 120}, {90, 150}, 0.0, true},
        {"JPEG at the original size", 0, 0, destination.path(), "a.jpg", "b.jpg", {160, 120}, {90, 150}, 24.0},
    };
    int lastFormat = -1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        select({a, b});
        press(Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
        ExportDialog* dialog = actions()->exportDialog();
        ASSERT_TRUE(dialog);
        expectNamedControls(dialog);
        // Each export starts from the last one's choices.
        if (lastFormat >= 0) EXPECT_EQ(dialog->formatBox()->currentIndex(), lastFormat);
        lastFormat = c.format;
        dialog->formatBox()->setCurrentIndex(c.format);
        EXPECT_EQ(dialog->qualityBox()->isEnabled(), c.format != 1);
        dialog->sideBox()->setValue(c.side);
        dialog->toSrgbBox()->setChecked(c.toSrgb);
        dialog->folderEdit()->setText(c.folder);
        const QString summary = acceptAndWait(dialog, dialog->exportButton());
        EXPECT_TRUE(summary.contains("2 of 2")) << summary.toStdString();
        const std::pair<QString, cv::Size> expected[] = {{c.aName, c.aSize}, {c.bName, c.bSize}};
        const QString originals[] = {a, b};
        for (int i = 0; i < 2; ++i) {
            cv::Mat written = cv::imread((c.folder + '/' + expected[i].first).toStdString(), cv::IMREAD_COLOR);
            ASSERT_FALSE(written.empty()) << expected[i].first.toStdString();
            EXPECT_EQ(written.size(), expected[i].second);
            cv::Mat reference;
            cv::resize(cv::imread(originals[i].toStdString(), cv::IMREAD_COLOR), reference, expected[i].second, 0, 0,
                       cv::INTER_AREA);
            EXPECT_LE(largestDifference(written, reference), c.tolerance) << expected[i].first.toStdString();
            ZrMetadata metadata;
            readImageMetadata((c.folder + '/' + expected[i].first).toStdString(), metadata);
            EXPECT_EQ(metadata.blocks().icc, c.toSrgb ? srgbProfile() : std::vector<uint8_t>{});
        }
    }
    EXPECT_EQ(contentOf(destination.filePath("a.png")), occupant);
    EXPECT_EQ(contentOf(a), originalA);
    EXPECT_EQ(ExportSettings::remembered().folder, destination.path());
    EXPECT_EQ(ExportSettings::remembered().format, "jpg");
}

// A photo whose name is not UTF-8 reaches its child by the bytes the file system holds: it is
// exported as any other photo is (pastes reach their children the same way).
TEST_F(GridActionsTest, APhotoWhoseNameIsNotUtf8IsExported) {
    const QByteArray odd = folder.addBytesNamed(QByteArray("caf\xe9.png"), texturedPng(160, 120, 7));
    const QString plain = folder.addBytes("plain.png", texturedPng(90, 150, 8), 1'600'000'100);
    open(2);
    const QString oddPath = decodeFileName(odd);
    QTemporaryDir destination;
    select({oddPath, plain});
    press(Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    ExportDialog* dialog = actions()->exportDialog();
    ASSERT_TRUE(dialog);
    dialog->formatBox()->setCurrentIndex(1);
    dialog->sideBox()->setValue(0);
    dialog->toSrgbBox()->setChecked(false);
    dialog->folderEdit()->setText(destination.path());
    const QString summary = acceptAndWait(dialog, dialog->exportButton());
    EXPECT_TRUE(summary.contains("2 of 2")) << summary.toStdString();
    cv::Mat original = cv::imread(std::string(odd.constData()), cv::IMREAD_COLOR);
    ASSERT_FALSE(original.empty());
    // Listed by the system's own names: the export keeps the photo's name, bytes and all.
    const std::string exported = QFile::encodeName(destination.path()).toStdString() + "/caf\xe9.png";
    cv::Mat written = cv::imread(exported, cv::IMREAD_COLOR);
    ASSERT_FALSE(written.empty()) << "no export under the photo's own name";
    EXPECT_EQ(largestDifference(written, original), 0.0);
}

// Both ways a batch ends early, its Cancel and its window closing, leave only whole files.
class EndedExportTest : public GridActionsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(EndedExportTest, LeavesOnlyWholeFiles) {
    const bool closesTheWindow = GetParam();
    QStringList photos;
    for (int i = 0; i < 12; ++i)
        photos << folder.addBytes(QString("p%1.png").arg(i, 2, 10, QChar('0')), texturedPng(1600, 1200, i), 1'600'000'000 + i);
    open(12);
    QTemporaryDir destination;
    select(photos);
    press(Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    ExportDialog* dialog = actions()->exportDialog();
    ASSERT_TRUE(dialog);
    dialog->formatBox()->setCurrentIndex(1);
    dialog->sideBox()->setValue(0);
    dialog->folderEdit()->setText(destination.path());
    QSignalSpy finished(actions(), &GridActions::batchFinished);
    dialog->exportButton()->click();
    ASSERT_TRUE(actions()->progress());
    expectNamedControls(actions()->progress());
    // Once the children are at work.
    QTest::qWait(300);
    if (closesTheWindow) {
        window.reset();
    } else {
        actions()->progress()->cancelButton()->click();
        ASSERT_TRUE(test::waitFor([&] { return finished.count() == 1; }, 60));
        const QString summary = actions()->message()->text();
        EXPECT_TRUE(summary.contains("Cancelled")) << summary.toStdString();
    }
    // Whatever is there is whole and under its own name; nothing half-written or hidden, and no
    // child goes on writing.
    QTest::qWait(1000);
    const QStringList left = QDir(destination.path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_LT(left.size(), 12);
    for (const QString& name : left) {
        EXPECT_TRUE(QRegularExpression("^p\\d\\d\\.png$").match(name).hasMatch()) << name.toStdString();
        cv::Mat written = cv::imread(destination.filePath(name).toStdString(), cv::IMREAD_COLOR);
        EXPECT_EQ(written.size(), cv::Size(1600, 1200)) << name.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(CancelOrClose, EndedExportTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "WindowClosed" : "Cancelled");
                         });

// A child that fails by its own account is replaced, once, by its task's fallback (a HEIC paste
// kept as a JPEG); a failing task without one fails with the child's reason.
TEST(BatchFallback, RunsOnceInPlaceOfAFailedChild) {
    QTemporaryDir dir;
    const QString photo = dir.filePath("photo.png");
    {
        QFile file(photo);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(texturedPng(40, 30, 3));
    }
    auto task = [&](size_t index, const QString& extension, const QStringList& extra) {
        BatchTask made;
        made.name = "photo.png";
        made.temporary = batchTemporaryPath(dir.path(), "paste", index, extension);
        made.folder = dir.path();
        made.fileName = "photo-edit." + extension;
        made.arguments = QStringList{"apply", photo, "-o", made.temporary} + extra;
        return made;
    };
    // Refused by the child itself: a quality out of its range.
    BatchTask falls = task(0, "heic", {"--heic-quality", "0"});
    falls.fallback = std::make_shared<BatchTask>(task(0, "jpeg", {}));
    BatchTask fails = task(1, "png", {"--heic-quality", "0"});
    PhotoBatchJob job(TESSEL_BINARY, {falls, fails}, 2);
    QSignalSpy finished(&job, &PhotoBatchJob::finished);
    job.start();
    ASSERT_TRUE(test::waitFor([&] { return finished.count() == 1; }, 60));
    ASSERT_EQ(job.outcomes()[0].state, BatchOutcome::State::written) << job.outcomes()[0].cause.toStdString();
    EXPECT_EQ(job.outcomes()[0].path, dir.filePath("photo-edit.jpeg"));
    EXPECT_FALSE(cv::imread(dir.filePath("photo-edit.jpeg").toStdString()).empty());
    EXPECT_EQ(job.outcomes()[1].state, BatchOutcome::State::failed);
    EXPECT_FALSE(job.outcomes()[1].cause.isEmpty());
    EXPECT_EQ(job.doneCount(), 2);
    EXPECT_TRUE(QDir(dir.path()).entryList({".tessel-*"}, QDir::Files | QDir::Hidden).isEmpty());
}

TEST(BatchFailureCause, IsTheReasonApplyGaveForTheInput) {
    struct Case {
        const char* what;
        QByteArray errors;
        QString cause;
    } cases[] = {
        {"the file's line", "tessel: /p/a.png: cannot load the image: bad\ntessel: 0 of 1 file written\n",
         "cannot load the image: bad"},
        {"the last of the file's lines", "tessel: /p/a.png: Reduced from 9 x 9\ntessel: /p/a.png: the save failed\n",
         "the save failed"},
        {"a usage error", "tessel: --recipe r.json: no such file\n", "--recipe r.json: no such file"},
        {"the name in another form", "tessel: '/p/a\\n.png': broken\ntessel: 0 of 1 file written\n", "'/p/a\\n.png': broken"},
        {"nothing said", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(applyFailureCause(c.errors, "/p/a.png"), c.cause) << c.what;
}

// What a killed window's children finished but never named goes; what a live process or another
// host may still be writing stays, and so does anything not named as a batch temporary.
TEST(BatchTemporaries, OnlyThoseOfThisHostsEndedProcessesAreRemoved) {
    QTemporaryDir folder;
    const pid_t ended = fork();
    if (ended == 0) _exit(0);
    ASSERT_GT(ended, 0);
    ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
    QString host;
    for (QChar c : QSysInfo::machineHostName())
        if (c.isLetterOrNumber() && c.unicode() < 128) host += c;
    host = host.left(32);
    struct Case {
        QString name;
        bool removed;
    } cases[] = {
        {QString(".tessel-paste-%1-0-%2.png").arg(ended).arg(host), true},
        {QString(".tessel-export-%1-3-%2.jpg").arg(ended).arg(host), true},
        {QString(".tessel-paste-%1-0-%2.png").arg(getppid()).arg(host), false},
        {QString(".tessel-paste-%1-0-%2.png").arg(QCoreApplication::applicationPid()).arg(host), false},
        {QString(".tessel-paste-%1-0-%2x.png").arg(ended).arg(host), false},
        {QString("tessel-paste-%1-0-%2.png").arg(ended).arg(host), false},
        {QString(".tessel-paste-%1-0-%2.png.keep").arg(ended).arg(host), false},
    };
    for (const Case& c : cases) {
        QFile file(folder.filePath(c.name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    EXPECT_EQ(removeStaleBatchTemporaries(folder.path()), 2);
    for (const Case& c : cases) EXPECT_EQ(QFile::exists(folder.filePath(c.name)), !c.removed) << c.name.toStdString();
    // The names a job gives are the names this removal knows.
    EXPECT_TRUE(batchTemporaryPath(folder.path(), "paste", 4, "png")
                    .endsWith(QString("/.tessel-paste-%1-4-%2.png").arg(QCoreApplication::applicationPid()).arg(host)));
}

}  // namespace
