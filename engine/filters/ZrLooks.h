#pragma once

// Looks: named colour grades, each a 9 x 9 x 9 colour cube or three tone curves with a
// saturation strength. The "lut" filter applies one on the GPU; the thumbnails apply the same
// bytes on the processor.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "engine/core/IZrFilter.h"
#include "engine/filters/ZrChoices.h"
#include "engine/filters/ZrPixelFilter.h"

enum class ZrLookKind : int32_t { Curves = 1, Cube = 2 };

struct ZrLook {
    std::string name;
    ZrLookKind kind;
    int32_t id;
    float strength;       // saturation factor of a curves look; 1 for cubes
    const uint8_t* data;  // 2916 bytes of cube or 768 bytes of curves
};

class ZrLookTable {
public:
    const std::vector<ZrLook>& looks() const { return mLooks; }
    // The look with this id, or nullptr.
    const ZrLook* find(int32_t id) const;
    // Appends a look; false (table unchanged) when its id is already present.
    bool add(ZrLook look);

private:

    std::vector<ZrLook> mLooks;
    std::unordered_map<int32_t, size_t> mIndex;
};

// Built once on first use (thread-safe) and never changed.
const ZrLookTable& lookTable();

// Processor versions with the integer arithmetic of the thumbnails; bgra is 8-bit, 4 channels
// (any other buffer is left as it is).
void applyCubeOnProcessor(const uint8_t* cube, cv::Mat& bgra);
void applyCurvesOnProcessor(const uint8_t* curves, float strength, cv::Mat& bgra);
// Applies the look with this id to bgra; false (bgra unchanged) when the table has no such id.
bool applyLookOnProcessor(int32_t lookId, cv::Mat& bgra);

class ZrFilterLut : public IZrFilter, public ZrPixelFilter {
public:
    const char* meaning() const override { return "Applies a look, a named colour grade"; }
    void render(ZrEnv& env, int src, int dst) override;
    // "cube" or "curve" by the look's kind; none for an id the table does not hold.
    std::optional<std::string> pixelProgram() const override;
    // Makes the look's table texture, bound as texture 1.
    void setPixelUniforms(ZrEnv& env) override;
    void releasePixelTextures(ZrEnv& env) override;
    void print() override;
    std::string trackInfo() override;

    ZrIntArg id{*this, "id", 0,
                {ZrArgRange::oneOf(lookChoices), 0.0, "", "look (tessel looks)", "name"}};
    ZrFloatArg val{*this, "val", 1.0f, {ZrArgRange::interval(0, 1), 0.0, "", "strength"}};

private:
    // The table texture of the pass being set up, or -1.
    int mLookTexture = -1;
};
