#pragma once

// What identifies a photo file's content: the SHA-256 of its bytes in lower-case hex, as the
// edit record of a saved photo names its original (ZrEditRecord.h) and the editor names the
// crash-recovery recipe of its input.

#include <QString>

// Empty when the file cannot be read.
QString photoFingerprint(const QString& path);
