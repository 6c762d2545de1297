// The names saved edits take: after their original, in the original's spelling of its format,
// never stacking "-edit" on an edit.

#include <gtest/gtest.h>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/edit/EditSaving.h"
#include "app/edit/EditStart.h"
#include "app/library/FileNames.h"
#include "app/library/ImageSaver.h"
#include "tests/app/QtTestEnvironment.h"
#include "tests/library/LibraryFixture.h"

namespace {

TEST(SavedNames, FollowTheOriginalsNameAndSpellingOfItsFormat) {
    test::useEnglish();
    struct Case {
        const char* original;
        const char* extension;  // the format the edit is written in
        const char* expected;
    } cases[] = {
        {"DSCN0021.jpg", "jpeg", "DSCN0021-edit.jpg"},
        {"DSCN0021.JPG", "jpeg", "DSCN0021-edit.JPG"},
        {"holiday.jpeg", "jpg", "holiday-edit.jpeg"},
        {"IMG_0001.HEIC", "heic", "IMG_0001-edit.HEIC"},
        // Read as HEIF, written only as ".heic".
        {"IMG_0001.heif", "heic", "IMG_0001-edit.heic"},
        {"scan.png", "png", "scan-edit.png"},
        // A camera raw file is never written: its edit is a JPEG beside it.
        {"IMG_0001.CR2", "jpeg", "IMG_0001-edit.jpeg"},
        // A JPEG that calls itself PNG is saved as what it is.
        {"misnamed.png", "jpeg", "misnamed-edit.jpeg"},
        {"DSCN0021-edit.jpg", "jpeg", "DSCN0021-edit.jpg"},
        {"DSCN0021-edit-3.jpg", "jpeg", "DSCN0021-edit.jpg"},
        {"archive.2020.jpg", "jpeg", "archive.2020-edit.jpg"},
        {"no extension", "png", "no extension-edit.png"},
        {"", "jpeg", "Tessel-edit.jpeg"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(editedFileName(c.original, c.extension), c.expected) << c.original << " as " << c.extension;
}

TEST(SavedNames, AreTakenFromTheLibraryOriginalElseTheInput) {
    EditStart plain;
    EXPECT_EQ(plain.originalFileName("/home/me/Pictures/DSCN0021.JPG"), "DSCN0021.JPG");
    EditStart fromLibrary;
    fromLibrary.origin = ZrEditOrigin{"2024/Holiday/DSCN0021.JPG", std::string(64, 'a')};
    EXPECT_EQ(fromLibrary.originalFileName("/tmp/editing-1/input.jpeg"), "DSCN0021.JPG");
}

// An original whose name is not UTF-8 gives its edit a name of the same bytes, as the library
// lists it, not the name's replacement characters.
TEST(SavedNames, KeepTheBytesOfANameThatIsNotUtf8) {
    QTemporaryDir folder;
    const QByteArray original = QFile::encodeName(folder.path()) + "/caf\xe9.jpg";
    const QString listed = decodeFileName(original);
    for (const QByteArray expected : {QByteArray("caf\xe9-edit.jpg"), QByteArray("caf\xe9-edit-2.jpg")}) {
        QString temporary = folder.filePath(".saving.jpg");
        QFile file(temporary);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        QString error;
        QString saved = renameToFreeName(temporary, folder.path(), editedFileName(listed.section('/', -1), "jpeg"), &error);
        ASSERT_FALSE(saved.isEmpty()) << error.toStdString();
        EXPECT_EQ(encodeFileName(saved), QFile::encodeName(folder.path()) + '/' + expected);
        EXPECT_EQ(::access((QFile::encodeName(folder.path()) + '/' + expected).constData(), F_OK), 0);
    }
}

}  // namespace
