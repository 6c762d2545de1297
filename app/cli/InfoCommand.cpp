#include "app/cli/InfoCommand.h"

#include <vector>

#include <nlohmann/json.hpp>
#include <opencv2/core/mat.hpp>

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

// The decoder's error lines, collected instead of printed, to explain a failure in one line.
class ErrorLines {
public:
    ErrorLines() {
        mPrevious = zr::setLogSink([this](const std::string& line) { mLines.push_back(line); });
    }
    ~ErrorLines() { zr::setLogSink(std::move(mPrevious)); }
    ErrorLines(const ErrorLines&) = delete;
    ErrorLines& operator=(const ErrorLines&) = delete;

    std::string joined() const {
        std::string text;
        for (const std::string& line : mLines) {
            if (!text.empty()) text += "; ";
            text += line.rfind("E ", 0) == 0 ? line.substr(2) : line;
        }
        return text;
    }

private:
    std::vector<std::string> mLines;
    zr::LogSink mPrevious;
};

}  // namespace

int runInfo(const std::string& path, const Console& console) {
    cv::Mat image;
    ZrMetadata metadata;
    int orientation = 1;
    bool decoded;
    std::string why;
    {
        ErrorLines errors;
        decoded = decodeImageFile(path, image, metadata, orientation) && !image.empty();
        why = errors.joined();
    }
    if (!decoded) {
        console.err << "tessel: " << path << ": cannot read the image"
                    << (why.empty() ? "" : ": " + why) << '\n';
        return kExitFailed;
    }

    bool quarterTurn = orientation >= 5 && orientation <= 8;
    Json info;
    info["file"] = path;
    info["width"] = image.cols;
    info["height"] = image.rows;
    info["channels"] = image.channels();
    info["orientation"] = orientation;
    info["uprightWidth"] = quarterTurn ? image.rows : image.cols;
    info["uprightHeight"] = quarterTurn ? image.cols : image.rows;
    const ZrProperties* properties = metadata.properties();
    info["properties"] = properties ? toJson(*properties) : Json::object();
    // Texts in files are not always valid UTF-8; a bad byte must not lose the whole answer.
    console.out << info.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
    return kExitOk;
}

}  // namespace cli
