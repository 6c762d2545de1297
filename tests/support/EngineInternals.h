#pragma once

// The engine's insides, for tests and benchmarks that check or force what an operation left
// behind. Engine befriends this one type; nothing else looks past its operations.

#include <mutex>

#include <opencv2/core/mat.hpp>

#include "engine/api/Engine.h"
#include "engine/api/ZrContext.h"
#include "engine/render/ZrReadback.h"
#include "gpu/Renderer.h"

struct EngineInternals {
    static ZrEngine::Context& context(Engine& engine) { return *engine.mEngine; }

    // The output as last rendered, read back whole (render queue); empty without a renderer or
    // an output.
    static cv::Mat output(Engine& engine) {
        ZrEngine::Context& state = context(engine);
        gpu::Renderer* renderer = state.renderer.load();
        if (!renderer) return {};
        ZrEnv env(*renderer, state.meanLuminance);
        std::lock_guard lock(state.stack.mutex());
        return zr::renderToMat(state.stack, env, -1);
    }
};
