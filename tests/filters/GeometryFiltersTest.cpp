#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "engine/filters/ZrGeometryFilters.h"
#include "tests/filters/FilterFixture.h"

namespace {

using test::FilterFixture;

// Adds nothing of its own: it gives the suite its name, while env, renderer, setSource, make, run
// and created are inherited.
class GeometryFilters : public FilterFixture {};

TEST_F(GeometryFilters, OutputSizes) {
    struct Case {
        std::string name;
        ZrFilterArgsMap args;
        ZrSize source;
        ZrSize output;
    };
    // Sizes are truncated, not rounded, and several rows depend on it. freeRot by 10 degrees has
    // an exact crop of 3288.6 x 2466.4 and gives 3288 x 2466. Unturned, the crop lies just under
    // 4000 x 3000 and gives 3999 x 2999. At 90 degrees the 4:3 crop must fit into 3000 x 4000, so
    // it is just under 3000 x 2250 and gives 2999 x 2249. The mirror rows run from 0.3 to 1.7
    // times the width, evenly around the default's 1.0, and keep the height.
    const std::vector<Case> cases = {
        {"crop", {{"x", 0.25}, {"y", 0.25}, {"w", 0.5}, {"h", 0.5}}, {4000, 3000}, {2000, 1500}},
        {"crop", {}, {4000, 3000}, {4000, 3000}},
        {"crop", {{"w", 0.3333}, {"h", 0.9999}}, {1000, 1000}, {333, 999}},  // truncated
        {"mirror", {{"val", 1.0}}, {1000, 800}, {1700, 800}},
        {"mirror", {}, {1000, 800}, {1000, 800}},
        {"mirror", {{"val", 0.0}}, {1000, 800}, {300, 800}},
        {"quickRot", {{"rot", 90.0}}, {4000, 3000}, {3000, 4000}},
        {"quickRot", {{"rot", -90.0}}, {4000, 3000}, {3000, 4000}},
        {"quickRot", {{"rot", 180.0}}, {4000, 3000}, {4000, 3000}},
        {"quickRot", {{"rot", 450.0}}, {4000, 3000}, {3000, 4000}},
        {"freeRot", {{"rot", 10.0}}, {4000, 3000}, {3288, 2466}},
        {"freeRot", {{"rot", -10.0}}, {4000, 3000}, {3288, 2466}},
        {"freeRot", {{"rot", 0.0}}, {4000, 3000}, {3999, 2999}},
        {"freeRot", {{"rot", 180.0}}, {4000, 3000}, {3999, 2999}},
        {"freeRot", {{"rot", 90.0}}, {4000, 3000}, {2999, 2249}},
        {"freeRot", {{"rot", 10.0}}, {3000, 4000}, {2466, 3288}},
        {"flip", {{"dir", 1.0}}, {4000, 3000}, {4000, 3000}},
        {"fisheye", {}, {640, 480}, {640, 480}},
        {"tiltShift", {}, {640, 480}, {640, 480}},
    };
    for (const Case& c : cases) {
        // The row number comes from the address of c, so the loop variable must stay a reference
        // into cases; a copy would give a meaningless index.
        SCOPED_TRACE(c.name + " case " + std::to_string(&c - cases.data()));
        setSource(c.source);
        ZrFilterPtr filter = make(c.name, c.args);
        ASSERT_TRUE(filter);
        EXPECT_EQ(filter->outputSize(env, 0), c.output);
    }
}

// Two lines of defence are tested apart: parseArgs reports out-of-range and NaN values by
// returning false, and outputSize bounds whatever the fields hold, even when parseArgs was
// bypassed.
TEST_F(GeometryFilters, OutsideValuesAreRefusedAndStillBoundedWhenSetDirectly) {
    test::LogCapture log;
    for (const ZrFilterArgsMap& args :
         {ZrFilterArgsMap{{"w", 0.0}, {"h", -1.0}}, ZrFilterArgsMap{{"w", 1e9}, {"h", NAN}}}) {
        // A new filter for each set of arguments, so nothing the first set left behind can
        // influence the second.
        ZrFilterCrop crop;
        EXPECT_FALSE(crop.parseArgs(ZrFilterArgsDict(args)));
    }
    ZrFilterMirror mirror;
    EXPECT_FALSE(mirror.parseArgs(ZrFilterArgsDict({{"val", 1e6}})));
    ZrFilterFreeRot freeRot;
    EXPECT_FALSE(freeRot.parseArgs(ZrFilterArgsDict({{"rot", NAN}})));

    // Code that sets fields itself never asks the pipeline for an empty or unbounded texture.
    setSource({4000, 3000});
    ZrFilterCrop crop;
    crop.w.set(0.0f);
    crop.h.set(-1.0f);
    // Zero and negative sizes come out as one pixel, the lower bound of each side.
    EXPECT_EQ(crop.outputSize(env, 0), (ZrSize{1, 1}));
    crop.w.set(1e9f);
    crop.h.set(NAN);
    // 1e9 times 4000 stops at the upper bound of 16384. NaN compares false with everything, so a
    // plain range check can let it through; here it has to end at 1.
    EXPECT_EQ(crop.outputSize(env, 0), (ZrSize{16384, 1}));
    freeRot.rot.set(NAN);
    EXPECT_EQ(freeRot.outputSize(env, 0), (ZrSize{1, 1}));
    setSource({1000, 800});
    mirror.val.set(1e6f);
    // Only the width is derived from val, so the height of 800 passes through while the width is
    // held within 1 to 16384.
    EXPECT_EQ(mirror.outputSize(env, 0), (ZrSize{16384, 800}));
    mirror.val.set(-5.0f);
    EXPECT_EQ(mirror.outputSize(env, 0), (ZrSize{1, 800}));
}

// The largest centred rectangle of aspect a inside a w x h image turned by the angle, from the
// two constraints on its corner (w/2, h/2) in the image's own frame, in double precision.
ZrRectF referenceCropRect(double degrees, double width, double height, double aspect) {
    const double pi = 3.14159265358979323846;
    // A turn to the left needs the same rectangle as one to the right, and a half turn changes
    // nothing, so the angle folds into 0 to 180 degrees. The next line mirrors the upper half, 170
    // becoming 10, which keeps sine and cosine from going negative in the formulas below.
    double theta = std::fmod(std::fabs(degrees), 180.0) * pi / 180.0;
    if (theta > pi / 2) theta = pi - theta;
    double s = std::sin(theta), c = std::cos(theta);
    // A crop of height h and width aspect * h, seen in the image's frame, spans h * (aspect * c +
    // s) across and h * (aspect * s + c) down; the tighter limit decides. For 4000 x 3000 at 10
    // degrees and 4:3 that is min(4000 / 1.4867, 3000 / 1.2163) = min(2690, 2466.4).
    double h = std::min(width / (aspect * c + s), height / (aspect * s + c));
    double w = aspect * h;
    // The returned origin is measured from the corner of the box around the turned image, not from
    // the image's own corner. In the same example the box is 4460.2 wide and the crop 3288.6, so x
    // is 585.8.
    double boxWidth = width * c + height * s;
    double boxHeight = width * s + height * c;
    return {static_cast<float>((boxWidth - w) / 2), static_cast<float>((boxHeight - h) / 2), static_cast<float>(w),
            static_cast<float>(h)};
}

TEST(RotatedCropRect, MatchesTheInscribedRectangleAtEveryAngle) {
    struct Source {
        ZrSize size;
        float aspect;
        float tolerance;  // pixels; portrait results are truncated to whole numbers
    };
    // The aspect is independent of the source's own: 4000 x 3000 is also cropped to a square and
    // to 16:9. Both portrait sources get a tolerance of a whole pixel, as truncation can take off
    // almost that much.
    const std::vector<Source> sources = {
        {{4000, 3000}, 4000.0f / 3000.0f, 0.1f}, {{3000, 3000}, 1.0f, 0.1f},   {{6000, 2000}, 3.0f, 0.1f},
        {{4000, 3000}, 1.0f, 0.1f},              {{4000, 3000}, 16.0f / 9, 0.1f}, {{3000, 4000}, 0.75f, 1.0f},
        {{1000, 1600}, 1.0f, 1.0f},
    };
    for (const Source& source : sources) {
        // A step of 7.5 is exact in binary, so the sum does not drift: the loop meets 0, 90 and
        // 180 exactly and includes 360, 97 angles in all.
        for (float degrees = -360.0f; degrees <= 360.0f; degrees += 7.5f) {
            SCOPED_TRACE(testing::Message() << source.size.width << "x" << source.size.height << " aspect "
                                            << source.aspect << " at " << degrees);
            ZrRectF rect = rotatedCropRect(degrees, source.size, source.aspect);
            ZrRectF reference = referenceCropRect(degrees, source.size.width, source.size.height, source.aspect);
            EXPECT_NEAR(rect.x, reference.x, source.tolerance);
            EXPECT_NEAR(rect.y, reference.y, source.tolerance);
            EXPECT_NEAR(rect.w, reference.w, source.tolerance);
            EXPECT_NEAR(rect.h, reference.h, source.tolerance);
        }
    }
}

TEST(RotatedCropRect, KnownRectangles) {
    ZrRectF landscape = rotatedCropRect(10.0f, {4000, 3000}, 4000.0f / 3000.0f);
    EXPECT_NEAR(landscape.x, 585.8f, 0.05f);
    EXPECT_NEAR(landscape.y, 591.3f, 0.05f);
    EXPECT_NEAR(landscape.w, 3288.6f, 0.05f);
    EXPECT_NEAR(landscape.h, 2466.4f, 0.05f);

    ZrRectF portrait = rotatedCropRect(10.0f, {3000, 4000}, 0.75f);
    // The landscape numbers with the axes swapped and the fractions cut off: 591.3 becomes 591 and
    // 585.8 becomes 585. Whole numbers of this size are exact in a float, so equality is the right
    // test.
    EXPECT_EQ(portrait.x, 591.0f);
    EXPECT_EQ(portrait.y, 585.0f);
    EXPECT_EQ(portrait.w, 2466.0f);
    EXPECT_EQ(portrait.h, 3288.0f);

    // The approximated pi keeps the unturned rectangle a few thousandths of a pixel inside.
    ZrRectF straight = rotatedCropRect(0.0f, {4000, 3000}, 4000.0f / 3000.0f);
    EXPECT_LT(straight.w, 4000.0f);
    EXPECT_GT(straight.w, 3999.9f);
    EXPECT_LT(straight.h, 3000.0f);
    EXPECT_GT(straight.h, 2999.9f);
}

// One filter and the single pass it must render. Elements left out of floats and ints are zero and
// are compared as zero, so a row also states which slots stay untouched; an empty colour is not
// compared.
struct PassCase {
    std::string name;
    ZrFilterArgsMap args;
    ZrSize source;
    std::string program;
    std::array<float, 4> floats;
    std::array<int32_t, 4> ints;
    std::optional<std::array<float, 4>> colour;  // (R, G, B, A), within 1e-3
};

TEST_F(GeometryFilters, SinglePassUniforms) {
    const ZrSize vga{640, 480};
    const std::vector<PassCase> cases = {
        {"quickRot", {{"rot", -90.0}}, vga, "quickRot", {}, {270, 0, 0, 0}, {}},
        {"quickRot", {{"rot", 810.0}}, vga, "quickRot", {}, {90, 0, 0, 0}, {}},
        {"mirror", {{"val", 1.0}}, {1000, 800}, "mirror", {1700.0f, 0, 0, 0}, {}, {}},
        {"barrel", {{"val", 0.8}}, vga, "barrel", {0.8f, 0, 0, 0}, {}, {}},
        {"fisheye", {}, vga, "fisheye", {0.5f, 1.00002f, 0.0f, 0}, {}, {{0.0f, 0.0f, 0.0f, 1.0f}}},
        {"fisheye",
         {{"val", 0.8}, {"zoom", 0.167}, {"pan", 1.0}, {"bg", static_cast<double>(static_cast<int32_t>(0x80FF0000u))}},
         vga,
         "fisheye",
         {0.4f, 1.0002f, 1.0f, 0},
         {},
         {{1.0f, 0.0f, 0.0f, 0.502f}}},
        {"vignette", {{"val", 0.0}}, vga, "vignette", {1.3f, 1.8f, 0, 0}, {}, {}},
        {"vignette", {}, vga, "vignette", {1.0f, 1.5f, 0, 0}, {}, {}},
        {"vignette", {{"val", 1.0}, {"dist", 0.2}}, vga, "vignette", {0.7f, 0.9f, 0, 0}, {}, {}},
        // 10 x 3.14159 / 180: the uniforms use the approximated pi, not full precision.
        {"freeRot", {{"rot", 10.0}}, {4000, 3000}, "freeRot", {0.17453277f, 1.21632f, 0, 0}, {}, {}},
    };
    for (const PassCase& c : cases) {
        SCOPED_TRACE(c.name + " case " + std::to_string(&c - cases.data()));
        setSource(c.source);
        ZrFilterPtr filter = make(c.name, c.args);
        ASSERT_TRUE(filter);
        run(*filter);
        std::vector<test::PassRecord> passes = renderer->texturePasses();
        ASSERT_EQ(passes.size(), 1u);
        test::expectSetupPass(passes[0], 0, c.source, c.program);
        EXPECT_EQ(passes[0].target, 1);
        EXPECT_FLOAT_EQ(passes[0].uniforms.floats[0], c.floats[0]);
        EXPECT_NEAR(passes[0].uniforms.floats[1], c.floats[1], c.name == "freeRot" ? 1e-4 : 1e-7);
        EXPECT_FLOAT_EQ(passes[0].uniforms.floats[2], c.floats[2]);
        EXPECT_FLOAT_EQ(passes[0].uniforms.floats[3], c.floats[3]);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(passes[0].uniforms.ints[i], c.ints[i]) << "int " << i;
        if (c.colour) {
            for (int i = 0; i < 4; ++i) EXPECT_NEAR(passes[0].uniforms.fvec4[i], (*c.colour)[i], 1e-3) << "colour " << i;
        }
        EXPECT_TRUE(created().empty());
    }
}

TEST_F(GeometryFilters, CropAndFlipCopyTexelsWithoutAPass) {
    struct Case {
        std::string name;
        ZrSize source;
        ZrFilterArgsMap args;
        int x, y;  // of the copied region's origin
        bool leftRight = false;
        bool topBottom = false;
    };
    const std::vector<Case> cases = {
        {"crop", {640, 480}, {{"x", 0.25}, {"y", 0.1}, {"w", 0.5}, {"h", 0.7}}, 160, 48},
        // The nearest whole pixel: 0.05 x 4032 = 201.6 and 0.05 x 3024 = 151.2.
        {"crop", {4032, 3024}, {{"x", 0.05}, {"y", 0.05}, {"w", 0.9}, {"h", 0.9}}, 202, 151},
        // And the output (trunc(0.5 x 67) = 33 wide) stays inside the source: 34 + 33 = 67.
        {"crop", {67, 45}, {{"x", 0.5}, {"w", 0.5}}, 34, 0},
        {"flip", {640, 480}, {{"dir", 0.0}}, 0, 0},
        {"flip", {640, 480}, {{"dir", 1.0}}, 0, 0, true},
        {"flip", {640, 480}, {{"dir", 2.0}}, 0, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " case " + std::to_string(&c - cases.data()));
        setSource(c.source);
        ZrFilterPtr filter = make(c.name, c.args);
        ASSERT_TRUE(filter);
        run(*filter);
        EXPECT_TRUE(renderer->texturePasses().empty());
        ASSERT_EQ(renderer->count(test::EventKind::CopyTexture), 1);
        const test::Event& copy = renderer->events().back();
        ASSERT_EQ(copy.kind, test::EventKind::CopyTexture);
        EXPECT_EQ(copy.copySource, 0);
        EXPECT_EQ(copy.index, 1);
        EXPECT_EQ(copy.copyX, c.x);
        EXPECT_EQ(copy.copyY, c.y);
        EXPECT_EQ(copy.copyMirror.leftRight, c.leftRight);
        EXPECT_EQ(copy.copyMirror.topBottom, c.topBottom);
        EXPECT_TRUE(created().empty());
    }
}

TEST_F(GeometryFilters, FreeRotationZoomsTheCropToFill) {
    setSource({4000, 3000});
    for (double degrees : {0.0, 180.0, -360.0}) {
        ZrFilterPtr filter = make("freeRot", {{"rot", degrees}});
        run(*filter);
        // The zoom is the source size over the crop size. An unturned crop is a few thousandths of
        // a pixel short of the source, which puts the zoom barely above 1 rather than at it.
        float zoom = renderer->texturePasses().at(0).uniforms.floats[1];
        EXPECT_GT(zoom, 1.0f) << degrees;
        EXPECT_LT(zoom, 1.0001f) << degrees;
    }
}

TEST_F(GeometryFilters, QuickRotationAcceptsOnlyQuarterTurns) {
    struct Case {
        double rot;
        bool accepted;
        int32_t stored;
    };
    // The angle is cut to a whole number, then reduced by full turns: 270.9 counts as 270, and
    // -450 + 720 gives 270. Nothing is rounded to a nearby quarter, so 91 is refused. The largest
    // int32_t leaves a remainder of 127 and is refused as well.
    const std::vector<Case> cases = {
        {0, true, 0},     {90, true, 90},     {-90, true, 270},  {450, true, 90},   {-360, true, 0},
        {720, true, 0},   {-450, true, 270},  {270.9, true, 270}, {45, false, 0},   {1, false, 0},
        {-30, false, 0},  {91, false, 0},     {2147483647.0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rot);
        // The captured lines outlive a row; without this, a refusal in one row would count against
        // the next.
        log.clear();
        // Built without arguments, so that the result of parseArgs can be checked here and a
        // refused angle can be seen to leave 0 in the field.
        ZrFilterPtr filter = createFilter("quickRot");
        EXPECT_EQ(filter->parseArgs(ZrFilterArgsDict({{"rot", c.rot}})), c.accepted);
        auto* quickRot = dynamic_cast<ZrFilterQuickRot*>(filter.get());
        ASSERT_TRUE(quickRot);
        EXPECT_EQ(quickRot->rot.get(), c.stored);
        if (c.accepted) {
            EXPECT_TRUE(log.lines().empty());
        } else {
            EXPECT_EQ(log.lines(), std::vector<std::string>{"E Invalid QuickRot angle " +
                                                            std::to_string(static_cast<int32_t>(c.rot))});
        }
    }
}

TEST_F(GeometryFilters, TiltShiftBlursIntoATemporaryTextureAndReadsItAsTextureOne) {
    const ZrSize source{1000, 800};
    setSource(source);
    ZrFilterPtr filter = make("tiltShift", {{"val", 0.3}, {"angle", 30.0}});
    run(*filter);
    std::vector<test::PassRecord> passes = renderer->texturePasses();
    ASSERT_EQ(passes.size(), 4u);
    int blurred = passes[2].target;
    // stdev 5 of 1000 pixels is sigma 5: blurred at half size, and read so, not enlarged.
    expectBlur(passes, 0, 0, source, kNotEnlarged, {500, 400}, 2.453739f, {2});
    test::expectSetupPass(passes[3], 0, source, "tiltShift");
    EXPECT_EQ(passes[3].target, 1);
    EXPECT_EQ(passes[3].textures.at(1), blurred);
    EXPECT_FLOAT_EQ(passes[3].uniforms.floats[0], 0.3f);
    EXPECT_FLOAT_EQ(passes[3].uniforms.floats[1], 0.52359831f);  // 30 x 3.14159 / 180
    EXPECT_FLOAT_EQ(passes[3].uniforms.floats[2], 1.0f);
    EXPECT_FLOAT_EQ(passes[3].uniforms.floats[3], 1.0f);
    std::optional<gpu::TextureDesc> desc = creation(blurred);
    ASSERT_TRUE(desc);
    EXPECT_EQ(desc->width, 500);
    EXPECT_EQ(desc->height, 400);
    EXPECT_FALSE(desc->shared);
    expectTemporariesReleased();
    EXPECT_EQ(released().back(), blurred);
}

}  // namespace
