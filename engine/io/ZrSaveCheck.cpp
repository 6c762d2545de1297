/*
 * Reads a written image back from disk and compares it with the metadata and pixel size it was
 * meant to carry. A file that fails to decode ends the report at once; after that each check adds
 * its own item whatever the others found, so one report shows every failing check. The metadata
 * checks share one field comparison, which treats the input as the reference: what the input lacks
 * is not a failure there.
 */
#include "engine/io/ZrSaveCheck.h"

#include <cstring>
#include <iterator>

#include <opencv2/core/mat.hpp>

#include "base/ZrLog.h"
#include "engine/io/ZrImageIO.h"

namespace {

// Holds borrowed pointers, so the strings must outlive the Field.
struct Field {
    const char* group;
    const char* key;
};

constexpr Field kCamera[] = {{"{TIFF}", "Make"}, {"{TIFF}", "Model"}};
constexpr Field kDates[] = {{"{Exif}", "DateTimeOriginal"}, {"{TIFF}", "DateTime"}};

const ZrPropertyValue* lookUp(const ZrMetadata& metadata, const char* group, const char* key) {
    const ZrProperties* properties = metadata.properties();
    const ZrProperties* child = properties ? properties->child(group) : nullptr;
    return child ? child->find(key) : nullptr;
}

std::string describe(const ZrPropertyValue& value) {
    if (const auto* integer = std::get_if<int64_t>(&value)) return std::to_string(*integer);
    // %g keeps six significant digits, so two unequal reals can print alike; the comparison itself
    // uses the stored values.
    if (const auto* real = std::get_if<double>(&value)) return zr::formatText("%g", *real);
    if (const auto* text = std::get_if<std::string>(&value)) return "\"" + *text + "\"";
    return "a dictionary";
}

// Every field the input holds must be in the output with the same value. Empty when all are.
std::string differences(const ZrMetadata& input, const ZrMetadata& output, const Field* fields,
                        size_t count, int* found) {
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        const ZrPropertyValue* expected = lookUp(input, fields[i].group, fields[i].key);
        if (!expected) continue;
        ++*found;
        const ZrPropertyValue* actual = lookUp(output, fields[i].group, fields[i].key);
        // Variant equality needs the same type as well as the same value: integer 1 and real 1.0
        // count as different.
        if (actual && *actual == *expected) continue;
        if (!text.empty()) text += "; ";
        // Both branches end with the expected value, for example: Make is "A" instead of "B", or:
        // Make missing, was "B".
        text += std::string(fields[i].key) + (actual ? " is " + describe(*actual) + " instead of "
                                                     : " missing, was ") + describe(*expected);
    }
    return text;
}

ZrSaveCheckItem fieldsCheck(const char* name, const ZrMetadata& input, const ZrMetadata& output,
                            const Field* fields, size_t count) {
    int found = 0;
    std::string text = differences(input, output, fields, count, &found);
    // Tested before the empty text, which would otherwise report "0 kept" for a source without
    // these fields.
    if (found == 0) return {name, true, "none in the source"};
    if (text.empty()) return {name, true, zr::formatText("%d kept", found)};
    return {name, false, text};
}

ZrSaveCheckItem datesCheck(const ZrMetadata& input, const ZrMetadata& output) {
    ZrSaveCheckItem item = fieldsCheck("dates", input, output, kDates, std::size(kDates));
    const ZrProperties* properties = input.properties();
    // Asks only for presence, and does so whenever the input has an {Exif} dictionary, whether or
    // not that dictionary holds the tag. This can fail an item that passed with nothing in the
    // source.
    if (properties && properties->child("{Exif}") && !lookUp(output, "{Exif}", "DateTimeDigitized")) {
        item.text = item.passed ? std::string("DateTimeDigitized missing")
                                : item.text + "; DateTimeDigitized missing";
        item.passed = false;
    }
    return item;
}

ZrSaveCheckItem locationCheck(const ZrMetadata& input, const ZrMetadata& output) {
    const ZrProperties* properties = input.properties();
    const ZrProperties* gps = properties ? properties->child("{GPS}") : nullptr;
    if (!gps || gps->empty()) return {"location", true, "none in the source"};
    std::vector<std::string> keys;
    for (const auto& entry : gps->values()) keys.push_back(entry.first);
    std::vector<Field> fields;
    // The pointers refer to strings inside keys, so keys is filled completely first; growing it
    // later could move the strings and leave them dangling. Tags found only in the output go
    // unnoticed.
    for (const std::string& key : keys) fields.push_back({"{GPS}", key.c_str()});
    return fieldsCheck("location", input, output, fields.data(), fields.size());
}

ZrSaveCheckItem profileCheck(const ZrMetadata& input, const ZrMetadata& output) {
    // The ICC header keeps its colour space signature in bytes 16 to 19, hence the minimum of 20
    // bytes before comparing.
    const std::vector<uint8_t>& source = input.blocks().icc;
    // Only an RGB profile describes the written pixels (the encoders carry no other kind).
    const bool rgb = source.size() >= 20 && std::memcmp(source.data() + 16, "RGB ", 4) == 0;
    if (!rgb) return {"colour profile", true, "no RGB profile in the source"};
    if (output.blocks().icc == source)
        return {"colour profile", true, zr::formatText("%zu bytes embedded", source.size())};
    if (output.blocks().icc.empty()) return {"colour profile", false, "not embedded"};
    return {"colour profile", false, "a different profile is embedded"};
}

}  // namespace

bool ZrSaveCheckReport::passed() const {
    for (const ZrSaveCheckItem& item : items)
        if (!item.passed) return false;
    // A report without items has checked nothing, so it does not count as passed.
    return !items.empty();
}

std::string ZrSaveCheckReport::text() const {
    std::string text;
    for (const ZrSaveCheckItem& item : items)
        text += zr::formatText("%s %s: %s\n", item.passed ? "pass" : "FAIL", item.name.c_str(),
                               item.text.c_str());
    return text;
}

ZrSaveCheckReport checkSavedImage(const std::string& path, const ZrMetadata& input, int width,
                                  int height) {
    ZrSaveCheckReport report;
    cv::Mat pixels;
    ZrMetadata output;
    if (!decodeImageFile(path, pixels, output) || pixels.empty()) {
        report.items.push_back({"decode", false, "the written file does not decode"});
        // Without pixels and metadata the remaining checks have nothing to compare; the single
        // failed item makes passed() false.
        return report;
    }
    report.items.push_back({"decode", true, zr::formatText("%d channels", pixels.channels())});
    if (pixels.cols == width && pixels.rows == height)
        report.items.push_back({"pixel size", true, zr::formatText("%d x %d as rendered", width, height)});
    else
        report.items.push_back({"pixel size", false, zr::formatText("%d x %d, rendered %d x %d",
                                                                    pixels.cols, pixels.rows, width, height)});
    const int orientation = output.orientation();
    // Compared with 1, the EXIF value for upright, and not with the input's orientation, since the
    // written pixels are expected to be upright already.
    report.items.push_back({"orientation", orientation == 1, zr::formatText("%d", orientation)});
    report.items.push_back(fieldsCheck("camera", input, output, kCamera, std::size(kCamera)));
    report.items.push_back(datesCheck(input, output));
    report.items.push_back(locationCheck(input, output));
    report.items.push_back(profileCheck(input, output));
    return report;
}
