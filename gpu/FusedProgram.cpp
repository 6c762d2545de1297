#include "gpu/FusedProgram.h"

#include <algorithm>

#include "gpu/Renderer.h"
#include "gpu/ShaderLibrary.h"
#include "gpu/UniformSlots.h"

namespace gpu::FusedProgram {
namespace {

std::string fragmentFile(std::string_view program) { return std::string(program) + ".frag"; }

// The #undef lines that end one stage file's names, so the next file may use them again.
std::string undefineUniforms(std::string_view program) {
    std::string lines;
    for (const UniformSlotRow& row : uniformSlotTable())
        if (row.shader == program && row.kind != UniformKind::VertexFloat)
            lines += "#undef " + std::string(row.name) + "\n";
    return lines;
}

}  // namespace

std::string stageFunction(std::string_view program) { return std::string(program) + "Color"; }

bool exposesStageFunction(std::string_view program) {
    std::optional<std::string> text = ShaderLibrary::find(fragmentFile(program));
    return text && text->find("vec4 " + stageFunction(program) + "(") != std::string::npos;
}

bool samplesOwnTexture(std::string_view program) {
    std::optional<std::string> text = ShaderLibrary::find(fragmentFile(program));
    return text && text->find("uniform sampler") != std::string::npos;
}

bool canCompose(const std::vector<std::string>& programs) {
    if (programs.empty() || programs.size() > static_cast<size_t>(Renderer::kMaxFusedStages)) return false;
    for (size_t i = 0; i < programs.size(); ++i) {
        bool repeated = std::find(programs.begin(), programs.begin() + static_cast<std::ptrdiff_t>(i),
                                  programs[i]) != programs.begin() + static_cast<std::ptrdiff_t>(i);
        if (repeated && samplesOwnTexture(programs[i])) return false;
    }
    return true;
}

std::optional<std::string> fragmentSource(const std::vector<std::string>& programs, std::string_view entryName,
                                          std::string& error) {
    if (!canCompose(programs)) {
        error = "the programs cannot share one pass";
        return std::nullopt;
    }
    std::optional<std::string> stageHeader = ShaderLibrary::find("fused_common.glsl");
    if (!stageHeader) {
        error = "no shader fused_common.glsl";
        return std::nullopt;
    }
    std::string source = "#define ZR_FUSED_STAGES " + std::to_string(programs.size()) + "\n" + *stageHeader;
    std::vector<std::string> included;
    for (size_t stage = 0; stage < programs.size(); ++stage) {
        const std::string& program = programs[stage];
        if (std::find(included.begin(), included.end(), program) != included.end()) continue;
        std::string file = fragmentFile(program);
        std::optional<std::string> text = ShaderLibrary::find(file);
        if (!text) {
            error = "no shader " + file;
            return std::nullopt;
        }
        if (!exposesStageFunction(program)) {
            error = file + " has no " + stageFunction(program) + " for a fused pass";
            return std::nullopt;
        }
        included.push_back(program);
        int unit = Renderer::fusedTextureUnit(static_cast<int>(stage));
        // Compiler logs name the line within the stage's own file, and the stage as source number.
        source += "#define tex1 tex" + std::to_string(unit) + "\n#define main zrStandaloneMain_" + program + "\n" +
                  uniformDefines(file) + "#line 1 " + std::to_string(stage + 1) + "\n" + *text +
                  "\n#undef main\n#undef tex1\n" + undefineUniforms(program);
    }
    source += "#line 1 0\nvoid " + std::string(entryName) + "() {\n    vec4 c = texture(tex0, vTexCoord);\n";
    // The last stage's result is stored by the target itself, which clamps and rounds the same way.
    for (size_t stage = 0; stage < programs.size(); ++stage) {
        std::string call = stageFunction(programs[stage]) + "(c, vTexCoord)";
        if (stage + 1 < programs.size()) call = "zrStoredColor(" + call + ")";
        source += "    zrStage = " + std::to_string(stage) + ";\n    c = " + call + ";\n";
    }
    source += "    fragColor = c;\n}\n";
    return source;
}

}  // namespace gpu::FusedProgram
