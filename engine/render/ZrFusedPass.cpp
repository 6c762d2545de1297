#include "engine/render/ZrFusedPass.h"

#include <algorithm>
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
        // Its texture is made from a texture, which only the pass's own input is.
        if (i > first && pixelFilter(filters[i])->preparesFromInput()) break;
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
    if (count < 2 || !beginPixelPass(env, filters, first, count, src)) return false;
    env.renderer.renderToTexture(dst, false);
    endPixelPass(env, filters, first, count);
    return true;
}

bool beginPixelPass(ZrEnv& env, const std::vector<ZrFilterPtr>& filters, size_t first, size_t count, int src) {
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
    // Only the first stage's input is a texture the preparation may read.
    auto prepares = [](ZrPixelFilter* stage) { return stage->preparesFromInput(); };
    if (count > 1 && std::any_of(stages.begin() + 1, stages.end(), prepares)) return false;
    for (ZrPixelFilter* stage : stages) stage->preparePixelTextures(env, src);
    ZrSize size = renderer.textureSize(src);
    renderer.setClearColor(gpu::Renderer::kOpaqueBlack);
    if (count == 1) {
        // As the filter's own pass sets itself up.
        renderer.useProgram(programs.front(), std::nullopt, false);
        renderer.bindTexture(src, 0);
        renderer.setSizeUniforms(size);
        stages.front()->setPixelUniforms(env);
    } else {
        renderer.useFusedProgram(programs);
        renderer.bindTexture(src, 0);
        for (size_t stage = 0; stage < stages.size(); ++stage) {
            renderer.beginStage(static_cast<int>(stage));
            renderer.setSizeUniforms(size);
            stages[stage]->setPixelUniforms(env);
        }
    }
    if (!renderer.programReady()) {
        endPixelPass(env, filters, first, count);
        return false;
    }
    return true;
}

void endPixelPass(ZrEnv& env, const std::vector<ZrFilterPtr>& filters, size_t first, size_t count) {
    for (size_t i = first; i < first + count && i < filters.size(); ++i)
        if (ZrPixelFilter* stage = pixelFilter(filters[i])) stage->releasePixelTextures(env);
}

}  // namespace zr
