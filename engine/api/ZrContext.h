#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/core/ZrEditState.h"
#include "engine/io/ZrEditRecord.h"
#include "engine/io/ZrMetadata.h"
#include "engine/io/ZrPhotoRows.h"

namespace ZrEngine {

// The state one Engine keeps between its calls: the edit the frames work on and the loaded
// photo's metadata, which only loads and saves touch.
class Context : public EditState {
public:
    ZrMetadata metadata;
    // What saves record the edit against (Engine::setEditOrigin).
    std::optional<ZrEditOrigin> editOrigin;
    // The photo as its decoder gives it, band by band, in place of pendingImage
    // (Engine::loadImageStreamed): the next frame fills the source texture from it, or a save
    // with an empty stack encodes it. Render queue, like pendingImage.
    std::unique_ptr<ZrPhotoRows> pendingRows;
    // Why the streamed photo could not be decoded to its end, for the save that follows.
    std::string unreadableReason;
};

}  // namespace ZrEngine
