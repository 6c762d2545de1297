#include "app/cli/OutputPlan.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <unordered_map>
#include <sys/stat.h>

#include "engine/io/ZrImageIO.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

// How a path is recognised as naming the same file as another: its resolved absolute form
// (symbolic links in the existing part followed), and its device and inode when it exists.
struct FileKey {
    fs::path resolved;
    // Empty when stat fails, as for an output that does not exist yet.
    std::optional<std::pair<dev_t, ino_t>> identity;
};

// The first of the keys added that names the same file as a given key: the same resolved path,
// or the same device and inode.
class KeyIndex {
public:
    void add(const FileKey& key, size_t position) {
        mByPath.emplace(key.resolved.string(), position);
        if (key.identity) mByIdentity.emplace(*key.identity, position);
    }
    std::optional<size_t> find(const FileKey& key) const {
        std::optional<size_t> found;
        if (auto it = mByPath.find(key.resolved.string()); it != mByPath.end()) found = it->second;
        if (key.identity)
            if (auto it = mByIdentity.find(*key.identity); it != mByIdentity.end())
                found = found ? std::min(*found, it->second) : it->second;
        return found;
    }

private:
    struct IdentityHash {
        size_t operator()(const std::pair<dev_t, ino_t>& id) const {
            return std::hash<uint64_t>()(static_cast<uint64_t>(id.first) * 0x9E3779B97F4A7C15ull ^
                                         static_cast<uint64_t>(id.second));
        }
    };
    std::unordered_map<std::string, size_t> mByPath;
    std::unordered_map<std::pair<dev_t, ino_t>, size_t, IdentityHash> mByIdentity;
};

FileKey keyOf(const std::string& path) {
    FileKey key;
    std::error_code error;
    // The error_code overloads report failure without throwing, so a path that cannot be resolved
    // still gets a key from its plain text.
    fs::path absolute = fs::absolute(path, error);
    if (error) absolute = path;
    fs::path resolved = fs::weakly_canonical(absolute, error);
    key.resolved = error ? absolute.lexically_normal() : resolved;
    struct stat info {};
    // stat follows symbolic links, so a link gets the identity of its target.
    if (::stat(path.c_str(), &info) == 0) key.identity = std::make_pair(info.st_dev, info.st_ino);
    return key;
}

// The unsigned char parameter matters: tolower is undefined for negative values other than EOF,
// which bytes of a non-ASCII name can be.
std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::vector<std::string> writtenExtensions() {
    std::vector<std::string> all;
    for (const ZrFileFormat& format : zrFileFormats())
        all.insert(all.end(), format.written.begin(), format.written.end());
    return all;
}

// ".jpg, .jpeg, .png or .heic"
std::string listed(const std::vector<std::string>& extensions) {
    std::string text;
    for (size_t i = 0; i < extensions.size(); ++i) {
        if (i > 0) text += i + 1 == extensions.size() ? " or " : ", ";
        text += extensions[i];
    }
    return text;
}

}  // namespace

std::vector<std::string> formatChoices() {
    std::vector<std::string> choices;
    for (const ZrFileFormat& format : zrFileFormats())
        if (!format.written.empty()) choices.push_back(format.written.front().substr(1));
    return choices;
}

// The fallback takes the first written extension, so the format table must hold at least one.
std::string defaultExtensionFor(const std::string& input) {
    std::string extension = lowered(fs::path(input).extension().string());
    return zrIsWritableExtension(extension) ? extension : writtenExtensions().front();
}

OutputPlan planOutputs(const OutputRequest& request) {
    OutputPlan plan;
    if (request.inputs.empty()) {
        plan.error = "no input files";
        return plan;
    }
    if (request.output.has_value() == request.outDir.has_value()) {
        plan.error = "give either -o OUTPUT (one input) or --out-dir DIR";
        return plan;
    }
    if (request.output) {
        if (request.inputs.size() != 1) {
            plan.error = "-o takes one input; use --out-dir DIR for " +
                         std::to_string(request.inputs.size()) + " inputs";
            return plan;
        }
        if (request.format) {
            plan.error = "--format goes with --out-dir; with -o the extension of OUTPUT chooses";
            return plan;
        }
        std::string extension = fs::path(*request.output).extension().string();
        if (!zrIsWritableExtension(extension)) {
            plan.error = "OUTPUT \"" + *request.output + "\" must end in " +
                         listed(writtenExtensions()) + " (in any case)";
            return plan;
        }
        plan.outputs.push_back(*request.output);
    } else {
        for (const std::string& input : request.inputs) {
            fs::path stem = fs::path(input).stem();
            if (stem.empty() || stem == "." || stem == "..") {
                plan.error = "cannot name a result after input \"" + input + "\"";
                plan.outputs.clear();
                return plan;
            }
            std::string extension = request.format ? "." + *request.format
                                                   : defaultExtensionFor(input);
            plan.outputs.push_back((fs::path(*request.outDir) / stem).string() + extension);
        }
    }

    // Looked up by hash: a list of a hundred thousand inputs is checked in moments.
    KeyIndex inputKeys;
    for (size_t k = 0; k < request.inputs.size(); ++k) inputKeys.add(keyOf(request.inputs[k]), k);
    KeyIndex outputKeys;
    for (size_t i = 0; i < plan.outputs.size(); ++i) {
        FileKey key = keyOf(plan.outputs[i]);
        if (std::optional<size_t> k = inputKeys.find(key)) {
            plan.error = "refusing to write \"" + plan.outputs[i] + "\": it is the input \"" +
                         request.inputs[*k] + "\"";
            plan.outputs.clear();
            return plan;
        }
        if (std::optional<size_t> k = outputKeys.find(key)) {
            plan.error = "inputs \"" + request.inputs[*k] + "\" and \"" + request.inputs[i] +
                         "\" would both be written to \"" + plan.outputs[i] + "\"";
            plan.outputs.clear();
            return plan;
        }
        outputKeys.add(std::move(key), i);
    }
    return plan;
}

}  // namespace cli
