#include "engine/render/ZrStackRender.h"

#include <algorithm>

#include "engine/filters/ZrPixelFilter.h"
#include "engine/filters/ZrToneFilters.h"
#include "engine/render/ZrFusedPass.h"
#include "base/ZrLog.h"
#include "gpu/Renderer.h"

namespace zr {
namespace {

// Swaps 1 and 2 and never gives 0, so a pass cannot overwrite the source image.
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

// How many filters from `first` render as one pass when it is not a fused run: one, or a run
// whose program did not build, filter by filter.
size_t passLength(size_t run) { return std::max<size_t>(run, 1); }

// Whether the filters from `first` to the top form the stack's last pass and can render it
// band by band: one fused run, or a single pixel filter.
bool tailInBands(const std::vector<ZrFilterPtr>& filters, size_t first, size_t run) {
    if (run > 0) return first + run == filters.size();
    const auto* pixel = dynamic_cast<const ZrPixelFilter*>(filters[first].get());
    return first + 1 == filters.size() && pixel && pixel->pixelProgram();
}

// Every filter from texture 0, runs of per-pixel filters as one pass each, the source released
// after the first pass when it is not needed again. With deferTail, a last pass that can render
// band by band is left to the read-back (stack.deferredTail).
void renderEveryFilter(ZrFilterStack& stack, ZrEnv& env, bool releaseSource, Fusing fusing, bool deferTail) {
    const std::vector<ZrFilterPtr>& filters = stack.filters;
    size_t fusable = fusing == Fusing::Everything ? filters.size() : filters.size() - 1;
    stack.deferredTail = 0;
    int a = gpu::Renderer::kSourceTexture;
    int b = 1;
    for (size_t i = 0; i < filters.size();) {
        if (i > 0) {
            a = b;
            b = otherWorkingTexture(b);
        }
        size_t run = fusedRunLength(filters, i, fusable);
        if (deferTail && tailInBands(filters, i, run)) {
            // The output keeps the input's size; its texture is never made.
            if (i == 0) resetPassState(env);
            stack.lastOutputSize = env.renderer.textureSize(a);
            stack.srcIndex = static_cast<uint32_t>(a);
            stack.dstIndex = static_cast<uint32_t>(b);
            stack.deferredTail = filters.size() - i;
            stack.renderState = ZrFilterStack::NeedsAll;
            return;
        }
        if (prepareOutput(stack, env, *filters[i], a, b) || i == 0) resetPassState(env);
        bool readsSource = a == gpu::Renderer::kSourceTexture;
        if (run > 0 && renderFusedPass(env, filters, i, run, a, b)) {
            i += run;
        } else {
            size_t end = i + passLength(run);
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
    renderEveryFilter(stack, env, false, Fusing::BelowTop, false);
}

void renderAllOnce(ZrFilterStack& stack, ZrEnv& env, ZrLastPass lastPass) {
    // All but the last pass is rendered already.
    if (stack.deferredTail > 0) {
        if (lastPass == ZrLastPass::Rendered) renderDeferredTail(stack, env);
        return;
    }
    if (stack.renderState == ZrFilterStack::NeedsAll && !stack.filters.empty()) {
        stack.lastOp = ZrFilterStack::Rendered;
        renderEveryFilter(stack, env, true, Fusing::Everything, lastPass == ZrLastPass::LeftForReadback);
        return;
    }
    // The source is read, if at all, by one render at most here.
    if (stack.renderState != ZrFilterStack::Done) renderAll(stack, env);
    env.renderer.releaseTexture(gpu::Renderer::kSourceTexture);
}

void renderDeferredTail(ZrFilterStack& stack, ZrEnv& env) {
    if (stack.deferredTail == 0) return;
    const std::vector<ZrFilterPtr>& filters = stack.filters;
    const size_t first = filters.size() - stack.deferredTail;
    int a = static_cast<int>(stack.srcIndex);
    int b = static_cast<int>(stack.dstIndex);
    stack.deferredTail = 0;
    prepareOutput(stack, env, *filters[first], a, b);
    resetPassState(env);
    if (filters.size() - first < 2 || !renderFusedPass(env, filters, first, filters.size() - first, a, b)) {
        filters[first]->render(env, a, b);
        for (size_t i = first + 1; i < filters.size(); ++i) {
            a = b;
            b = otherWorkingTexture(b);
            prepareOutput(stack, env, *filters[i], a, b);
            filters[i]->render(env, a, b);
        }
    }
    if (a == gpu::Renderer::kSourceTexture) env.renderer.releaseTexture(gpu::Renderer::kSourceTexture);
    stack.srcIndex = static_cast<uint32_t>(a);
    stack.dstIndex = static_cast<uint32_t>(b);
    stack.renderState = ZrFilterStack::Done;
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
    // Recorded even when the texture is kept, since the size belongs to the latest render.
    stack.lastOutputSize = output;
    return recreate;
}

}  // namespace zr
