#include "app/edit/EditSaving.h"

#include <algorithm>
#include <string>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "app/base/Bg.h"
#include "engine/api/Engine.h"
#include "engine/io/ZrImageIO.h"
#include "engine/io/ZrSaveCheck.h"

namespace {

// "-edit", "-edit-2", ... at the end of a base name: what an earlier save added.
const QRegularExpression kEditMark(QStringLiteral("-edit(-\\d+)?$"));

// The extensions the engine writes the format of extension in (".jpg" and ".jpeg" for either).
bool sameFormat(const QString& suffix, const QString& extension) {
    const std::string wanted = "." + extension.toLower().toStdString();
    const std::string named = "." + suffix.toLower().toStdString();
    for (const ZrFileFormat& format : zrFileFormats()) {
        const auto& written = format.written;
        if (std::find(written.begin(), written.end(), wanted) != written.end())
            return std::find(written.begin(), written.end(), named) != written.end();
    }
    return false;
}

}  // namespace

QString editedFileName(const QString& originalName, const QString& extension) {
    QFileInfo original(originalName);
    QString base = original.completeBaseName();
    if (base.isEmpty()) base = qtTrId("app_name_condensed");
    base.remove(kEditMark);
    const QString suffix = sameFormat(original.suffix(), extension) ? original.suffix() : extension;
    return base + QStringLiteral("-edit.") + suffix;
}

void EditSaving::save(const std::shared_ptr<Engine>& engine, const QString& extension, QObject* guard,
                      std::function<void(const Outcome&)> done) {
    QString original = mOriginalName.isEmpty() ? qtTrId("app_name_condensed") : mOriginalName;
    saveAs(engine, editedFileName(original, extension), extension.compare("heic", Qt::CaseInsensitive) == 0,
           QPointer<QObject>(guard), std::move(done));
}

void EditSaving::saveAs(const std::shared_ptr<Engine>& engine, const QString& fileName, bool heicFallback,
                        QPointer<QObject> guard, std::function<void(const Outcome&)> done) {
    mSavePhoto(*engine, mFolder, fileName,
               [this, engine, fileName, heicFallback, guard, done](bool ok, const QString& path,
                                                                    const QString& error) {
                   // The saving dies with its screen.
                   if (!guard) return;
                   if (!ok && heicFallback) {
                       // Without a working HEIC encoder the photo is kept as a JPEG.
                       saveAs(engine, QFileInfo(fileName).completeBaseName() + QStringLiteral(".jpeg"), false,
                              guard, done);
                       return;
                   }
                   if (!ok) {
                       done(Outcome{false, path, error, {}});
                       return;
                   }
                   check(engine, path, guard, done);
               });
}

void EditSaving::check(const std::shared_ptr<Engine>& engine, const QString& path, QPointer<QObject> guard,
                       std::function<void(const Outcome&)> done) {
    std::string file = QFile::encodeName(path).toStdString();
    Bg::queue().async([engine, file, path, guard, done] {
        ZrSize size = engine->getLastOutputSize();
        ZrSaveCheckReport report = checkSavedImage(file, engine->getMetadata(), size.width, size.height);
        Outcome outcome{true, path, {}, {}};
        for (const ZrSaveCheckItem& item : report.items)
            if (!item.passed) outcome.lost << QString::fromStdString(item.name) + ": " + QString::fromStdString(item.text);
        QMetaObject::invokeMethod(
            qApp,
            [guard, done, outcome] {
                if (guard) done(outcome);
            },
            Qt::QueuedConnection);
    });
}
