/*
 * Resolves a shader file name to its source text. find looks first in the sources added at run
 * time, kept in a map under a mutex, then searches the embedded table, which is constant and needs
 * no lock.
 */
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

std::optional<std::string> fragmentProgram(std::string_view program) {
    return find(std::string(program) + ".frag");
}

std::optional<std::string> vertexShader(std::string_view shader) { return find(std::string(shader) + ".vert"); }

void addSource(std::string fileName, std::string text) {
    std::lock_guard lock(added().mutex);
    added().sources[std::move(fileName)] = std::move(text);
}

}  // namespace ShaderLibrary

}  // namespace gpu
