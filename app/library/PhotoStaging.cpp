#include "app/library/PhotoStaging.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QByteArray>
#include <QFile>

#include "app/base/PhotoFile.h"
#include "app/base/PhotoFingerprint.h"
#include "app/library/FileNames.h"
#include "app/library/PhotoFormats.h"

namespace {

constexpr qint64 kBlock = 1 << 20;

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The file's first bytes, as many as tell its format (fewer in a shorter file); empty on a read
// error.
QByteArray readHead(PhotoFile& source) {
    QByteArray head(kFormatHeadBytes, Qt::Uninitialized);
    qint64 filled = 0;
    while (filled < head.size()) {
        qint64 got = source.read(head.data() + filled, head.size() - filled);
        if (got < 0) return {};
        if (got == 0) break;
        filled += got;
    }
    head.truncate(int(filled));
    return head;
}

bool writeAll(int fd, const char* data, qint64 size) {
    while (size > 0) {
        ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        size -= written;
    }
    return true;
}

// The rest of source after head, into target and the fingerprint; the failure line, or empty.
QString copyRest(PhotoFile& source, const QByteArray& head, int target, const QString& targetPath,
                 PhotoFingerprint& fingerprint, const std::atomic<bool>* cancelled) {
    auto writeFailure = [&] { return "Error writing data to disk: " + targetPath + ": " + systemError(); };
    fingerprint.add(head.constData(), head.size());
    if (!writeAll(target, head.constData(), head.size())) return writeFailure();
    std::unique_ptr<char[]> block(new char[kBlock]);
    for (;;) {
        if (cancelled && cancelled->load()) return "Cancelled";
        qint64 got = source.read(block.get(), kBlock);
        if (got < 0) return "Cannot open image: " + source.failure();
        if (got == 0) return {};
        fingerprint.add(block.get(), got);
        if (!writeAll(target, block.get(), got)) return writeFailure();
    }
}

}  // namespace

StagedPhoto stagePhoto(const QString& photoPath, const std::atomic<bool>* cancelled) {
    StagedPhoto staged;
    // Judged from its size and first bytes before anything is copied.
    PhotoFile source(encodeFileName(photoPath));
    if (!source.isOpen()) {
        staged.failure = "Cannot open image: " + source.failure();
        return staged;
    }
    const QByteArray head = readHead(source);
    const QString extension = editableExtension(head);
    if (extension.isEmpty()) {
        staged.failure = "Cannot open image: " +
                         (source.failure().isEmpty() ? photoPath + ": not a photo the editor opens" : source.failure());
        return staged;
    }
    QString reason;
    std::shared_ptr<EditingFolder> folder = EditingFolder::create(&reason);
    if (!folder) {
        staged.failure = "Error writing data to disk: " + reason;
        return staged;
    }
    const QString input = folder->path() + "/input." + extension;
    const int target =
        ::open(QFile::encodeName(input).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (target < 0) {
        staged.failure = "Error writing data to disk: " + input + ": " + systemError();
        return staged;
    }
    PhotoFingerprint fingerprint;
    QString failure = copyRest(source, head, target, input, fingerprint, cancelled);
    if (::close(target) != 0 && failure.isEmpty())
        failure = "Error writing data to disk: " + input + ": " + systemError();
    if (!failure.isEmpty()) {
        staged.failure = failure;
        return staged;
    }
    staged.folder = std::move(folder);
    staged.input = input;
    staged.fingerprint = fingerprint.hex();
    return staged;
}

PhotoStaging::PhotoStaging(QObject* parent) : QObject(parent) {}

PhotoStaging::~PhotoStaging() {
    // The queue's end then runs what is left at once: a copy stops at its next block.
    mCancelled->store(true);
}

template <typename Result>
void PhotoStaging::answer(std::function<void(Result)> done, Result result) {
    // Posted to this object: dropped with it when it is gone before the answer is delivered.
    QMetaObject::invokeMethod(
        this, [done = std::move(done), result = std::move(result)] { done(result); }, Qt::QueuedConnection);
}

void PhotoStaging::open(const QString& libraryRoot, const QString& photoPath, std::function<void(Choice)> done) {
    mQueue.async([this, cancelled = mCancelled, libraryRoot, photoPath, done = std::move(done)] {
        if (cancelled->load()) return;
        Choice choice;
        // A photo that is not taken is refused before its metadata is read.
        if (PhotoFile checked(encodeFileName(photoPath)); !checked.isOpen()) {
            choice.staged.failure = "Cannot open image: " + checked.failure();
        } else {
            choice.continuable = findContinuableEdit(libraryRoot, photoPath);
            if (!choice.continuable) choice.staged = stagePhoto(photoPath, cancelled.get());
        }
        answer(std::move(done), std::move(choice));
    });
}

void PhotoStaging::stage(const QString& photoPath, std::function<void(StagedPhoto)> done) {
    mQueue.async([this, cancelled = mCancelled, photoPath, done = std::move(done)] {
        if (cancelled->load()) return;
        answer(std::move(done), stagePhoto(photoPath, cancelled.get()));
    });
}

void PhotoStaging::removeStaleFolders() {
    mQueue.async([cancelled = mCancelled] {
        if (!cancelled->load()) EditingFolder::removeStale();
    });
}
