#pragma once

// The ordered stack of filters of one edit and the bookkeeping that lets a frame render only
// what is stale: which working texture holds the top filter's input (srcIndex) and output
// (dstIndex), and how much of that is still valid (renderState).
//
// Texture 0 holds the source image; the filters write textures 1 and 2 alternately, so the
// output of filter k is the input of filter k + 1 and a stack of any length needs only two
// working textures. Every operation expects the caller to hold the stack's mutex (the stack
// lock).

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/IZrFilter.h"
#include "engine/core/ZrEnv.h"
#include "engine/core/ZrFilterArgs.h"
#include "base/ZrLockable.h"

class ZrFilterStack : public ZrLockable {
public:
    enum RenderState : int32_t {
        NeedsAll = 0,  // render every filter from texture 0
        NeedsTop = 1,  // only the top filter is stale; srcIndex holds its valid input
        Done = 2,      // dstIndex holds the current output
    };
    enum LastOp : uint32_t { None = 0, Pushed = 1, Popped = 2, Rendered = 3 };

    ZrFilterStack() = default;
    ~ZrFilterStack() override;

    // Pushes the filter under the given name; false (nothing changed) for no filter or for
    // arguments the filter rejects.
    bool push(ZrFilterPtr filter, const std::string& name, const ZrFilterArgs& args);
    // Removes and destroys the top filter; false on an empty stack. After a render, or when only
    // the popped filter was stale, the popped filter's input is the output again (nothing to
    // render); the renderer, when there is one, tells its size.
    bool pop(const gpu::Renderer* renderer);
    // Lets a filter re-read all its arguments; a negative index means the top filter. The
    // filter's own result; false on an empty stack or an index past the top.
    bool applyArgs(const ZrFilterArgs& args, int index);
    void clear();
    int32_t count() const { return static_cast<int32_t>(filters.size()); }
    // Logs "%d filters" and then each filter's line, bottom first.
    void dump() const;
    // The filters bottom first as "name[:trackInfo]" joined by "-".
    std::string trackString() const;

    std::vector<ZrFilterPtr> filters;
    uint32_t srcIndex = 0;
    uint32_t dstIndex = 1;
    int32_t renderState = NeedsAll;
    uint32_t lastOp = None;
    uint32_t bgColor = 0xFF000000;
    uint32_t maskColor = 0x77000000;
    ZrSize lastOutputSize;
    // After a one-shot render (engine/render/ZrStackRender.h): how many filters at the top are
    // left to render from srcIndex as the output is read, band by band, so that no texture
    // holds the whole output; renderState is then NeedsAll. Any change of the stack drops them.
    size_t deferredTail = 0;

private:
    // The state a change of the top filter's arguments leaves.
    int32_t topChangedState() const;
};
