// Which recorded originals the grid may continue an edit on: only a file inside the library
// whose content is the recorded one, never one that the recorded path leads out of it to.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <exiv2/exiv2.hpp>

#include "app/library/ContinuableEdit.h"
#include "engine/api/ZrRecipe.h"
#include "tests/library/LibraryFixture.h"

namespace {

// Writes an edit record into a saved photo's XMP and asks whether the edit can be continued on the
// original it names. The hash is computed once from the real original and stored with each
// recorded path, so the cases vary the path alone. An accepted record must return the original
// file, the path as recorded and the recipe's steps.
std::string sha256Of(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex().toStdString();
}

void record(const QString& photo, const std::string& original, const std::string& sha256) {
    Exiv2::XmpParser::initialize();
    // Exiv2 refuses keys with a prefix it does not know, so the namespace has to be registered
    // before the properties below are set.
    Exiv2::XmpProperties::registerNs("urn:tessel:edit:1.0/", "tessel");
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(photo).toStdString());
    // Reading first keeps the metadata the file already has when it is written back.
    image->readMetadata();
    image->xmpData()["Xmp.tessel.recipe"] = serializeRecipe({{"adjust", {{"exposure", 0.6}}}});
    image->xmpData()["Xmp.tessel.original"] = original;
    image->xmpData()["Xmp.tessel.originalSha256"] = sha256;
    image->writeMetadata();
}

TEST(ContinuableEdit, OnlyTheRecordedContentInsideTheLibraryIsContinued) {
    test::LibraryFolder library;
    QTemporaryDir outside;
    QString original = library.addPng("Trips/a.png", 40, 30);
    QString stranger = outside.filePath("b.png");
    // The copy outside has the same bytes and therefore the same hash, so its content cannot be
    // the reason for refusing it.
    ASSERT_TRUE(QFile::copy(original, stranger));
    ASSERT_TRUE(QFile::link(stranger, library.path("link.png")));
    const std::string sha256 = sha256Of(original);
    struct Case {
        const char* what;
        std::string recorded;
        bool continued;
    } cases[] = {
        {"inside", "Trips/a.png", true},
        {"inside, roundabout", "Trips/../Trips/./a.png", true},
        {"out by ..", "../" + QDir(library.root()).relativeFilePath(stranger).toStdString(), false},
        {"absolute", stranger.toStdString(), false},
        {"link out of the library", "link.png", false},
        {"a folder", "Trips", false},
        {"not there", "Trips/gone.png", false},
        {"itself", "Tessel/saved.png", false},
    };
    // One photo serves all cases, as each call of record overwrites the three properties of the
    // call before.
    QString saved = library.addPng("Tessel/saved.png", 40, 30);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        record(saved, c.recorded, sha256);
        std::optional<ContinuableEdit> edit = findContinuableEdit(library.root(), saved);
        ASSERT_EQ(edit.has_value(), c.continued);
        if (!edit) continue;
        // QFileInfo compares the files meant and not the spelling, so the roundabout path also
        // counts as the original.
        EXPECT_EQ(QFileInfo(edit->originalPath), QFileInfo(original));
        ASSERT_TRUE(edit->start.origin);
        // The record's own spelling is kept, not a tidied path.
        EXPECT_EQ(edit->start.origin->original, c.recorded);
        ASSERT_EQ(edit->start.steps.size(), 1u);
        EXPECT_EQ(edit->start.steps[0].filter, "adjust");
    }
}

}  // namespace
