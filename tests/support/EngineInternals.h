#pragma once

// The engine's insides, for tests and benchmarks that check or force what an operation left
// behind. Engine befriends this one type; nothing else looks past its operations.

#include "engine/api/Engine.h"
#include "engine/api/ZrContext.h"

struct EngineInternals {
    static ZrEngine::Context& context(Engine& engine) { return *engine.mEngine; }
};
