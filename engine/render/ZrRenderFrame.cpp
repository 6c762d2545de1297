#include "engine/render/ZrRenderFrame.h"

#include <memory>
#include <mutex>

#include "engine/render/ZrComposition.h"
#include "engine/render/ZrStackRender.h"
#include "gpu/Renderer.h"

namespace zr {
namespace {

// Replaces texture 0 with the pending image, made with its pixels in one step; true when a new
// image went up. The pending image is kept when the renderer cannot take it, and released once
// it is on the GPU: nothing else needs the full-size pixels, and for a large photo they are a
// quarter of the edit's memory.
bool uploadPendingImage(ZrEngine::EditState& context, gpu::Renderer& renderer) {
    if (context.pendingImage.empty()) return false;
    renderer.createImageTexture(gpu::Renderer::kSourceTexture, context.pendingImage);
    if (!renderer.textureExists(gpu::Renderer::kSourceTexture)) return false;
    context.pendingImage.release();
    return true;
}

void compose(const ZrFilterStack& stack, ZrEnv& env, ZrSize drawable, const ZrViewSettings& view) {
    switch (view.viewMode) {
    case ZrViewMode::plain:
        composePlain(stack, env, drawable, view);
        break;
    case ZrViewMode::splitLeftRight:
    case ZrViewMode::splitTopBottom:
        composeSplit(stack, env, drawable, view);
        break;
    case ZrViewMode::rotation:
        composeRotation(stack, env, drawable, view);
        break;
    default:
        break;
    }
}

}  // namespace

bool applyTakenChange(ZrFilterStack& stack, const ZrEngine::ArgsHolder& holder, ZrEngine::TakenArgs& change) {
    std::unique_ptr<ZrFilterArgs> args = std::move(change.args);
    if (!args || !holder.stillCurrent(change)) return false;
    stack.applyArgs(*args, -1);
    return true;
}

void renderFrame(ZrEngine::EditState& context, ZrEnv& env) {
    ZrFilterStack& stack = context.stack;

    bool newImage = false;
    {
        // The renderer's texture table is also read by a pop on another thread.
        std::lock_guard lock(stack.mutex());
        newImage = uploadPendingImage(context, env.renderer);
        if (!env.renderer.textureExists(gpu::Renderer::kSourceTexture)) return;
    }

    ZrViewSettings view = context.control.snapshot();
    ZrEngine::TakenArgs change = context.args.take();

    std::lock_guard lock(stack.mutex());
    applyTakenChange(stack, context.args, change);
    if (newImage) {
        if (stack.renderState > ZrFilterStack::NeedsAll) stack.renderState = ZrFilterStack::NeedsAll;
        renderAll(stack, env);
    } else if (stack.renderState != ZrFilterStack::Done) {
        renderAll(stack, env);
    }

    ZrSize drawable = env.renderer.drawableSize();
    if (drawable.height != 0 && env.renderer.beginScreenRender()) {
        compose(stack, env, drawable, view);
        env.renderer.endScreenRender();
    }
}

void renderFrameOnce(ZrEngine::EditState& context, ZrEnv& env) {
    ZrFilterStack& stack = context.stack;
    bool newImage = false;
    {
        std::lock_guard lock(stack.mutex());
        newImage = uploadPendingImage(context, env.renderer);
        if (!env.renderer.textureExists(gpu::Renderer::kSourceTexture)) return;
    }
    ZrEngine::TakenArgs change = context.args.take();
    std::lock_guard lock(stack.mutex());
    applyTakenChange(stack, context.args, change);
    if (newImage && stack.renderState > ZrFilterStack::NeedsAll) stack.renderState = ZrFilterStack::NeedsAll;
    renderAllOnce(stack, env, ZrLastPass::LeftForReadback);
}

}  // namespace zr
