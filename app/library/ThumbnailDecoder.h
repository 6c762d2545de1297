#pragma once

// A photo reduced to a thumbnail: at most side pixels on its longer side, upright, as a QImage
// (Format_ARGB32). JPEGs are decoded at the smallest DCT scale that still covers the side (an
// eighth of a 12-megapixel photo is 500 x 375), everything else through the engine's load.
//
// Runs in the thumbnail helper process: a hostile file may crash or exhaust only that process.

#include <QImage>
#include <QString>

struct ThumbnailImage {
    QImage image;   // null when the file cannot be decoded
    int width = 0;  // the photo's own size, upright
    int height = 0;
};

ThumbnailImage decodeThumbnail(const QString& path, int side);
