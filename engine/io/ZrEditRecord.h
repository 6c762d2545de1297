#pragma once

// The edit a saved photo was made by, recorded in its XMP under Tessel's own namespace, so that
// the photo can later be edited on from its original instead of from its own pixels:
//
//     xmlns:tessel="urn:tessel:edit:1.0/"
//     tessel:recipe          the recipe JSON (ZrRecipe.h) the saved pixels were rendered by
//     tessel:original        the original photo's path relative to the library folder
//     tessel:originalSha256  the SHA-256 of the original file's bytes, lower-case hex, so that
//                            another file at that path is not taken for it
//
// A save writes the record it is given (ZrMetadata::setEditRecord) and never passes on one that
// the loaded file carried: that one describes another file. Everything else in the loaded
// file's XMP is kept. A JPEG keeps its XMP in one segment; when the record does not fit there it
// is left out with a line, and the rest of the XMP is still written.

#include <optional>
#include <string>

struct ZrEditOrigin {
    std::string original;  // relative to the library folder, '/' between folders
    std::string sha256;    // 64 lower-case hex digits
    friend bool operator==(const ZrEditOrigin&, const ZrEditOrigin&) = default;
};

struct ZrEditRecord {
    std::string recipe;
    ZrEditOrigin origin;
    friend bool operator==(const ZrEditRecord&, const ZrEditRecord&) = default;
};

inline constexpr const char* kZrEditNamespace = "urn:tessel:edit:1.0/";
inline constexpr const char* kZrEditPrefix = "tessel";
// Longer recorded recipes are not read: no edit of at most kMaxRecipeFilters filters needs one.
inline constexpr size_t kZrMaxRecordedRecipeBytes = size_t(1) << 20;

struct ZrEditRecordRead {
    std::optional<ZrEditRecord> record;
    std::string reason;  // why there is none, in a few words
};

// The record in an XMP packet, as read from a file; a packet over the bounds of ZrXmpLimits.h
// is refused unparsed.
ZrEditRecordRead editRecordFromXmp(const std::string& packet);

// The record of the image file at path. The recipe comes as text, unchecked: reading it as a
// recipe is the caller's part (readSavedEdit in ZrSavedEdit.h).
ZrEditRecordRead readEditRecord(const std::string& path);
