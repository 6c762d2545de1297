#pragma once

// The effects filter: one filter for a numbered family of graphic effects. Its "id" selects a
// row of the effect table; the row names a program the filter runs itself in one pass, or one
// of the engine's multi-pass filters that the effect borrows with its own values.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "engine/core/IZrFilter.h"
#include "engine/filters/ZrChoices.h"
#include "engine/filters/ZrPixelFilter.h"
#include "gpu/UniformSlots.h"

enum class ZrFxKind {
    // One pass of the row's program.
    Internal,
    // One pass of the row's program with the source blurred by 4 x val + 1 as texture 1.
    InternalBlurred,
    // A filter of the engine run with the effect's values.
    External,
};

class ZrFilterFx;

// Draws the effect from src into dst (which has the effect's output size) with fx's values.
using ZrFxRender = std::function<void(ZrEnv& env, int src, int dst, const ZrFilterFx& fx)>;
using ZrFxOutputSize = std::function<ZrSize(ZrSize source, const ZrFilterFx& fx)>;

struct ZrFxRow {
    // The program the row runs, or the filter it borrows.
    std::string program;
    ZrFxKind kind;
    // The pass reads the shared noise texture (slot 3) as texture 1.
    bool noise;
    // The direction of the channel separations; the toon style of the sketch and cartoon rows.
    int32_t param;
    ZrFxRender render;
    // Empty where the output has the source's size.
    ZrFxOutputSize outputSize;
    // For a row whose program reads the source only at the pixel's own position (and the noise,
    // if it reads that): the slot of its strength. Such a row may share a fused pass.
    std::optional<gpu::FloatSlot> pixelStrength;
};

using ZrFxTable = std::map<int32_t, ZrFxRow>;
// Built once on first use and never changed.
const ZrFxTable& fxTable();

class ZrFilterFx : public IZrFilter, public ZrPixelFilter {
public:
    static constexpr int32_t kNoiseSide = 1280;

    const char* meaning() const override { return "Graphic effects by id: glitches, scan lines, grain, plasma, mirror, sketch, cartoon, ..."; }

    void render(ZrEnv& env, int src, int dst) override;
    ZrSize outputSize(ZrEnv& env, int src) override;
    void print() override;
    std::string trackInfo() override;
    // The row's program where it works pixel by pixel; none for other rows and unknown ids.
    std::optional<std::string> pixelProgram() const override;
    // The strength, and the noise texture as texture 1 for a row that reads it.
    void setPixelUniforms(ZrEnv& env) override;

    ZrIntArg id{*this, "id", 0,
                {ZrArgRange::oneOf(effectChoices), std::nullopt, "", "effect (tessel effects)", "name"}};
    ZrFloatArg val{*this, "val", 0.5f, {ZrArgRange::interval(0, 1), std::nullopt, "", "strength"}};
    // Zoom and pan of the fisheye effect; unused by the others.
    ZrFloatArg val2{*this, "val2", 0.5f,
                    {ZrArgRange::interval(0, 1), std::nullopt, "", "zoom of \"Fisheye 2\""}};
    ZrFloatArg val3{*this, "val3", 0.5f,
                    {ZrArgRange::interval(0, 1), std::nullopt, "", "pan of \"Fisheye 2\""}};

    // Selects an effect program for one pass from src: val in the program's slot, texture1
    // (unless -1) bound as texture 1. The caller sets any further slot and renders.
    void setupEffectPass(ZrEnv& env, int src, gpu::FloatSlot valSlot, int texture1) const;
};
