#include "engine/render/ZrFusedPass.h"

#include <optional>
#include <string>

#include "engine/filters/ZrPixelFilter.h"
#include "gpu/FusedProgram.h"
#include "gpu/Renderer.h"

namespace zr {
namespace {

ZrPixelFilter* pixelFilter(const ZrFilterPtr& filter) { return dynamic_cast<ZrPixelFilter*>(filter.get()); }

std::optional<std::string> programOf(const ZrFilterPtr& filter) {
    ZrPixelFilter* pixel = pixelFilter(filter);
    return pixel ? pixel->pixelProgram() : std::nullopt;
}

}  // namespace

size_t fusedRunLength(const std::vector<ZrFilterPtr>& filters, size_t first, size_t end) {
    std::vector<std::string> programs;
    for (size_t i = first; i < end && i < filters.size(); ++i) {
        std::optional<std::string> program = programOf(filters[i]);
        if (!program) break;
        programs.push_back(*program);
        if (!gpu::FusedProgram::canCompose(programs)) {
            programs.pop_back();
            break;
        }
    }
    return programs.size() >= 2 ? programs.size() : 0;
}

bool renderFusedPass(ZrEnv& env, const std::vector<ZrFilterPtr>& filters, size_t first, size_t count, int src,
                     int dst) {
    if (count == 0 || count > static_cast<size_t>(gpu::Renderer::kMaxFusedStages) || first + count > filters.size())
        return false;
    std::vector<ZrPixelFilter*> stages;
    std::vector<std::string> programs;
    for (size_t i = first; i < first + count; ++i) {
        std::optional<std::string> program = programOf(filters[i]);
        if (!program) return false;
        stages.push_back(pixelFilter(filters[i]));
        programs.push_back(*program);
    }
    gpu::Renderer& renderer = env.renderer;
    renderer.setClearColor(gpu::Renderer::kOpaqueBlack);
    renderer.useFusedProgram(programs);
    if (!renderer.programReady()) return false;
    renderer.bindTexture(src, 0);
    ZrSize size = renderer.textureSize(src);
    for (size_t stage = 0; stage < stages.size(); ++stage) {
        renderer.beginStage(static_cast<int>(stage));
        renderer.setSizeUniforms(size);
        stages[stage]->setPixelUniforms(env);
    }
    renderer.renderToTexture(dst, false);
    for (ZrPixelFilter* stage : stages) stage->releasePixelTextures(env);
    return true;
}

}  // namespace zr
