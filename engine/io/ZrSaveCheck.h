#pragma once

// After a save: re-reads the written file and checks it against what was rendered and loaded.
// The report serves the command line's --verify and the application.

#include <string>
#include <vector>

#include "engine/io/ZrMetadata.h"

struct ZrSaveCheckItem {
    std::string name;  // "decode", "pixel size", "orientation", "camera", "dates", "location",
                       // "colour profile"
    bool passed = false;
    std::string text;  // what was found, in a few words
};

struct ZrSaveCheckReport {
    std::vector<ZrSaveCheckItem> items;

    bool passed() const;
    // One line per check: "pass" or "FAIL", the name and the text.
    std::string text() const;
};

// Checks the file at path, written from a rendered buffer of width x height whose source had the
// metadata input (as loaded; the save's own changes to orientation, size and date do not matter):
// it decodes at that size with orientation 1, keeps the source's camera make and model, dates
// (DateTimeOriginal, DateTime, and a DateTimeDigitized when the source had an "{Exif}") and GPS
// entries, and embeds the source's RGB colour profile.
ZrSaveCheckReport checkSavedImage(const std::string& path, const ZrMetadata& input, int width,
                                  int height);
