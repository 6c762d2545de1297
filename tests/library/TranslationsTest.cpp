// The interface texts: every text id the program asks for has an English and a German text, and
// the system locale picks the language.

#include <gtest/gtest.h>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include "app/base/Translations.h"
#include "tests/app/QtTestEnvironment.h"

namespace {

QMap<QString, QString> readTs(const QString& path) {
    QMap<QString, QString> texts;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return texts;
    QXmlStreamReader xml(&file);
    QString id;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        if (xml.name() == u"message")
            id = xml.attributes().value("id").toString();
        else if (xml.name() == u"translation")
            // A plural text holds its forms as child elements.
            texts.insert(id, xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed());
    }
    return texts;
}

TEST(Translations, EveryTextIdHasEnglishAndGerman) {
    // Every table of the program (the shell's and the tools'), English and German side by side.
    QString source = TESSEL_SOURCE_DIR;
    QMap<QString, QString> english;
    QMap<QString, QString> german;
    QDirIterator tables(source + "/app", {"*_en.ts"}, QDir::Files, QDirIterator::Subdirectories);
    while (tables.hasNext()) {
        QString path = tables.next();
        QMap<QString, QString> en = readTs(path);
        QMap<QString, QString> de = readTs(QString(path).replace("_en.ts", "_de.ts"));
        // QMap returns its keys sorted, so the order of messages in the files does not matter. A
        // missing German file reads as an empty map and fails here.
        EXPECT_EQ(en.keys(), de.keys()) << path.toStdString();
        english.insert(en);
        german.insert(de);
    }
    ASSERT_FALSE(english.isEmpty());
    // Only a literal id written directly in the call matches; one passed through a variable is not
    // checked.
    QRegularExpression call(R"re(qtTrId\("([a-z0-9_]+)"\))re");
    int used = 0;
    QDirIterator it(source + "/app", {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        file.open(QIODevice::ReadOnly);
        for (const QRegularExpressionMatch& match : call.globalMatch(QString::fromUtf8(file.readAll()))) {
            ++used;
            QString id = match.captured(1);
            // value() gives an empty string for an unknown id, so a missing entry and an empty
            // text both fail.
            EXPECT_FALSE(english.value(id).isEmpty()) << id.toStdString() << " in " << it.fileName().toStdString();
            EXPECT_FALSE(german.value(id).isEmpty()) << id.toStdString() << " in " << it.fileName().toStdString();
        }
    }
    EXPECT_GT(used, 20);
}

TEST(Translations, TheLocaleChoosesTheLanguage) {
    struct Case {
        QLocale locale;
        QString allPhotos;
    } cases[] = {
        {QLocale(QLocale::German, QLocale::Germany), "Alle Fotos"},
        {QLocale(QLocale::German, QLocale::Austria), "Alle Fotos"},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "All Photos"},
        {QLocale(QLocale::Japanese, QLocale::Japan), "All Photos"},
    };
    for (const Case& c : cases) {
        installTranslations(c.locale);
        EXPECT_EQ(qtTrId("title_all_photos"), c.allPhotos) << c.locale.name().toStdString();
    }
    // Installed translations outlive the test, so English is put back for the tests that follow.
    installTranslations(QLocale(QLocale::English, QLocale::UnitedStates));
}

}  // namespace
