#include "engine/filters/ZrLooks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "base/ZrLog.h"
#include "engine/filters/ZrLookData.h"

namespace {

// The number in data counts within the array that kind selects, so cube 0 and curve set 0 are
// different looks.
struct LookRow {
    int32_t id;
    const char* name;
    ZrLookKind kind;
    int data;  // cube or curve set number
    float strength;
};

constexpr ZrLookKind kCurves = ZrLookKind::Curves;
constexpr ZrLookKind kCube = ZrLookKind::Cube;

// The fixed table in its insertion order.
constexpr LookRow kLookRows[] = {
    {0, "No Filter", kCurves, 19, 1.0f},
    {300, "Cinematic", kCube, 0, 1.0f},
    {301, "1930", kCube, 1, 1.0f},
    {302, "1960", kCube, 2, 1.0f},
    {303, "Full Moon", kCube, 3, 1.0f},
    {304, "Campfire", kCube, 4, 1.0f},
    {305, "Sundown", kCube, 5, 1.0f},
    {200, "June", kCurves, 0, 1.0f},
    {201, "Canyon", kCurves, 1, 1.0f},
    {202, "Rapids", kCurves, 2, 1.0f},
    {203, "Beach", kCurves, 3, 1.0f},
    {204, "Peak", kCurves, 4, 1.0f},
    {205, "Windmill", kCurves, 5, 1.0f},
    {206, "Fall", kCurves, 6, 1.0f},
    {207, "Placid", kCurves, 7, 1.0f},
    {208, "Desert", kCurves, 8, 1.0f},
    {209, "Forest", kCurves, 9, 1.0f},
    {210, "Den", kCurves, 10, 1.0f},
    {211, "Lake", kCurves, 11, 1.0f},
    {212, "Breeze", kCurves, 12, 1.0f},
    {213, "Limelight", kCurves, 13, 1.0f},
    {214, "Trek", kCurves, 14, 1.0f},
    {215, "Boardwalk", kCurves, 15, 1.0f},
    {216, "Noon", kCurves, 16, 1.0f},
    {217, "September", kCurves, 17, 1.0f},
    {218, "Trail", kCurves, 18, 1.0f},
    {100, "BB-1", kCurves, 30, 1.33f},
    {101, "BB-2", kCurves, 20, 1.0f},
    {102, "BB-3", kCurves, 52, 1.33f},
    {103, "BD-1", kCurves, 37, 1.5f},
    {104, "BD-2", kCurves, 45, 1.0f},
    {105, "BD-3", kCurves, 46, 1.33f},
    {106, "NM-1", kCurves, 21, 1.5f},
    {107, "NM-2", kCurves, 25, 1.5f},
    {108, "ND-1", kCurves, 38, 1.5f},
    {109, "YB-1", kCurves, 28, 1.33f},
    {110, "YD-1", kCurves, 26, 1.17f},
    {111, "CB-1", kCurves, 53, 1.0f},
    {112, "CB-2", kCurves, 48, 1.0f},
    {113, "CM-1", kCurves, 44, 1.5f},
    {114, "CD-1", kCurves, 40, 1.5f},
    {115, "RB-1", kCurves, 59, 1.0f},
    {116, "RB-2", kCurves, 56, 1.0f},
    {117, "RB-3", kCurves, 60, 1.33f},
    {118, "GD-1", kCurves, 43, 1.5f},
    {119, "MB-1", kCurves, 57, 1.0f},
};

// Turns a set number into the address of its first byte: cube 2 starts at 2 * 2916 = 5832, curve
// set 19 at 19 * 768 = 14592. There is no range check, so number must stay below kLookCubeCount or
// kLookCurveSetCount.
const uint8_t* lookData(ZrLookKind kind, int number) {
    if (kind == ZrLookKind::Cube) return kLookCubes + kLookCubeBytes * number;
    return kLookCurves + kLookCurveSetBytes * number;
}

// Grid index and weight (0..99) toward the next grid point for each byte value, as the
// thumbnails define them: c = min(p * 8 / 255, 7.999) in single precision.
struct CubeAxis {
    std::array<uint8_t, 256> index;
    std::array<uint8_t, 256> weight;
};

// The tables are computed once and shared by later calls, so the pixel loop needs no floating
// point.
const CubeAxis& cubeAxis() {
    static const CubeAxis axis = [] {
        CubeAxis built{};
        for (int p = 0; p < 256; ++p) {
            // The cap keeps index at 7 or less, so the neighbour at index + 1 still lies in the
            // cube. p = 255 gives 8, capped to 7.999: index 7, weight 99. p = 100 gives 3.137:
            // index 3, weight 13.
            float c = std::min(static_cast<float>(p * 8) / 255.0f, 7.999f);
            float whole = std::floor(c);
            built.index[p] = static_cast<uint8_t>(whole);
            built.weight[p] = static_cast<uint8_t>((c - whole) * 100.0f);
        }
        return built;
    }();
    return axis;
}

// Drops the fraction: low 10, high 20, weight 13 gives 1130 / 100 = 11. As each call truncates,
// reordering nested calls can change the result.
inline int lerp100(int low, int high, int weight) { return (low * (100 - weight) + high * weight) / 100; }

// One saturation coefficient in fixed point 1024, rounded half away from zero.
inline int fixed1024(float value) { return static_cast<int>(std::lround(value * 1024.0f)); }

}  // namespace

// The pointer goes into mLooks, so a later add to the same table may invalidate it. Pointers from
// lookTable stay valid because that table is const once built.
const ZrLook* ZrLookTable::find(int32_t id) const {
    auto found = mIndex.find(id);
    return found == mIndex.end() ? nullptr : &mLooks[found->second];
}

bool ZrLookTable::add(ZrLook look) {
    if (mIndex.count(look.id) != 0) return false;
    // The size before the append is the position the look is about to take, so this must come
    // before push_back.
    mIndex.emplace(look.id, mLooks.size());
    mLooks.push_back(std::move(look));
    return true;
}

const ZrLookTable& lookTable() {
    // A function-local static is initialised once, thread-safely, on first use.
    static const ZrLookTable table = [] {
        ZrLookTable built;
        // The braces fill ZrLook by position, in a different order from LookRow. The result of add
        // is ignored, so a second row with a used id would be dropped and the first kept.
        for (const LookRow& row : kLookRows)
            built.add({row.name, row.kind, row.id, row.strength, lookData(row.kind, row.data)});
        return built;
    }();
    return table;
}

// Trilinear lookup: the eight corners of the cell around a pixel are mixed along red, then green,
// then blue, which takes seven lerps per output channel.
void applyCubeOnProcessor(const uint8_t* cube, cv::Mat& bgra) {
    if (bgra.type() != CV_8UC4) return;
    const CubeAxis& axis = cubeAxis();
    constexpr int kStep2 = 4;                                 // byte-2 (red) axis, fastest
    constexpr int kStep1 = 4 * kLookCubeSide;                 // byte-1 (green) axis
    constexpr int kStep0 = 4 * kLookCubeSide * kLookCubeSide;  // byte-0 (blue) axis, slowest
    for (int y = 0; y < bgra.rows; ++y) {
        uint8_t* px = bgra.ptr<uint8_t>(y);
        for (int x = 0; x < bgra.cols; ++x, px += 4) {
            const int w0 = axis.weight[px[0]];
            const int w1 = axis.weight[px[1]];
            const int w2 = axis.weight[px[2]];
            // The corner with the lowest indices. It and the weights are fixed before the channel
            // loop, which overwrites the bytes they come from.
            const uint8_t* e = cube + axis.index[px[0]] * kStep0 + axis.index[px[1]] * kStep1 +
                               axis.index[px[2]] * kStep2;
            for (int k = 0; k < 3; ++k) {
                const uint8_t* c = e + k;
                int a00 = lerp100(c[0], c[kStep2], w2);
                int a01 = lerp100(c[kStep1], c[kStep1 + kStep2], w2);
                int a10 = lerp100(c[kStep0], c[kStep0 + kStep2], w2);
                int a11 = lerp100(c[kStep0 + kStep1], c[kStep0 + kStep1 + kStep2], w2);
                int b0 = lerp100(a00, a01, w1);
                int b1 = lerp100(a10, a11, w1);
                px[k] = static_cast<uint8_t>(lerp100(b0, b1, w0));
            }
            // Alpha becomes opaque here, whereas applyCurvesOnProcessor leaves it as it was.
            px[3] = 255;
        }
    }
}

void applyCurvesOnProcessor(const uint8_t* curves, float strength, cv::Mat& bgra) {
    if (bgra.type() != CV_8UC4) return;
    // The curve rows run red, green, blue but the pixel bytes run blue, green, red, hence the
    // crossed indices in the lookups below.
    const uint8_t* red = curves;
    const uint8_t* green = curves + 256;
    const uint8_t* blue = curves + 512;
    // At strength 1 the matrix would be the identity, so skipping it changes no value.
    const bool saturate = strength != 1.0f;
    const float s = strength;
    // The share of luminance mixed into each channel, negative when strength exceeds 1, which
    // pushes colours away from grey. Strength 1.5 makes the blue row 1499, -366, -109; these sum
    // to 1024, so a grey pixel keeps its value.
    const float a = 1.0f - s;
    // Rows: output blue, green, red; columns: input blue, green, red.
    const int m[3][3] = {
        {fixed1024(a * 0.0722f + s), fixed1024(a * 0.7152f), fixed1024(a * 0.2126f)},
        {fixed1024(a * 0.0722f), fixed1024(a * 0.7152f + s), fixed1024(a * 0.2126f)},
        {fixed1024(a * 0.0722f), fixed1024(a * 0.7152f), fixed1024(a * 0.2126f + s)},
    };
    for (int y = 0; y < bgra.rows; ++y) {
        uint8_t* px = bgra.ptr<uint8_t>(y);
        for (int x = 0; x < bgra.cols; ++x, px += 4) {
            if (saturate) {
                // Copied first, because px[k] is overwritten while later rows still need the
                // input.
                const int b = px[0], g = px[1], r = px[2];
                for (int k = 0; k < 3; ++k) {
                    int d = m[k][0] * b + m[k][1] * g + m[k][2] * r;
                    // 262144 is 256 * 1024. At strength 1.5 pure red gives 1427 * 255 = 363885 for
                    // red, held at 255, and -109 * 255 for blue, held at 0.
                    px[k] = d < 0 ? 0 : d < 262144 ? static_cast<uint8_t>(d / 1024) : 255;
                }
            }
            px[0] = blue[px[0]];
            px[1] = green[px[1]];
            px[2] = red[px[2]];
        }
    }
}

bool applyLookOnProcessor(int32_t lookId, cv::Mat& bgra) {
    const ZrLook* look = lookTable().find(lookId);
    // The type is tested here too, since the two routines return nothing and could not report a
    // buffer they skipped.
    if (!look || bgra.type() != CV_8UC4) return false;
    if (look->kind == ZrLookKind::Cube)
        applyCubeOnProcessor(look->data, bgra);
    else
        applyCurvesOnProcessor(look->data, look->strength, bgra);
    return true;
}

void ZrFilterLut::render(ZrEnv& env, int src, int dst) {
    std::optional<std::string> program = pixelProgram();
    if (!program) {
        // Mend: a copy keeps the picture as it was instead of an unrendered target.
        zr::logError("lut: unknown look id %d", id.get());
        setupPass(env, src, "blit");
        env.renderer.renderToTexture(dst, false);
        return;
    }
    setupPass(env, src, *program);
    setPixelUniforms(env);
    env.renderer.renderToTexture(dst, false);
    releasePixelTextures(env);
}

std::optional<std::string> ZrFilterLut::pixelProgram() const {
    const ZrLook* look = lookTable().find(id);
    if (!look) return std::nullopt;
    return look->kind == ZrLookKind::Cube ? "cube" : "curve";
}

void ZrFilterLut::setPixelUniforms(ZrEnv& env) {
    const ZrLook* look = lookTable().find(id);
    if (!look) return;
    const bool cube = look->kind == ZrLookKind::Cube;
    mLookTexture = cube ? env.renderer.new3dTexture(kLookCubeSide) : env.renderer.newMaskTexture({256, 3});
    env.renderer.setTextureData(mLookTexture, look->data);
    env.renderer.bindTexture(mLookTexture, 1);
    if (cube) {
        env.renderer.set(gpu::uniforms::cube::val, val);
    } else {
        env.renderer.set(gpu::uniforms::curve::val, val);
        env.renderer.set(gpu::uniforms::curve::strength, look->strength);
    }
}

void ZrFilterLut::releasePixelTextures(ZrEnv& env) {
    if (mLookTexture < 0) return;
    env.renderer.releaseTexture(mLookTexture);
    mLookTexture = -1;
}

void ZrFilterLut::print() { zr::logInfo("  lut: id %d val %.2f", id.get(), static_cast<double>(val.get())); }

std::string ZrFilterLut::trackInfo() { return zr::formatText("%d", id.get()); }
