#include "app/library/ImageSaver.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QUuid>

#include "app/library/FileNames.h"
#include "app/library/LibraryAccess.h"
#include "engine/api/Engine.h"
#include "engine/io/ZrAtomicFile.h"
#include "base/SerialQueue.h"

namespace {

// Enough for every save of a long session; beyond it something else is wrong.
constexpr int kMaxNameTries = 10000;

// A file system without RENAME_NOREPLACE still refuses to replace: a hard link fails on an
// existing name, and only then does the temporary name go.
bool moveWithoutReplacing(const QByteArray& from, const QByteArray& to) {
    if (renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (::link(from.constData(), to.constData()) != 0) return false;
    ::unlink(from.constData());
    return true;
}

}  // namespace

QString renameToFreeName(const QString& temporary, const QString& folder, const QString& fileName, QString* error) {
    QFileInfo name(fileName);
    QString base = name.completeBaseName();
    QString suffix = name.suffix().isEmpty() ? QString() : '.' + name.suffix();
    QByteArray from = encodeFileName(temporary);
    for (int n = 1; n <= kMaxNameTries; ++n) {
        QString candidate = folder + '/' + (n == 1 ? base : base + '-' + QString::number(n)) + suffix;
        QByteArray to = encodeFileName(candidate);
        if (moveWithoutReplacing(from, to)) return candidate;
        if (errno != EEXIST) {
            *error = QString::fromLocal8Bit(std::strerror(errno));
            return {};
        }
    }
    *error = QStringLiteral("no free file name");
    return {};
}

ImageSaver::ImageSaver(zr::SerialQueue& renderQueue, QObject* parent)
    : QObject(parent), mQueue(renderQueue), mStarted(std::time(nullptr)) {}

void ImageSaver::save(Engine& engine, const QString& folder, const QString& fileName, Completion completion) {
    QString reason = QStringLiteral("no folder to save into");
    if (folder.isEmpty() || !makeSaveFolder(folder, &reason)) {
        completion(false, QString(), QStringLiteral("Cannot save into ") + folder + ": " + reason);
        return;
    }
    QString suffix = QFileInfo(fileName).suffix();
    // Hidden, so that the library's listing never shows a half-made photo.
    QString temporary = folder + "/.tessel-saving-" + QUuid::createUuid().toString(QUuid::WithoutBraces) + '.' + suffix;
    QPointer<ImageSaver> self(this);
    const std::time_t started = mStarted;
    mQueue.async([self, &engine, folder, fileName, temporary, completion, started] {
        // What saves of this host's killed processes left (the window's or the command line's);
        // this one's own go only when it ends them.
        removeLeftTemporaries({encodeFileName(folder).toStdString()}, ZrLeftBy::DeadProcesses, started);
        QString error;
        QString saved;
        if (engine.saveImage({encodeFileName(temporary).toStdString()}).saved) {
            saved = renameToFreeName(temporary, folder, fileName, &error);
            if (saved.isEmpty()) QFile::remove(temporary);
        } else {
            error = QStringLiteral("Cannot save image to ") + temporary;
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, saved, error, completion] {
                if (!self) return;
                QTimer::singleShot(kCompletionDelayMs, self.data(),
                                   [saved, error, completion] { completion(!saved.isEmpty(), saved, error); });
            },
            Qt::QueuedConnection);
    });
}
