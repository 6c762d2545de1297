#include "app/cli/InfoCommand.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/ZrLog.h"
#include "engine/api/ZrSavedEdit.h"
#include "engine/io/ZrColorProfile.h"
#include "engine/io/ZrEditRecord.h"
#include "engine/io/ZrImageIO.h"
#include "engine/io/ZrMetadata.h"

namespace cli {
namespace {

using Json = nlohmann::ordered_json;

// Nested groups are converted by recursion, so the groups must form a tree. A null group becomes a
// JSON null, and a value of a kind not tested here leaves its key out. The ordered JSON type keeps
// the keys in the order values() gives them.
Json toJson(const ZrProperties& properties) {
    Json object = Json::object();
    for (const auto& [key, value] : properties.values()) {
        if (const int64_t* integer = std::get_if<int64_t>(&value))
            object[key] = *integer;
        else if (const double* real = std::get_if<double>(&value))
            object[key] = *real;
        else if (const std::string* text = std::get_if<std::string>(&value))
            object[key] = *text;
        else if (const auto* child = std::get_if<std::shared_ptr<ZrProperties>>(&value))
            object[key] = *child ? toJson(**child) : Json(nullptr);
    }
    return object;
}

// Engine lines dropped while it lasts.
class QuietLog {
public:
    // Takes the place of the sink that is set at the time, which is the command line's own, and
    // holds it until the end of the scope.
    QuietLog() { mPrevious = zr::setLogSink([](const std::string&) {}); }
    ~QuietLog() { zr::setLogSink(std::move(mPrevious)); }
    QuietLog(const QuietLog&) = delete;
    QuietLog& operator=(const QuietLog&) = delete;

private:
    zr::LogSink mPrevious;
};

// Accepts a null group, so callers need not check that the file has one. An absent key, an empty
// text and a nested group all give nothing. Numbers become text, so an integer 200 gives "200".
std::optional<std::string> textOf(const ZrProperties* group, const char* key) {
    if (!group) return std::nullopt;
    const ZrPropertyValue* value = group->find(key);
    if (!value) return std::nullopt;
    if (const std::string* text = std::get_if<std::string>(value)) {
        if (text->empty()) return std::nullopt;
        return *text;
    }
    if (const int64_t* integer = std::get_if<int64_t>(value)) return std::to_string(*integer);
    if (const double* real = std::get_if<double>(value)) return zr::formatText("%g", *real);
    return std::nullopt;
}

// Numbers of a value: one for a single integer or real, several for a text of rationals or
// numbers such as "48/1 51/1 2964/100".
std::vector<double> numbersOf(const ZrProperties* group, const char* key) {
    std::vector<double> numbers;
    if (!group) return numbers;
    const ZrPropertyValue* value = group->find(key);
    if (!value) return numbers;
    if (const int64_t* integer = std::get_if<int64_t>(value)) return {static_cast<double>(*integer)};
    if (const double* real = std::get_if<double>(value)) return {*real};
    const std::string* text = std::get_if<std::string>(value);
    if (!text) return numbers;
    std::istringstream words(*text);
    std::string word;
    // "48/1 51/1 2964/100" gives 48, 51 and 29.64. One word that cannot be used drops the whole
    // list; skipping just that word would move the seconds of a coordinate into the place of its
    // minutes.
    while (words >> word) {
        double numerator = 0, denominator = 1;
        size_t slash = word.find('/');
        try {
            // Without a slash the position is npos and substr returns the whole word, so a plain
            // number keeps the denominator 1.
            numerator = std::stod(word.substr(0, slash));
            if (slash != std::string::npos) denominator = std::stod(word.substr(slash + 1));
        } catch (const std::exception&) {
            return {};
        }
        if (denominator == 0) return {};
        numbers.push_back(numerator / denominator);
    }
    return numbers;
}

// Values 5 to 8 are the ones that swap width and height, the range that quarterTurn tests in
// printSummary and runInfo.
const char* orientationMeaning(int orientation) {
    switch (orientation) {
    case 1: return "upright";
    case 2: return "mirrored left to right";
    case 3: return "turned 180 degrees";
    case 4: return "mirrored top to bottom";
    case 5: return "mirrored along the main diagonal";
    case 6: return "turned 90 degrees clockwise when shown";
    case 7: return "mirrored along the other diagonal";
    case 8: return "turned 90 degrees counter-clockwise when shown";
    default: return "unknown";
    }
}

// Degrees, minutes, seconds and a reference letter as signed decimal degrees in text.
std::optional<std::string> coordinate(const ZrProperties* gps, const char* key, const char* refKey,
                                      const char* positive, const char* negative) {
    std::vector<double> parts = numbersOf(gps, key);
    if (parts.empty()) return std::nullopt;
    // Missing minutes or seconds count as zero, so a single decimal value works too. 48, 51 and
    // 29.64 give 48 + 51/60 + 29.64/3600 = 48.858233.
    double degrees = parts[0] + (parts.size() > 1 ? parts[1] / 60 : 0) + (parts.size() > 2 ? parts[2] / 3600 : 0);
    // The letter carries the direction and the number gets no minus sign. A missing reference, or
    // one that is not the negative letter, reads as the positive side.
    std::string reference = textOf(gps, refKey).value_or(positive);
    return zr::formatText("%.6f %s", degrees, reference == negative ? negative : positive);
}

// The photo's colours: its profile's description, the space a profile of another kind than RGB
// describes, or that nothing describes them.
std::string colorsText(const ZrMetadataBlocks& blocks) {
    const ZrProfileDescription colors = describeColors(blocks);
    if (!colors.tagged) return "none: untagged, taken as sRGB";
    return colors.space == "RGB" ? colors.name : colors.name + " (" + colors.space + ")";
}

// What a photo saved by Tessel records of its making: the original and the recipe.
struct EditSummary {
    ZrEditOrigin origin;
    std::vector<ZrRecipeStep> steps;
    std::string recipeProblem;  // empty when the recipe reads and applies
};

// From the XMP that the summary's read already holds, rather than reading the file again.
std::optional<EditSummary> editOf(const ZrMetadata& metadata) {
    const std::string& packet = metadata.blocks().xmp;
    if (packet.empty() || !metadata.blocks().xmpLeftOut.empty()) return std::nullopt;
    ZrEditRecordRead read = editRecordFromXmp(packet);
    if (!read.record) return std::nullopt;
    EditSummary summary;
    summary.origin = read.record->origin;
    ZrSavedEdit edit = savedEditOf(*read.record);
    summary.steps = std::move(edit.steps);
    summary.recipeProblem = edit.reason;
    return summary;
}

std::string stepsText(const std::vector<ZrRecipeStep>& steps) {
    if (steps.empty()) return "no filters";
    std::string text;
    for (const ZrRecipeStep& step : steps) text += (text.empty() ? "" : "  ") + filterFlagText(step);
    return text;
}

Json editJson(const EditSummary& edit) {
    Json json = {{"editor", "Tessel"},
                 {"original", edit.origin.original},
                 {"originalSha256", edit.origin.sha256}};
    if (!edit.recipeProblem.empty()) {
        json["recipeProblem"] = edit.recipeProblem;
        return json;
    }
    json["recipe"] = Json::parse(serializeRecipe(edit.steps));
    Json flags = Json::array();
    for (const ZrRecipeStep& step : edit.steps) flags.push_back(filterFlagText(step));
    json["filters"] = std::move(flags);
    return json;
}

// Values start in column 17: "File" gets 11 spaces, "Colour profile" one. A label may have at most
// 15 characters, since the subtraction is unsigned and would wrap to a huge count.
void line(std::ostream& out, const char* label, const std::string& text) {
    out << label << ":" << std::string(15 - std::string(label).size(), ' ') << text << '\n';
}

void printSummary(const std::string& path, const ZrImageInfo& image, const ZrMetadata& metadata,
                  std::ostream& out) {
    const bool quarterTurn = image.orientation >= 5 && image.orientation <= 8;
    const ZrProperties* properties = metadata.properties();
    const ZrProperties* tiff = properties ? properties->child("{TIFF}") : nullptr;
    const ZrProperties* exif = properties ? properties->child("{Exif}") : nullptr;
    const ZrProperties* gps = properties ? properties->child("{GPS}") : nullptr;

    line(out, "File", path);
    line(out, "Format", image.format);
    std::string size = zr::formatText("%d x %d", quarterTurn ? image.height : image.width,
                                      quarterTurn ? image.width : image.height);
    if (quarterTurn) size += zr::formatText(" upright (stored %d x %d)", image.width, image.height);
    if (image.loadedWidth != (quarterTurn ? image.height : image.width))
        size += zr::formatText(", edited at %d x %d", image.loadedWidth, image.loadedHeight);
    line(out, "Size", size);
    line(out, "Orientation", zr::formatText("%d, %s", image.orientation, orientationMeaning(image.orientation)));

    std::string camera = textOf(tiff, "Make").value_or("");
    if (std::optional<std::string> model = textOf(tiff, "Model")) camera += (camera.empty() ? "" : " ") + *model;
    if (!camera.empty()) line(out, "Camera", camera);
    if (std::optional<std::string> lens = textOf(exif, "LensModel")) line(out, "Lens", *lens);
    if (std::optional<std::string> taken = textOf(exif, "DateTimeOriginal")) line(out, "Taken", *taken);

    std::vector<std::string> exposure;
    if (std::vector<double> time = numbersOf(exif, "ExposureTime"); time.size() == 1 && time[0] > 0)
        exposure.push_back(time[0] < 1 ? zr::formatText("1/%.0f s", 1 / time[0]) : zr::formatText("%g s", time[0]));
    if (std::vector<double> f = numbersOf(exif, "FNumber"); f.size() == 1) exposure.push_back(zr::formatText("f/%.1f", f[0]));
    if (std::optional<std::string> iso = textOf(exif, "ISOSpeedRatings")) exposure.push_back("ISO " + *iso);
    if (std::vector<double> focal = numbersOf(exif, "FocalLength"); focal.size() == 1)
        exposure.push_back(zr::formatText("%g mm", focal[0]));
    if (!exposure.empty()) {
        std::string text = exposure.front();
        for (size_t i = 1; i < exposure.size(); ++i) text += ", " + exposure[i];
        line(out, "Exposure", text);
    }

    std::optional<std::string> latitude = coordinate(gps, "Latitude", "LatitudeRef", "N", "S");
    std::optional<std::string> longitude = coordinate(gps, "Longitude", "LongitudeRef", "E", "W");
    if (latitude && longitude) line(out, "GPS", *latitude + ", " + *longitude);
    line(out, "Colour profile", colorsText(metadata.blocks()));
}

void printEdit(const EditSummary& edit, std::ostream& out) {
    line(out, "Edit", "made by Tessel from the original " + edit.origin.original);
    line(out, "Original", "SHA-256 " + edit.origin.sha256);
    line(out, "Recipe", edit.recipeProblem.empty() ? stepsText(edit.steps) : edit.recipeProblem);
}

}  // namespace

int runInfo(const std::string& path, bool json, const Console& console) {
    ZrImageInfo image;
    ZrMetadata metadata;
    std::string reason;
    bool read;
    {
        // The engine's own lines say the same as the reason, in its words.
        QuietLog quiet;
        read = readImageInfo(path, image, metadata, &reason);
    }
    if (!read) {
        console.err << "tessel: cannot read " << path << ": " << reason << '\n';
        return kExitFailed;
    }
    std::optional<EditSummary> edit;
    {
        QuietLog quiet;
        edit = editOf(metadata);
    }
    if (!json) {
        printSummary(path, image, metadata, console.out);
        if (edit) printEdit(*edit, console.out);
        return kExitOk;
    }

    const bool quarterTurn = image.orientation >= 5 && image.orientation <= 8;
    Json info;
    info["file"] = path;
    info["format"] = image.format;
    info["width"] = image.width;
    info["height"] = image.height;
    info["channels"] = image.channels;
    info["orientation"] = image.orientation;
    info["uprightWidth"] = quarterTurn ? image.height : image.width;
    info["uprightHeight"] = quarterTurn ? image.width : image.height;
    info["loadedWidth"] = image.loadedWidth;
    info["loadedHeight"] = image.loadedHeight;
    const ZrProperties* properties = metadata.properties();
    info["properties"] = properties ? toJson(*properties) : Json::object();
    const ZrProfileDescription colors = describeColors(metadata.blocks());
    info["colourProfile"] = {{"tagged", colors.tagged}, {"name", colors.name}, {"space", colors.space}};
    if (edit) info["edit"] = editJson(*edit);
    // Texts in files are not always valid UTF-8; a bad byte must not lose the whole answer.
    console.out << info.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
    return kExitOk;
}

}  // namespace cli
