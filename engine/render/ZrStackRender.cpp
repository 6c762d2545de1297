#include "engine/render/ZrStackRender.h"

#include <algorithm>

#include "engine/filters/ZrToneFilters.h"
#include "engine/render/ZrFusedPass.h"
#include "base/ZrLog.h"
#include "gpu/Renderer.h"

namespace zr {
namespace {

int otherWorkingTexture(int index) { return index == 1 ? 2 : 1; }

// Filter passes cover the whole target with an opaque black background.
void resetPassState(ZrEnv& env) {
    env.renderer.resetImageAspect();
    env.renderer.setClearColor(gpu::Renderer::kOpaqueBlack);
}

// Which filters a full render may join into fused passes.
enum class Fusing {
    // All but the top: the top's input stays in a working texture, so that a change of its
    // arguments (a slider drag) re-renders the top alone, as without fusing.
    BelowTop,
    // Every filter, the top too, for an output that is read back and never edited further.
    Everything,
};

// Every filter from texture 0, runs of per-pixel filters as one pass each, the source released
// after the first pass when it is not needed again.
void renderEveryFilter(ZrFilterStack& stack, ZrEnv& env, bool releaseSource, Fusing fusing) {
    const std::vector<ZrFilterPtr>& filters = stack.filters;
    size_t fusable = fusing == Fusing::Everything ? filters.size() : filters.size() - 1;
    int a = gpu::Renderer::kSourceTexture;
    int b = 1;
    for (size_t i = 0; i < filters.size();) {
        if (i > 0) {
            a = b;
            b = otherWorkingTexture(b);
        }
        if (prepareOutput(stack, env, *filters[i], a, b) || i == 0) resetPassState(env);
        bool readsSource = a == gpu::Renderer::kSourceTexture;
        size_t run = fusedRunLength(filters, i, fusable);
        if (run > 0 && renderFusedPass(env, filters, i, run, a, b)) {
            i += run;
        } else {
            // A run whose program did not build renders filter by filter.
            size_t end = i + std::max<size_t>(run, 1);
            filters[i]->render(env, a, b);
            for (++i; i < end; ++i) {
                a = b;
                b = otherWorkingTexture(b);
                prepareOutput(stack, env, *filters[i], a, b);
                filters[i]->render(env, a, b);
            }
        }
        if (readsSource && releaseSource)
            env.renderer.releaseTexture(gpu::Renderer::kSourceTexture);
    }
    stack.srcIndex = static_cast<uint32_t>(a);
    stack.dstIndex = static_cast<uint32_t>(b);
    stack.renderState = ZrFilterStack::Done;
}

}  // namespace

void renderAll(ZrFilterStack& stack, ZrEnv& env) {
    stack.lastOp = ZrFilterStack::Rendered;
    if (stack.filters.empty()) {
        renderEmpty(stack, env);
        return;
    }
    if (stack.renderState == ZrFilterStack::NeedsTop) {
        renderTop(stack, env);
        return;
    }
    renderEveryFilter(stack, env, false, Fusing::BelowTop);
}

void renderAllOnce(ZrFilterStack& stack, ZrEnv& env) {
    if (stack.renderState == ZrFilterStack::NeedsAll && !stack.filters.empty()) {
        stack.lastOp = ZrFilterStack::Rendered;
        renderEveryFilter(stack, env, true, Fusing::Everything);
        return;
    }
    // The source is read, if at all, by one render at most here.
    if (stack.renderState != ZrFilterStack::Done) renderAll(stack, env);
    env.renderer.releaseTexture(gpu::Renderer::kSourceTexture);
}

void renderTop(ZrFilterStack& stack, ZrEnv& env) {
    if (stack.renderState != ZrFilterStack::NeedsTop) {
        logError("renderTop: invalid state %d", stack.renderState);
        return;
    }
    if (stack.filters.empty()) {
        renderEmpty(stack, env);
        return;
    }
    IZrFilter& top = *stack.filters.back();
    int src = static_cast<int>(stack.srcIndex);
    int dst = static_cast<int>(stack.dstIndex);
    prepareOutput(stack, env, top, src, dst);
    resetPassState(env);
    top.render(env, src, dst);
    stack.renderState = ZrFilterStack::Done;
}

void renderEmpty(ZrFilterStack& stack, ZrEnv& env) {
    stack.srcIndex = gpu::Renderer::kSourceTexture;
    stack.dstIndex = 1;
    ZrFilterNull copy;
    prepareOutput(stack, env, copy, 0, 1);
    resetPassState(env);
    copy.render(env, 0, 1);
    stack.renderState = ZrFilterStack::Done;
}

bool prepareOutput(ZrFilterStack& stack, ZrEnv& env, IZrFilter& filter, int src, int dst) {
    ZrSize current = env.renderer.textureSize(dst);
    ZrSize output = filter.outputSize(env, src);
    bool recreate = current != output;
    if (recreate) {
        env.renderer.releaseTexture(dst);
        env.renderer.createTexture(dst, output, false);
    }
    stack.lastOutputSize = output;
    return recreate;
}

}  // namespace zr
