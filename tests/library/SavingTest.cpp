// Saving into the library and the saved-photo screen: free names that never replace a photo,
// the album made when missing, the export folder of a read-only library, the one-second delay,
// and delete to the freedesktop trash after the question.

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QAccessible>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <opencv2/imgcodecs.hpp>

#include "app/base/Bg.h"
#include "app/base/DlgAsk.h"
#include "app/base/DlgBubble.h"
#include "app/base/DlgMessage.h"
#include "app/base/DlgSaving.h"
#include "app/base/Spinner.h"
#include "app/base/Touchable.h"
#include "app/library/ImageSaver.h"
#include "app/library/PhotoLibrary.h"
#include "app/library/SavedViewController.h"
#include "engine/api/Engine.h"
#include "engine/io/ZrAtomicFile.h"
#include "engine/io/ZrImageIO.h"
#include "gpu/RendererHolder.h"
#include "tests/app/QtTestEnvironment.h"
#include "tests/library/LibraryFixture.h"
#include "tests/support/ChildProcess.h"

namespace {

// Stands in for a finished save waiting to be named. The file is flushed and closed when the QFile
// goes out of scope, before the caller renames it.
QString writeTemporary(const QString& folder) {
    QString path = folder + "/.incoming.jpg";
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(test::jpegBytes({}));
    return path;
}

TEST(RenameToFreeName, TakesTheFirstFreeNameAndNeverReplaces) {
    struct Case {
        QStringList existing;
        QString expected;
    } cases[] = {
        {{}, "DSCN0021-edit.jpg"},
        {{"DSCN0021-edit.jpg"}, "DSCN0021-edit-2.jpg"},
        {{"DSCN0021-edit.jpg", "DSCN0021-edit-2.jpg"}, "DSCN0021-edit-3.jpg"},
        {{"DSCN0021-edit-2.jpg"}, "DSCN0021-edit.jpg"},
        {{"DSCN0021-edit.png", "DSCN0021.jpg"}, "DSCN0021-edit.jpg"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        for (const QString& name : c.existing) {
            QFile file(dir.filePath(name));
            file.open(QIODevice::WriteOnly);
            file.write("earlier photo");
        }
        QString error;
        QString saved = renameToFreeName(writeTemporary(dir.path()), dir.path(), "DSCN0021-edit.jpg", &error);
        EXPECT_EQ(saved, dir.filePath(c.expected)) << error.toStdString();
        for (const QString& name : c.existing) {
            QFile file(dir.filePath(name));
            file.open(QIODevice::ReadOnly);
            EXPECT_EQ(file.readAll(), "earlier photo") << name.toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(".incoming.jpg")));
    }
}

class SavingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::renderContext()) << test::renderContextError().toStdString();
        test::useEnglish();
        photo = source.addJpeg("source.jpg", {.width = 120, .height = 80});
        renderer = RendererHolder::createRenderer();
        ASSERT_NE(renderer, nullptr);
        engine.setRenderer(renderer);
        // The engine is used on the background queue, as the saver does with it. sync() waits for
        // the job, which makes the captures by reference valid. The outcome is returned and
        // asserted outside, because a fatal assertion cannot be used in a lambda that returns a
        // value.
        bool loaded = Bg::queue().sync([&] {
            bool ok = engine.loadImage(photo.toStdString());
            if (ok) engine.render();
            return ok;
        });
        ASSERT_TRUE(loaded);
    }

    void TearDown() override {
        // An empty job waits for its turn, so work queued earlier is through before the renderer
        // is taken from the engine.
        Bg::queue().sync([] {});
        engine.setRenderer(nullptr);
    }

    // done separates a save that reported failure from one that did not report within the wait; ok
    // is false in both.
    struct Result {
        bool done = false;
        bool ok = false;
        QString path;
        QString error;
        qint64 elapsedMs = 0;
    };

    Result save(ImageSaver& saver, const QString& folder) {
        Result result;
        QElapsedTimer timer;
        timer.start();
        saver.save(engine, folder, "source-edit.jpg", [&](bool ok, const QString& path, const QString& error) {
            result = {true, ok, path, error, timer.elapsed()};
        });
        test::waitFor([&] { return result.done; }, 20);
        return result;
    }

    test::PrivateXdgFolders xdg;
    test::LibraryFolder source;
    QString photo;
    gpu::Renderer* renderer = nullptr;
    Engine engine;
};

TEST_F(SavingTest, SavesIntoTheAppAlbumUnderFreeNames) {
    test::LibraryFolder library;
    library.addJpeg("old.jpg");
    PhotoLibrary photos(library.root());
    ASSERT_EQ(photos.access(), LibraryAccess::full);
    ImageSaver saver(Bg::queue());

    Result first = save(saver, photos.saveFolder());
    ASSERT_TRUE(first.ok) << first.error.toStdString();
    EXPECT_EQ(first.path, library.path("Tessel/source-edit.jpg"));
    EXPECT_GE(first.elapsedMs, ImageSaver::kCompletionDelayMs);
    cv::Mat saved = cv::imread(first.path.toStdString());
    EXPECT_EQ(saved.cols, 120);
    EXPECT_EQ(saved.rows, 80);

    Result second = save(saver, photos.saveFolder());
    ASSERT_TRUE(second.ok);
    EXPECT_EQ(second.path, library.path("Tessel/source-edit-2.jpg"));
    EXPECT_EQ(QDir(library.path("Tessel")).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary left";
}

#ifdef TESSEL_BINARY
// A save killed part way (here the command line's, with the same temporaries as the window's)
// leaves its temporary in the album; the window's next save there removes it. Kept: what a
// process that runs is writing, another host's, and one whose name does not tell the host.
TEST_F(SavingTest, ASaveRemovesWhatAKilledSaveOfThisHostLeft) {
    test::LibraryFolder library;
    PhotoLibrary photos(library.root());
    const QString album = photos.saveFolder();
    ASSERT_TRUE(QDir().mkpath(album));
    cv::Mat noise(3000, 4000, CV_8UC3);
    cv::randu(noise, 0, 255);
    const std::string input = source.path("noise.png").toStdString();
    ASSERT_TRUE(cv::imwrite(input, noise, {cv::IMWRITE_PNG_COMPRESSION, 1}));
    pid_t child = test::startChild({TESSEL_BINARY, "apply", input, "-o", (album + "/noise.png").toStdString()});
    QString left;
    for (int i = 0; i < 20000 && left.isEmpty(); ++i) {
        const QStringList found = QDir(album).entryList({".tessel-save-*"}, QDir::Files | QDir::Hidden);
        if (!found.isEmpty()) left = found.first();
        else usleep(500);
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_FALSE(left.isEmpty()) << "the save was not caught while it wrote";
    ASSERT_TRUE(QFileInfo::exists(album + "/" + left)) << "the kill left its temporary";
    ASSERT_FALSE(QFileInfo::exists(album + "/noise.png"));

    const std::string host = atomicTemporaryHost();
    const QStringList kept = {
        QString::fromStdString(".tessel-save-" + host + "-" + std::to_string(getpid()) + "-0123456789abcdef.tmp"),
        QString::fromStdString(".tessel-save-" + host + "x-99999999-0123456789abcdef.tmp"),
        ".tessel-save-99999999-0123456789abcdef.tmp",
    };
    for (const QString& name : kept) {
        QFile file(album + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("partial");
    }
    ImageSaver saver(Bg::queue());
    Result result = save(saver, album);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(album + "/" + left));
    for (const QString& name : kept) EXPECT_TRUE(QFileInfo::exists(album + "/" + name)) << name.toStdString();
}
#endif

TEST_F(SavingTest, AReadOnlyLibrarySavesToTheExportFolder) {
    test::LibraryFolder library;
    library.addJpeg("old.jpg");
    chmod(QFile::encodeName(library.root()).constData(), 0555);
    PhotoLibrary photos(library.root());
    ASSERT_EQ(photos.access(), LibraryAccess::limited);
    ImageSaver saver(Bg::queue());
    Result result = save(saver, photos.saveFolder());
    chmod(QFile::encodeName(library.root()).constData(), 0755);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.path, xdg.data() + "/tessel/export/source-edit.jpg");
    EXPECT_FALSE(QFileInfo::exists(library.path("Tessel")));
}

TEST_F(SavingTest, AFolderThatCannotBeMadeFailsAtOnce) {
    test::LibraryFolder library;
    // A plain file occupies the album's name, so no folder can be made there.
    library.addBytes("Tessel", "a file where the album would be");
    ImageSaver saver(Bg::queue());
    Result result = save(saver, library.path("Tessel"));
    EXPECT_TRUE(result.done);
    EXPECT_FALSE(result.ok);
    // The completion delay is for successful saves; a failure is reported without it.
    EXPECT_LT(result.elapsedMs, ImageSaver::kCompletionDelayMs);
}

// Shows the saved-photo screen, 800 x 600, with a photo of 90 x 60. The screen is a member and so
// is built before SetUp() runs; the private data folder above it receives what the tests delete.
class SavedScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Only an error that mentions Xvfb stops these tests. They need a display but no engine,
        // so another rendering error does not matter here.
        ASSERT_FALSE(test::renderContextError().contains("Xvfb"));
        test::useEnglish();
        path = folder.addJpeg("Tessel/Tessel.jpg", {.width = 90, .height = 60});
        screen.resize(800, 600);
        screen.show();
        screen.present(path);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    }

    // Looked up anew on each call, and null when no question is open. An answered dialog is
    // deleted, so a pointer kept from before must not be used.
    DlgAsk* question() { return screen.findChild<DlgAsk*>(); }

    test::EnglishTexts english;
    test::PrivateXdgFolders xdg;
    test::LibraryFolder folder;
    QString path;
    SavedViewController screen;
};

TEST_F(SavedScreenTest, DeleteAsksThenMovesThePhotoToTheTrash) {
    QSignalSpy finished(&screen, &SavedViewController::finished);
    EXPECT_EQ(screen.deleteButton->accessibleName(), "Delete");
    EXPECT_EQ(screen.shareButton->accessibleName(), "Share");
    EXPECT_EQ(screen.doneButton->accessibleName(), "Done");

    // Escape on the question answers no: the photo stays.
    QTest::keyClick(&screen, Qt::Key_Delete);
    ASSERT_NE(question(), nullptr);
    // The key goes to the Yes button, to show that Escape means no even there.
    QTest::keyClick(question()->yesButton, Qt::Key_Escape);
    // Runs the event loop for a moment, as the dialog is not gone until pending events are
    // handled.
    QTest::qWait(20);
    EXPECT_EQ(question(), nullptr);
    // Escape with the focus elsewhere closes the question too, and stays on the screen.
    QTest::keyClick(&screen, Qt::Key_Delete);
    ASSERT_NE(question(), nullptr);
    screen.doneButton->setFocus();
    QTest::keyClick(screen.doneButton, Qt::Key_Escape);
    QTest::qWait(20);
    EXPECT_EQ(question(), nullptr);
    EXPECT_TRUE(QFileInfo::exists(path));
    // Neither Escape may leave the screen: the first two questions end with the photo in place and
    // no finished signal.
    EXPECT_EQ(finished.count(), 0);

    QTest::mouseClick(screen.deleteButton, Qt::LeftButton);
    ASSERT_NE(question(), nullptr);
    QTest::mouseClick(question()->yesButton, Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return finished.count() == 1; }));
    EXPECT_FALSE(QFileInfo::exists(path));
    // The freedesktop trash keeps the file under files and a matching .trashinfo record under
    // info. Both are looked for in the private data folder, not in the user's own trash.
    EXPECT_TRUE(QFileInfo::exists(xdg.data() + "/Trash/files/Tessel.jpg"));
    EXPECT_TRUE(QFileInfo::exists(xdg.data() + "/Trash/info/Tessel.jpg.trashinfo"));
}

TEST_F(SavedScreenTest, AMessageIsDismissedOnceByButtonEnterOrEscape) {
    // Counts dismissals and leaves the dialog alive, so the test can call it again and has to
    // delete it itself.
    struct Owner : DlgDelegate {
        void dismissDlg() override { ++dismissed; }
        int dismissed = 0;
    };
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape, Qt::Key_Space}) {
        Owner owner;
        int completions = 0;
        DlgMessage* dialog = DlgMessage::show(&owner, &screen, "Saved elsewhere", [&] { ++completions; });
        EXPECT_EQ(dialog->button->text(), "Dismiss");
        QTest::keyClick(dialog->button, key);
        // A second dismissal after the key press; the completion and the owner must still have
        // been called just once.
        dialog->onDismiss();
        EXPECT_EQ(completions, 1) << key;
        EXPECT_EQ(owner.dismissed, 1) << key;
        delete dialog;
    }
    Owner owner;
    DlgSaving* saving = DlgSaving::show(&owner, &screen);
    EXPECT_TRUE(saving->spinner->isSpinning());
    EXPECT_EQ(saving->accessibleName(), "Saving…");
    EXPECT_EQ(saving->geometry().center(), screen.rect().center());
    delete saving;
}

TEST_F(SavedScreenTest, BubblesShowTheirTextThenFadeAway) {
    DlgHint hint(&screen);
    DlgFuiTitle title(&screen);
    // Set before showText(), so that the bubble is placed with this offset when it appears.
    title.bottomOffset = 100;
    EXPECT_FALSE(hint.isVisible());
    hint.showText("Pinch to zoom");
    title.showText("Contrast");
    EXPECT_TRUE(hint.isVisible());
    EXPECT_EQ(hint.text(), "Pinch to zoom");
    // One pixel of tolerance, since the centre of a rectangle with an even side is rounded to a
    // whole pixel.
    EXPECT_LE(std::abs(hint.geometry().center().x() - screen.rect().center().x()), 1);
    EXPECT_LE(std::abs(hint.geometry().center().y() - screen.rect().center().y()), 1);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1: on a screen 600 high
    // the title ends at 500.
    EXPECT_EQ(title.geometry().bottom() + 1, screen.height() - 100);
    // Shown again while waiting and while fading: the new text stays its full time.
    QTest::qWait(DlgBubble::kShowMs / 2);
    title.showText("Brightness");
    // By now the first text is kShowMs + kFadeMs / 2 old and would be half faded. Full opacity
    // shows that "Brightness" restarted the waiting time.
    QTest::qWait(DlgBubble::kShowMs / 2 + DlgBubble::kFadeMs / 2);
    EXPECT_EQ(static_cast<QGraphicsOpacityEffect*>(title.graphicsEffect())->opacity(), 1.0);
    title.showText("Exposure");
    // The hint was shown once and is already due to go, while the title has just been restarted,
    // so the hint has to vanish first.
    EXPECT_TRUE(test::waitFor([&] { return !hint.isVisible(); }, 3));
    EXPECT_TRUE(title.isVisible());
    EXPECT_TRUE(test::waitFor([&] { return !title.isVisible(); }, 3));
}

TEST_F(SavedScreenTest, ATouchShowsTheTouchedColourUntilItEndsOrIsCancelled) {
    TouchableImageView* button = screen.doneButton;
    QSignalSpy clicks(button, &TouchableImageView::clicked);
    QPoint inside = button->rect().center();
    // Renders the button and takes the pixel 4 from the left edge at half height, where the
    // background is expected and not the label.
    auto centreColour = [&] { return button->grab().toImage().pixelColor(4, button->height() / 2); };
    QTest::mousePress(button, Qt::LeftButton, {}, inside);
    EXPECT_TRUE(button->isTouched());
    EXPECT_EQ(centreColour(), button->touchedBackgroundColor);
    QTest::mouseRelease(button, Qt::LeftButton, {}, inside);
    EXPECT_FALSE(button->isTouched());
    EXPECT_EQ(centreColour(), button->normalBackgroundColor);
    EXPECT_EQ(clicks.count(), 1);

    // Dragged off before the release: cancelled, no action.
    QTest::mousePress(button, Qt::LeftButton, {}, inside);
    QTest::mouseMove(button, QPoint(button->width() * 3, inside.y()));
    // The touch ends with the move itself, before the button is released.
    EXPECT_FALSE(button->isTouched());
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(button->width() * 3, inside.y()));
    // Still the one click from the first press.
    EXPECT_EQ(clicks.count(), 1);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Done");
}

TEST_F(SavedScreenTest, AQuestionAnswersOnce) {
    int answers = 0;
    struct Owner : DlgDelegate {
        void dismissDlg() override { ++dismissed; }
        int dismissed = 0;
    } owner;
    // The callback ignores which answer it gets, so a late No would be counted like a second Yes.
    DlgAsk* dialog = DlgAsk::show(&owner, &screen, "Really?", [&](bool) { ++answers; });
    dialog->onYes();
    dialog->onYes();
    dialog->onNo();
    // The first answer wins, and the calls after it reach neither the callback nor the owner.
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(owner.dismissed, 1);
    delete dialog;
}

TEST_F(SavedScreenTest, ShareCopiesTheImageAndDoneGoesBack) {
    QSignalSpy finished(&screen, &SavedViewController::finished);
    QGuiApplication::clipboard()->clear();
    screen.copyImage();
    EXPECT_TRUE(test::waitFor([] { return QGuiApplication::clipboard()->image().size() == QSize(90, 60); }, 10));
    EXPECT_FALSE(screen.isBusy());
    QTest::keyClick(&screen, Qt::Key_Escape);
    EXPECT_EQ(finished.count(), 1);
    screen.doneButton->setFocus();
    QTest::keyClick(screen.doneButton, Qt::Key_Return);
    EXPECT_EQ(finished.count(), 2);
}

// Qt reads no HEIC here: the screen decodes through the engine's codecs, so a saved HEIC is shown
// (its colour fills the photo's area, within HEIC's loss) and copied at full size.
TEST_F(SavedScreenTest, ASavedHeicIsShownAndCopied) {
    const cv::Vec3b orange(40, 120, 200);
    cv::Mat photo(60, 90, CV_8UC4, cv::Scalar(orange[0], orange[1], orange[2], 255));
    const QString heic = folder.path("Tessel/Tessel.heic");
    ASSERT_TRUE(encodeImageFile(photo, ZrMetadata(), QFile::encodeName(heic).toStdString()));
    auto orangePixels = [&] {
        QImage shot = screen.grab().toImage().convertToFormat(QImage::Format_RGB32);
        int count = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                QColor c = shot.pixelColor(x, y);
                if (std::abs(c.red() - orange[2]) <= 12 && std::abs(c.green() - orange[1]) <= 12 &&
                    std::abs(c.blue() - orange[0]) <= 12)
                    ++count;
            }
        return count;
    };
    screen.present(heic);
    EXPECT_TRUE(test::waitFor([&] { return orangePixels() > screen.width() * screen.height() / 4; }, 10))
        << orangePixels() << " pixels of the photo's colour";

    QGuiApplication::clipboard()->clear();
    screen.copyImage();
    EXPECT_TRUE(test::waitFor([] { return QGuiApplication::clipboard()->image().size() == QSize(90, 60); }, 10));
    QImage copied = QGuiApplication::clipboard()->image();
    ASSERT_FALSE(copied.isNull());
    QColor middle = copied.pixelColor(45, 30);
    EXPECT_LE(std::abs(middle.red() - orange[2]) + std::abs(middle.green() - orange[1]) + std::abs(middle.blue() - orange[0]), 24);
}

TEST_F(SavedScreenTest, LandscapeHidesTheCaption) {
    // A wide screen drops the caption and stacks the buttons in one column, with equal x; a tall
    // one shows it and puts them side by side, with equal y.
    struct Case {
        QSize size;
        bool caption;
    } cases[] = {{{800, 600}, false}, {{600, 900}, true}};
    for (const Case& c : cases) {
        screen.resize(c.size);
        // Gives the resize and the new layout time to take effect before the geometry is read.
        QTest::qWait(20);
        EXPECT_EQ(screen.text->isVisible(), c.caption) << c.size.width();
        QRect share = screen.shareButton->geometry();
        QRect done = screen.doneButton->geometry();
        if (c.caption)
            EXPECT_EQ(share.y(), done.y());
        else
            EXPECT_EQ(share.x(), done.x());
    }
}

TEST_F(SavedScreenTest, AMissingPhotoLeavesAtOnce) {
    SavedViewController other;
    // Connected before present(), so the signal counts whether it comes during the call or later
    // from the event loop.
    QSignalSpy finished(&other, &SavedViewController::finished);
    other.present(folder.path("gone.jpg"));
    EXPECT_TRUE(test::waitFor([&] { return finished.count() == 1; }, 2));
}

}  // namespace
