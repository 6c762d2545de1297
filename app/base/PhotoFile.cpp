#include "app/base/PhotoFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QFile>

#include "base/ZrRegularFile.h"
#include "engine/io/ZrImageIO.h"

namespace {

constexpr qint64 kMaxBytes = qint64(kZrMaxFileBytes);

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

}  // namespace

PhotoFile::PhotoFile(const QString& path) : PhotoFile(QFile::encodeName(path)) {}

PhotoFile::PhotoFile(const QByteArray& native) : mPath(QFile::decodeName(native)) {
    std::string reason;
    if (!mFile.open(native.constData(), &reason)) {
        fail(QString::fromStdString(reason));
        return;
    }
    if (mFile.status().st_size > kMaxBytes) {
        fail("the file is larger than 1 GiB");
        mFile.close();
        return;
    }
    mSize = mFile.status().st_size;
}

qint64 PhotoFile::read(char* data, qint64 capacity) {
    if (!mFile.isOpen()) return -1;
    for (;;) {
        const ssize_t got = ::read(mFile.fd(), data, size_t(capacity));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return fail(systemError());
        mRead += got;
        if (mRead > kMaxBytes) return fail("the file grew larger than 1 GiB");
        return got;
    }
}

qint64 PhotoFile::fail(const QString& reason) {
    mFailure = mPath + ": " + reason;
    return -1;
}
