#pragma once

#include <optional>

#include "engine/core/ZrEditState.h"
#include "engine/io/ZrEditRecord.h"
#include "engine/io/ZrMetadata.h"

namespace ZrEngine {

// The state one Engine keeps between its calls: the edit the frames work on and the loaded
// photo's metadata, which only loads and saves touch.
class Context : public EditState {
public:
    ZrMetadata metadata;
    // What saves record the edit against (Engine::setEditOrigin).
    std::optional<ZrEditOrigin> editOrigin;
};

}  // namespace ZrEngine
