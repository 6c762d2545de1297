#pragma once

// What the library index keeps of a photo's header, read from the start of the file alone: the
// format by its signature, and for the formats whose header is plain to read here the stored
// pixel size, and for a JPEG its EXIF capture date and orientation.
//
// At most kHeaderBytes (engine/io/ZrImageSource.h) are read, 64 KiB first and the rest only
// when a JPEG's frame header lies further in, so indexing thousands of photos reads a small
// part of each. Every length is checked against the bytes at hand. Other formats keep these
// fields in containers (HEIF boxes, TIFF IFDs, PNG eXIf chunks) that only the engine's full
// metadata readers parse: their dates come from the helper process (CaptureTime.h) and their
// sizes stay unknown (0) here.

#include <optional>

#include <QString>

struct PhotoHeader {
    QString format;  // the engine's format name; empty when no known signature
    std::optional<qint64> captureTime;  // milliseconds since the epoch, JPEG EXIF only
    int width = 0;                      // as stored; 0 when not read
    int height = 0;
    int orientation = 1;
    // The head holds Tessel's edit namespace: only then is the edit record read (ZrEditRecord.h).
    bool mayHoldEditRecord = false;
};

// From an open regular file; fileSize from its status.
PhotoHeader readPhotoHeader(int fd, qint64 fileSize);

// The stored size from a JPEG's frame header or a PNG's IHDR chunk in head; false when the bytes
// hold neither (or end before it).
bool headerPixelSize(const uint8_t* head, size_t size, int& width, int& height);
