#include "app/edit/EditSaving.h"

#include <string>

#include <QApplication>
#include <QFile>
#include <QFileInfo>

#include "app/base/Bg.h"
#include "engine/api/Engine.h"
#include "engine/io/ZrSaveCheck.h"

void EditSaving::save(const std::shared_ptr<Engine>& engine, const QString& extension, QObject* guard,
                      std::function<void(const Outcome&)> done) {
    saveAs(engine, qtTrId("app_name_condensed") + '.' + extension, extension == QLatin1String("heic"),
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
