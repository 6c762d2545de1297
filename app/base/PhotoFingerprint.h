#pragma once

// What identifies a photo file's content: the SHA-256 of its bytes in lower-case hex, as the
// edit record of a saved photo names its original (ZrEditRecord.h) and the editor names the
// crash-recovery recipe of its input.
//
// A copy is fingerprinted while it is made, so that its bytes are read once:
//
//   PhotoFingerprint fingerprint;
//   fingerprint.add(block, size);   // for each block copied
//   QString hex = fingerprint.hex();

#include <QCryptographicHash>
#include <QString>

class PhotoFingerprint {
public:
    void add(const char* data, qint64 size) { mHash.addData(QByteArrayView(data, size)); }
    // Of the bytes added so far.
    QString hex() const { return QString::fromLatin1(mHash.result().toHex()); }

private:
    QCryptographicHash mHash{QCryptographicHash::Sha256};
};

// The file's fingerprint, read as a photo is (PhotoFile.h); empty when it cannot be read.
QString photoFingerprint(const QString& path);
