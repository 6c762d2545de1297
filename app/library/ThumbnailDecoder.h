#pragma once

// A photo reduced to a thumbnail: at most side pixels on its longer side, upright, in sRGB, as a
// QImage (Format_ARGB32). A JPEG whose EXIF preview shows the whole photo at that side is made from the
// preview (engine/io/ZrExifThumbnail.h); every other photo goes through the engine's load for
// thumbnails, so every format the engine reads has thumbnails (JPEGs decoded at the smallest DCT
// scale that still covers the side).
//
// Runs in the thumbnail helper process: a hostile file may crash or exhaust only that process.

#include <QByteArray>
#include <QImage>

struct ThumbnailImage {
    enum class Outcome {
        made,
        unreadable,  // the file cannot be opened or is no regular file: not the photo's fault
        undecodable  // the decoder refused the content
    };
    Outcome outcome = Outcome::unreadable;
    QImage image;   // null unless made
    int width = 0;  // the photo's own size, upright
    int height = 0;
};

// path: as the file system holds it (bytes, not necessarily UTF-8).
ThumbnailImage decodeThumbnail(const QByteArray& path, int side);
