#pragma once

// A photo's rating kept beside it, never in it: "photo.jpg.xmp" holds xmp:Rating, 0 to 5 stars,
// or -1 for a rejected photo, as other photo tools on Linux read and write it. Writing keeps
// every other property of a sidecar another tool made, and replaces the file atomically.
//
// A sidecar is read through a bounded, non-blocking read of a regular file. One that is not a
// regular file (a FIFO, a device, a folder), larger than an XMP packet may be, or not XMP at all
// is not trusted: reading it gives no rating, and writing refuses to replace it, saying why.
//
// Safe on any thread: the grid reads and writes sidecars on worker threads.
//
//   RatingRead read = readRating(photoPath);        // read.rating: kUnrated when none is kept
//   std::string failure = writeRating(photoPath, 4);   // empty on success

#include <string>

inline constexpr int kRejected = -1;
inline constexpr int kUnrated = 0;
inline constexpr int kMaxRating = 5;

struct RatingRead {
    int rating = kUnrated;
    // Why the sidecar could not be read; empty when it was read or there is none.
    std::string failure;
};

// photoPath: the photo's native path; the sidecar is that path with ".xmp" appended.
std::string ratingSidecarPath(const std::string& photoPath);
RatingRead readRating(const std::string& photoPath);
// rating: kRejected, or kUnrated to kMaxRating. The failure, empty when the sidecar was written.
std::string writeRating(const std::string& photoPath, int rating);
