#pragma once

// Single-pass filters that change colours and tones without moving pixels.

#include <array>
#include <string>

#include "engine/core/IZrFilter.h"

// Per-channel factors in 0..1 of the colour temperature that the control value v in 0..1
// selects (0: 40000 K, 0.5: 6500 K, 1: 2000 K), multiplied by scale.
std::array<float, 3> temperatureFactors(float v, float scale = 1.0f);

// Maps a control value to a gain: 0 -> 0.5, 0.5 -> 1, 1 -> 2, continuous at 0.5.
float gainOf(float x);

class ZrFilterNull : public IZrFilter {
public:
    void render(ZrEnv& env, int src, int dst) override;
    void print() override;
};

class ZrFilterTest : public IZrFilter {
public:
    void render(ZrEnv& env, int src, int dst) override;
    void print() override;

    ZrFloatArg val{*this, "val", 0.0f};
};

class ZrFilterInv : public IZrFilter {
public:
    void render(ZrEnv& env, int src, int dst) override;
    void print() override;
};

class ZrFilterAlpha : public IZrFilter {
public:
    void render(ZrEnv& env, int src, int dst) override;
    void print() override;

    ZrFloatArg val{*this, "val", 1.0f};
};

class ZrFilterBeta : public IZrFilter {
public:
    void render(ZrEnv& env, int src, int dst) override;
    void print() override;

    ZrFloatArg val{*this, "val", 0.0f};
};

class ZrFilterAlphaBeta : public IZrFilter {
public:
    void render(ZrEnv& env, int src, int dst) override;
    void print() override;

    ZrFloatArg alpha{*this, "alpha", 1.0f};
    ZrFloatArg beta{*this, "beta", 0.0f};
};

class ZrFilterAdjust : public IZrFilter {
public:
    void render(ZrEnv& env, int src, int dst) override;
    void print() override;

    ZrFloatArg contrast{*this, "contrast", 0.5f};
    ZrFloatArg saturation{*this, "saturation", 0.5f};
    ZrFloatArg gamma{*this, "gamma", 0.5f};
    ZrFloatArg exposure{*this, "exposure", 0.5f};
    ZrFloatArg colorTemp{*this, "colorTemp", 0.5f};
};

class ZrFilterColorTemp : public IZrFilter {
public:
    void render(ZrEnv& env, int src, int dst) override;
    void print() override;

    ZrFloatArg val{*this, "val", 0.5f};
    ZrFloatArg amount{*this, "amount", 1.0f};
};

class ZrFilterBalance : public IZrFilter {
public:
    void render(ZrEnv& env, int src, int dst) override;
    void print() override;

    ZrFloatArg r{*this, "r", 0.5f};
    ZrFloatArg g{*this, "g", 0.5f};
    ZrFloatArg b{*this, "b", 0.5f};
    ZrFloatArg presLum{*this, "presLum", 1.0f};
};
