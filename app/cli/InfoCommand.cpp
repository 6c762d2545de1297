#include "app/cli/InfoCommand.h"

#include <nlohmann/json.hpp>

#include "base/ZrLog.h"
#include "engine/io/ZrImageIO.h"
#include "engine/io/ZrMetadata.h"

namespace cli {
namespace {

using Json = nlohmann::ordered_json;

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
    QuietLog() { mPrevious = zr::setLogSink([](const std::string&) {}); }
    ~QuietLog() { zr::setLogSink(std::move(mPrevious)); }
    QuietLog(const QuietLog&) = delete;
    QuietLog& operator=(const QuietLog&) = delete;

private:
    zr::LogSink mPrevious;
};

}  // namespace

int runInfo(const std::string& path, const Console& console) {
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
    // Texts in files are not always valid UTF-8; a bad byte must not lose the whole answer.
    console.out << info.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
    return kExitOk;
}

}  // namespace cli
