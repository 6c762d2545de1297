#include "gpu/ShaderLibrary.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace gpu {

namespace detail {
// Defined by the source generated from shaders/ (shaders/EmbedShaders.cmake).
extern const ShaderSource kEmbeddedShaders[];
extern const size_t kEmbeddedShaderCount;
}  // namespace detail

namespace {

struct AddedSources {
    std::mutex mutex;
    // std::less<> lets find search with a string_view without building a std::string.
    std::map<std::string, std::string, std::less<>> sources;
};

AddedSources& added() {
    static AddedSources sources;
    return sources;
}

}  // namespace

namespace ShaderLibrary {

std::span<const ShaderSource> embedded() {
    return {detail::kEmbeddedShaders, detail::kEmbeddedShaderCount};
}

std::optional<std::string> find(std::string_view fileName) {
    {
        std::lock_guard lock(added().mutex);
        auto found = added().sources.find(fileName);
        // The copy is made under the lock, so a later addSource cannot change the caller's text.
        if (found != added().sources.end()) return found->second;
    }
    auto sources = embedded();
    // Relies on the table being sorted by name. lower_bound gives the first name not below
    // fileName, which may be a different one, hence the comparison after it.
    auto found = std::lower_bound(sources.begin(), sources.end(), fileName,
                                  [](const ShaderSource& source, std::string_view name) { return source.name < name; });
    if (found == sources.end() || found->name != fileName) return std::nullopt;
    return std::string(found->text);
}

std::string programFile(std::string_view program) {
    return std::string(program.substr(0, program.find('@'))) + ".frag";
}

std::optional<std::string> programConstantDefine(std::string_view program) {
    size_t at = program.find('@');
    if (at == std::string_view::npos) return std::string();
    std::string_view constant = program.substr(at + 1);
    constexpr size_t kLongest = 9;
    if (constant.empty() || constant.size() > kLongest ||
        !std::all_of(constant.begin(), constant.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return "#define ZR_PROGRAM_CONSTANT " + std::string(constant) + "\n";
}

std::optional<std::string> fragmentProgram(std::string_view program) { return find(programFile(program)); }

std::optional<std::string> vertexShader(std::string_view shader) { return find(std::string(shader) + ".vert"); }

void addSource(std::string fileName, std::string text) {
    std::lock_guard lock(added().mutex);
    added().sources[std::move(fileName)] = std::move(text);
}

}  // namespace ShaderLibrary

}  // namespace gpu
