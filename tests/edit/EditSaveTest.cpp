// The editor's save paths that need a saver or an encoder to fail: the fallback from HEIC to
// JPEG, a save that cannot be made at all, and a save whose read-back finds something of the
// original lost. The saver the shell hands the editor is the seam: the real library saver,
// asked for a format the engine cannot encode where a case wants a failing encoder, and the
// real saver followed by a metadata-dropping rewrite where a case wants losses.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "app/base/Bg.h"
#include "app/base/DlgMessage.h"
#include "app/edit/EditViewController.h"
#include "app/library/ImageSaver.h"
#include "app/library/PhotoFormats.h"
#include "engine/api/Engine.h"
#include "engine/io/ZrImageIO.h"
#include "tests/app/QtTestEnvironment.h"
#include "tests/edit/EditFixture.h"
#include "tests/library/LibraryFixture.h"
#include "tests/support/DngWriter.h"

namespace {

// The shell's saver with hooks: names whose extension is in failing are asked of the engine in a
// format it cannot encode (so the engine's own encode fails), and a written file can be changed
// before the editor hears of it.
struct SaverDouble {
    QStringList failing;
    std::function<void(const QString& path)> afterWrite;
    QStringList asked;

    EditViewController::SavePhoto savePhoto(QObject* owner) {
        auto* saver = new ImageSaver(Bg::queue(), owner);
        return [this, saver](Engine& engine, const QString& folder, const QString& fileName,
                             EditViewController::SaveCompletion completion) {
            asked.push_back(fileName);
            QString name = failing.contains(QFileInfo(fileName).suffix()) ? fileName + "-unencodable" : fileName;
            saver->save(engine, folder, name, [this, completion](bool ok, const QString& path, const QString& error) {
                if (ok && afterWrite) afterWrite(path);
                completion(ok, path, error);
            });
        };
    }
};

// Every entry of the folder, hidden ones too.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

class EditSave : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::renderContext()) << test::renderContextError().toStdString();
        test::useEnglish();
        // The library is there; its album is made by the first save.
        ASSERT_TRUE(QDir().mkpath(temp.filePath("library")));
        saveFolder = temp.filePath("library/Tessel");
    }

    // The input copy as the grid makes it: "input" with the photo's own extension.
    QString writeInput(const QString& extension) {
        QString png = temp.filePath("source.png");
        EXPECT_TRUE(test::writeGradientPng(png, 320, 240));
        QString input = temp.filePath("input." + extension);
        if (extension == "png") {
            EXPECT_TRUE(QFile::rename(png, input));
            return input;
        }
        cv::Mat bgra = cv::imread(png.toStdString(), cv::IMREAD_COLOR);
        cv::cvtColor(bgra, bgra, cv::COLOR_BGR2BGRA);
        EXPECT_TRUE(encodeImageFile(bgra, ZrMetadata(), input.toStdString()));
        return input;
    }

    std::unique_ptr<EditViewController> openEditor(const QString& input) {
        auto editor = std::make_unique<EditViewController>(input, saveFolder, saver.savePhoto(qApp));
        editor->resize(800, 600);
        editor->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
        EXPECT_TRUE(test::waitFor([&] { return editor->isReady(); })) << "no first frame";
        editor->engine().push("adjust", {{"exposure", 0.7}});
        editor->requestRender();
        EXPECT_TRUE(test::waitFor([&] { return editor->engine().getRecipe().size() == 1; }, 5));
        return editor;
    }

    static DlgMessage* message(EditViewController* editor) { return qobject_cast<DlgMessage*>(editor->dialog()); }

    QTemporaryDir temp;
    QString saveFolder;
    SaverDouble saver;
};

TEST_F(EditSave, HeicFallsBackToJpegOnceAndFailuresKeepTheEditor) {
    struct Case {
        const char* what;
        const char* input;
        QStringList failing;
        QStringList asked;
        const char* savedName;  // none: the save fails
    } cases[] = {
        {"no HEIC encoder", "heic", {"heic"}, {"input-edit.heic", "input-edit.jpeg"}, "input-edit.jpeg"},
        {"HEIC encodes", "heic", {}, {"input-edit.heic"}, "input-edit.heic"},
        {"neither HEIC nor JPEG", "heic", {"heic", "jpeg"}, {"input-edit.heic", "input-edit.jpeg"}, nullptr},
        {"no fallback for PNG", "png", {"png"}, {"input-edit.png"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(saveFolder).removeRecursively();
        saver.failing = c.failing;
        saver.asked.clear();
        auto editor = openEditor(writeInput(c.input));
        QSignalSpy saved(editor.get(), &EditViewController::saved);
        editor->onSave();
        EXPECT_TRUE(editor->isBusy()) << "saving";
        if (c.savedName) {
            ASSERT_TRUE(test::waitFor([&] { return saved.count() == 1; }, 10)) << "never saved";
            EXPECT_EQ(saved.first().first().toString(), saveFolder + "/" + c.savedName);
            EXPECT_EQ(entries(saveFolder), QStringList{c.savedName}) << "one photo, no leftovers";
            cv::Mat written = cv::imread((saveFolder + "/" + c.savedName).toStdString(), cv::IMREAD_COLOR);
            if (QString(c.savedName).endsWith(".jpeg")) {
                ASSERT_FALSE(written.empty()) << "a real JPEG";
                EXPECT_EQ(written.cols, 320);
            }
        } else {
            ASSERT_TRUE(test::waitFor([&] { return message(editor.get()) != nullptr; }, 10));
            EXPECT_EQ(message(editor.get())->accessibleName(), qtTrId("msg_err_file_save"));
            EXPECT_EQ(saved.count(), 0);
            EXPECT_FALSE(editor->isBusy());
            EXPECT_FALSE(editor->isPaused());
            EXPECT_TRUE(entries(saveFolder).isEmpty()) << entries(saveFolder).join(", ").toStdString();
            message(editor.get())->onDismiss();
            QApplication::processEvents();
            EXPECT_EQ(editor->dialog(), nullptr) << "back in the editor";
            EXPECT_EQ(editor->engine().count(), 1) << "the stack survives";
            // Still editing: another save, this time with a working encoder, goes through.
            saver.failing.clear();
            editor->onSave();
            EXPECT_TRUE(test::waitFor([&] { return saved.count() == 1; }, 10)) << "a later save works";
        }
        EXPECT_EQ(saver.asked.mid(0, c.asked.size()), c.asked);
    }
}

TEST_F(EditSave, WhatTheSaveCouldNotKeepIsShownBeforeTheSavedScreen) {
    // A camera photo: make, model, dates and a location the save must carry over.
    QString input = writeInput("jpg");
    {
        auto image = Exiv2::ImageFactory::open(input.toStdString());
        image->readMetadata();
        Exiv2::ExifData& exif = image->exifData();
        exif["Exif.Image.Make"] = "Acme";
        exif["Exif.Image.Model"] = "Model One";
        exif["Exif.Photo.DateTimeOriginal"] = "2020:01:02 03:04:05";
        exif["Exif.GPSInfo.GPSLatitudeRef"] = "S";
        exif["Exif.GPSInfo.GPSLatitude"] = "12/1 30/1 0/1";
        image->writeMetadata();
    }
    // An encoder that drops the metadata: the same pixels rewritten without any.
    saver.afterWrite = [](const QString& path) {
        cv::Mat pixels = cv::imread(path.toStdString(), cv::IMREAD_COLOR);
        cv::imwrite(path.toStdString(), pixels);
    };
    auto editor = openEditor(input);
    QSignalSpy saved(editor.get(), &EditViewController::saved);
    editor->onSave();
    ASSERT_TRUE(test::waitFor([&] { return message(editor.get()) != nullptr; }, 10)) << "the losses are shown";
    QString shown = message(editor.get())->accessibleName();
    EXPECT_TRUE(shown.startsWith(qtTrId("msg_save_check"))) << shown.toStdString();
    for (const char* lost : {"camera", "dates", "location"}) EXPECT_TRUE(shown.contains(lost)) << lost;
    for (const char* kept : {"pixel size", "orientation", "decode"}) EXPECT_FALSE(shown.contains(kept)) << kept;
    EXPECT_EQ(saved.count(), 0) << "the saved screen waits for the user";
    message(editor.get())->onDismiss();
    QApplication::processEvents();
    ASSERT_EQ(saved.count(), 1) << "saved all the same";
    EXPECT_EQ(entries(saveFolder), QStringList{"input-edit.jpg"});
    EXPECT_TRUE(editor->isPaused()) << "the editor leaves as after any save";
}

// A camera raw file opened as the grid stages it: its edit is written as a JPEG of the raw's
// full size that keeps its camera, dates and working-space profile, so the save check passes
// without a word, and the raw file itself is left as it was.
TEST_F(EditSave, ARawPhotoIsSavedAsAJpegOfItsFullSize) {
    test::DngScene scene;
    scene.camera = test::patchScene(6, 4, 16, {{0.18, 0.18, 0.18}, {0.6, 0.2, 0.1}, {0.1, 0.5, 0.2}, {0.7, 0.7, 0.7}});
    scene.preview = true;
    const std::vector<uint8_t> dng = test::dngBytes(scene);
    const QByteArray bytes(reinterpret_cast<const char*>(dng.data()), qsizetype(dng.size()));
    const QString extension = editableExtension(bytes.left(kFormatHeadBytes));
    ASSERT_EQ(extension, "jpeg");
    const QString input = temp.filePath("input." + extension);
    {
        QFile file(input);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    auto editor = openEditor(input);
    QSignalSpy saved(editor.get(), &EditViewController::saved);
    editor->onSave();
    ASSERT_TRUE(test::waitFor([&] { return saved.count() == 1 || message(editor.get()) != nullptr; }, 10));
    ASSERT_EQ(message(editor.get()), nullptr) << message(editor.get())->accessibleName().toStdString();
    EXPECT_EQ(entries(saveFolder), QStringList{"input-edit.jpeg"});
    const std::string written = (saveFolder + "/input-edit.jpeg").toStdString();
    cv::Mat pixels = cv::imread(written, cv::IMREAD_COLOR);
    ASSERT_FALSE(pixels.empty()) << "a real JPEG";
    EXPECT_EQ(pixels.size(), scene.camera.size()) << "the raw image, not its preview";
    auto image = Exiv2::ImageFactory::open(written);
    image->readMetadata();
    EXPECT_EQ(image->exifData()["Exif.Image.Make"].toString(), "Tessel");
    ASSERT_TRUE(image->iccProfileDefined()) << "the working space's profile";
    ZrMetadata loaded;
    cv::Mat developed;
    ASSERT_TRUE(loadOrientedImage(input.toStdString(), loaded, developed));
    const Exiv2::DataBuf* profile = image->iccProfile();
    EXPECT_EQ(std::vector<uint8_t>(profile->pData_, profile->pData_ + profile->size_), loaded.blocks().icc);
    QFile original(input);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(original.readAll(), bytes) << "the raw file is never written";
}

}  // namespace
