#pragma once

// The process's render queue and the headless renderer on it.
//
// renderQueue() is the one serial queue ("background") that runs every frame, load, save and
// snapshot; its thread owns the GL context. Headless programs (tests, the command line) get a
// context and a renderer with
//
//   gpu::Renderer* renderer = gpu::installHeadlessRenderer();
//   if (!renderer) return 1;                          // logs why
//   engine.setRenderer(renderer);
//   zr::renderQueue().sync([&] { engine.render(); });
//   ...
//   RendererHolder::releaseRenderer();              // before main returns
//
// The application instead makes its own context current on the render queue and installs a
// GlRenderer made there.

#include <memory>

#include "gpu/Renderer.h"
#include "base/SerialQueue.h"

namespace zr {

// Lives until the process ends.
SerialQueue& renderQueue();

}  // namespace zr

namespace gpu {

// Makes the headless EGL context current on the render queue, the first time it is asked.
// False when there is none; the reason is logged once.
bool ensureHeadlessContext();
// A GlRenderer on the render queue's headless context; nullptr when there is no context.
std::unique_ptr<Renderer> makeHeadlessRenderer();
// Makes makeHeadlessRenderer RendererHolder's factory and creates the current renderer, which
// the caller hands to the engines that draw with it. Nullptr when none could be made.
Renderer* installHeadlessRenderer();

}  // namespace gpu
