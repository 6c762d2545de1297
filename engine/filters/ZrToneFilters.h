#pragma once

// Single-pass filters that change colours and tones without moving pixels. All but the null
// filter work pixel by pixel and may share a fused pass with their neighbours.

#include <array>
#include <string>

#include "engine/core/IZrFilter.h"
#include "engine/filters/ZrPixelFilter.h"

// Per-channel factors in 0..1 of the colour temperature that the control value v in 0..1
// selects (0: 40000 K, 0.5: 6500 K, 1: 2000 K), multiplied by scale.
std::array<float, 3> temperatureFactors(float v, float scale = 1.0f);

// Maps a control value to a gain: 0 -> 0.5, 0.5 -> 1, 1 -> 2, continuous at 0.5.
float gainOf(float x);

// Has no controls, yet still draws a pass, because dst must receive the picture even when nothing
// changes.
class ZrFilterNull : public IZrFilter {
public:
    const char* meaning() const override { return "Leaves the image as it is"; }
    void render(ZrEnv& env, int src, int dst) override;
    void print() override;
};

class ZrFilterTest : public IZrFilter, public ZrPixelFilter {
public:
    const char* meaning() const override { return "Test pass: mixes the image toward its grey luminance"; }
    void render(ZrEnv& env, int src, int dst) override;
    std::optional<std::string> pixelProgram() const override { return "test"; }
    void setPixelUniforms(ZrEnv& env) override;
    void print() override;

    ZrFloatArg val{*this, "val", 0.0f, {ZrArgRange::interval(0, 1), 0.0, "", "share of grey"}};
};

class ZrFilterInv : public IZrFilter, public ZrPixelFilter {
public:
    const char* meaning() const override { return "Inverts the colours"; }
    void render(ZrEnv& env, int src, int dst) override;
    std::optional<std::string> pixelProgram() const override { return "inv"; }
    // The negative needs no uniforms.
    void setPixelUniforms(ZrEnv&) override {}
    void print() override;
};

class ZrFilterAlpha : public IZrFilter, public ZrPixelFilter {
public:
    const char* meaning() const override { return "Multiplies every channel by a gain"; }
    void render(ZrEnv& env, int src, int dst) override;
    std::optional<std::string> pixelProgram() const override { return "alpha"; }
    void setPixelUniforms(ZrEnv& env) override;
    void print() override;

    ZrFloatArg val{*this, "val", 1.0f, {ZrArgRange::interval(0, 4), 1.0, "", "gain"}};
};

class ZrFilterBeta : public IZrFilter, public ZrPixelFilter {
public:
    const char* meaning() const override { return "Adds an offset to every channel"; }
    void render(ZrEnv& env, int src, int dst) override;
    std::optional<std::string> pixelProgram() const override { return "beta"; }
    void setPixelUniforms(ZrEnv& env) override;
    void print() override;

    ZrFloatArg val{*this, "val", 0.0f, {ZrArgRange::interval(-1, 1), 0.0, "", "offset"}};
};

class ZrFilterAlphaBeta : public IZrFilter, public ZrPixelFilter {
public:
    const char* meaning() const override { return "Multiplies every channel by a gain, then adds an offset"; }
    void render(ZrEnv& env, int src, int dst) override;
    std::optional<std::string> pixelProgram() const override { return "alphaBeta"; }
    void setPixelUniforms(ZrEnv& env) override;
    void print() override;

    ZrFloatArg alpha{*this, "alpha", 1.0f, {ZrArgRange::interval(0, 4), 1.0, "", "gain"}};
    ZrFloatArg beta{*this, "beta", 0.0f, {ZrArgRange::interval(-1, 1), 0.0, "", "offset"}};
};

class ZrFilterAdjust : public IZrFilter, public ZrPixelFilter {
public:
    const char* meaning() const override { return "Contrast, saturation, brightness, exposure and colour temperature in one pass"; }
    void render(ZrEnv& env, int src, int dst) override;
    std::optional<std::string> pixelProgram() const override { return "adjust"; }
    void setPixelUniforms(ZrEnv& env) override;
    void print() override;

    // Sent as 2 * contrast - 1, so 0 becomes -1 and 1 becomes 1.
    ZrFloatArg contrast{*this, "contrast", 0.5f, {ZrArgRange::interval(0, 1), 0.5, "", "contrast"}};
    // Sent doubled: 0 gives 0 and 1 gives 2.
    ZrFloatArg saturation{*this, "saturation", 0.5f, {ZrArgRange::interval(0, 1), 0.5, "", "saturation"}};
    // Reaches the shader as a gain from 0.5 to 2 through gainOf, not as an exponent.
    ZrFloatArg gamma{*this, "gamma", 0.5f, {ZrArgRange::interval(0, 1), 0.5, "", "brightness (gamma)"}};
    ZrFloatArg exposure{*this, "exposure", 0.5f, {ZrArgRange::interval(0, 1), 0.5, "", "exposure"}};
    ZrFloatArg colorTemp{*this, "colorTemp", 0.5f,
                         {ZrArgRange::interval(0, 1), 0.5, "", "colour temperature: 0 cooler, 1 warmer"}};
};

class ZrFilterColorTemp : public IZrFilter, public ZrPixelFilter {
public:
    const char* meaning() const override { return "Colour temperature of the light: white balance from 40000 K to 2000 K"; }
    void render(ZrEnv& env, int src, int dst) override;
    std::optional<std::string> pixelProgram() const override { return "colorTemp"; }
    void setPixelUniforms(ZrEnv& env) override;
    void print() override;

    ZrFloatArg val{*this, "val", 0.5f,
                   {ZrArgRange::interval(0, 1), std::nullopt, "", "temperature: 0 is 40000 K, 0.5 is 6500 K, 1 is 2000 K"}};
    ZrFloatArg amount{*this, "amount", 1.0f, {ZrArgRange::interval(0, 1), 0.0, "", "strength"}};
};

class ZrFilterBalance : public IZrFilter, public ZrPixelFilter {
public:
    const char* meaning() const override { return "Colour balance: a gain for each of red, green and blue"; }
    void render(ZrEnv& env, int src, int dst) override;
    std::optional<std::string> pixelProgram() const override { return "balance"; }
    void setPixelUniforms(ZrEnv& env) override;
    void print() override;

    ZrFloatArg r{*this, "r", 0.5f, {ZrArgRange::interval(0, 1), 0.5, "", "red: 0 halves, 1 doubles"}};
    ZrFloatArg g{*this, "g", 0.5f, {ZrArgRange::interval(0, 1), 0.5, "", "green: 0 halves, 1 doubles"}};
    ZrFloatArg b{*this, "b", 0.5f, {ZrArgRange::interval(0, 1), 0.5, "", "blue: 0 halves, 1 doubles"}};
    // Unlike the gains, this share is passed on as it is.
    ZrFloatArg presLum{*this, "presLum", 1.0f,
                       {ZrArgRange::interval(0, 1), std::nullopt, "", "share of the brightness kept"}};
};
