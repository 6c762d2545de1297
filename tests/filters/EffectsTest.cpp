#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/filters/ZrEffects.h"
#include "tests/filters/FilterFixture.h"

namespace {

using test::EventKind;
using test::FilterFixture;

class Effects : public FilterFixture {
protected:
    // The map is taken by value, so adding the id leaves the caller's arguments alone; an id
    // already in it is overwritten.
    ZrFilterPtr fx(int32_t id, ZrFilterArgsMap args = {}) {
        args["id"] = static_cast<double>(id);
        return make("fx", args);
    }
};

TEST_F(Effects, InternalEffectsRunTheirProgramWithTheRowParameter) {
    struct Case {
        int32_t id;
        std::string program;
        int32_t param;
        bool noise;
    };
    // Rows 101 to 103 share one program and differ only in the integer parameter, so that
    // parameter is what tells them apart.
    const std::vector<Case> cases = {
        {101, "chansep", 0, false}, {102, "chansep", 1, false}, {103, "chansep", 2, false},
        {104, "slices1", 0, true},  {107, "scanlines", 0, false}, {109, "grain", 0, true},
        {131, "mirror1", 0, false}, {202, "barrel", 0, false},   {907, "glitch7", 0, true},
        {999, "test", 0, false},
    };
    const ZrSize source{800, 600};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        setSource(source);
        ZrFilterPtr filter = fx(c.id, {{"val", 0.8}});
        EXPECT_EQ(filter->outputSize(env, 0), source);
        run(*filter);
        std::vector<test::PassRecord> passes = renderer->texturePasses();
        ASSERT_EQ(passes.size(), 1u);
        test::expectSetupPass(passes[0], 0, source, c.program);
        EXPECT_EQ(passes[0].target, 1);
        EXPECT_FLOAT_EQ(passes[0].uniforms.floats[0], 0.8f);
        EXPECT_EQ(passes[0].uniforms.ints[0], c.param);
        // Effects that need noise read slot 3 as their texture 1; the others must leave texture 1
        // unbound.
        if (c.noise) {
            ASSERT_TRUE(passes[0].textures.count(1));
            EXPECT_EQ(passes[0].textures.at(1), 3);
        } else {
            EXPECT_FALSE(passes[0].textures.count(1));
        }
    }
}

TEST_F(Effects, TableHoldsTwentyNineRows) {
    EXPECT_EQ(fxTable().size(), 29u);
    int external = 0, noise = 0;
    std::vector<int32_t> ownSize;
    for (const auto& [id, row] : fxTable()) {
        // The comparison adds 1 or 0, so the loop counts rows without branching.
        external += row.kind == ZrFxKind::External;
        noise += row.noise;
        EXPECT_TRUE(row.render) << id;
        // A row without its own outputSize keeps the size of the source.
        if (row.outputSize) ownSize.push_back(id);
    }
    EXPECT_EQ(external, 6);
    EXPECT_EQ(noise, 7);
    EXPECT_EQ(ownSize, std::vector<int32_t>{303}) << "only the mirror changes the size";
}

TEST_F(Effects, NoiseTextureIsBuiltOnceAndKept) {
    setSource({800, 600});
    ZrFilterPtr grain = fx(109);
    run(*grain);
    ASSERT_EQ(renderer->count(EventKind::CreateTexture), 1);
    std::optional<gpu::TextureDesc> desc = creation(3);
    ASSERT_TRUE(desc);
    EXPECT_EQ(desc->width, 1280);
    EXPECT_EQ(desc->height, 1280);
    EXPECT_EQ(desc->channels, 4);
    EXPECT_TRUE(desc->shared);
    EXPECT_EQ(renderer->count(EventKind::UploadTexture), 1);
    // The noise texture must not be released like the temporaries of a blur, or the next run would
    // have to build it again.
    EXPECT_TRUE(released().empty());

    // Again, and from another noise effect: the texture stays as it is.
    run(*grain);
    ZrFilterPtr glitch = fx(901);
    run(*glitch);
    // Zero is possible because the record does not carry over the creation counted after the first
    // run.
    EXPECT_EQ(renderer->count(EventKind::CreateTexture), 0);
    EXPECT_EQ(renderer->count(EventKind::UploadTexture), 0);
    EXPECT_EQ(renderer->texturePasses().at(0).textures.at(1), 3);

    // Slot 3 of another size is not the noise texture.
    env.renderer.createTexture(3, {16, 16}, true);
    run(*grain);
    EXPECT_EQ(creation(3)->width, 1280);
    EXPECT_EQ(renderer->count(EventKind::UploadTexture), 1);
}

// The generator stream as the noise image lays it out: rows from the bottom up, red, green and
// blue drawn in turn, each byte (r x 256) / (2^31 - 1) cut to 8 bits.
std::vector<uint8_t> expectedNoise() {
    const int side = 1280;
    std::vector<uint8_t> stream;
    stream.reserve(static_cast<size_t>(side) * side * 3);
    // rand_r keeps its whole state in this variable, so starting from 0 gives the same stream on
    // each call.
    unsigned int state = 0;
    for (int i = 0; i < side * side * 3; ++i) {
        // The product with 256 can reach about 5.5e11, beyond 32 bits, hence the wider type.
        long long drawn = rand_r(&state);
        // Multiplying comes before dividing, as the quotient alone would be 0 for nearly all
        // draws. A draw of 2^30 gives 128; the largest draw, 2147483647, gives 256, which the mask
        // turns into 0.
        stream.push_back(static_cast<uint8_t>((drawn * 256 / 2147483647) & 0xFF));
    }
    return stream;
}

TEST(NoiseImage, IsTheSeededGeneratorStreamLaidOutBottomUp) {
    std::vector<uint8_t> first, second;
    // Each turn has its own renderer, so the image is built twice from scratch, and equal bytes
    // show that the generator is seeded afresh each time.
    for (std::vector<uint8_t>* bytes : {&first, &second}) {
        test::ScopedRecordingRenderer renderer;
        ZrEnv env(*renderer);
        env.renderer.createTexture(0, {32, 32}, false);
        env.renderer.createTexture(1, {32, 32}, false);
        ZrFilterPtr filter = createFilter("fx");
        filter->parseArgs(ZrFilterArgsDict({{"id", 104.0}}));
        filter->render(env, 0, 1);
        // The bytes are copied out within the turn, because the renderer goes away at its end.
        const std::vector<uint8_t>* uploaded = renderer->uploadedData(3);
        ASSERT_TRUE(uploaded);
        *bytes = *uploaded;
    }
    ASSERT_EQ(first.size(), 1280u * 1280u * 4u);
    EXPECT_EQ(first, second);

    std::vector<uint8_t> stream = expectedNoise();
    struct Pixel {
        int row, column;
    };
    // The picks cover the start of the stream, a step along a row, a step to the next row, a point
    // inside and the very last pixel.
    for (Pixel pixel : {Pixel{1279, 0}, Pixel{1279, 1}, Pixel{1278, 0}, Pixel{640, 333}, Pixel{0, 1279}}) {
        SCOPED_TRACE(testing::Message() << "row " << pixel.row << " column " << pixel.column);
        // Row 1279 is drawn first: column 0 starts at stream index 0, column 1 at 3, and row 1278
        // at 3840. Row 0, column 1279 starts at 4915197, the last three of 4915200 draws.
        size_t drawnFirst = (static_cast<size_t>(1279 - pixel.row) * 1280 + pixel.column) * 3;
        const uint8_t* bgra = &first[(static_cast<size_t>(pixel.row) * 1280 + pixel.column) * 4];
        EXPECT_EQ(bgra[2], stream[drawnFirst]);      // red
        EXPECT_EQ(bgra[1], stream[drawnFirst + 1]);  // green
        EXPECT_EQ(bgra[0], stream[drawnFirst + 2]);  // blue
    }
    size_t opaque = 0;
    double sum = 0;
    for (size_t i = 0; i < first.size(); i += 4) {
        // Alpha has to be exactly 1 as a byte, not 255, in each pixel.
        opaque += first[i + 3] == 1;
        sum += first[i];
    }
    EXPECT_EQ(opaque, 1280u * 1280u);
    // Uniform bytes average to about 127.5.
    EXPECT_NEAR(sum / (1280.0 * 1280.0), 127.5, 1.0);
}

TEST_F(Effects, LinearLightBlendsWithItsOwnBlur) {
    const ZrSize source{1000, 800};
    setSource(source);
    ZrFilterPtr filter = fx(210, {{"val", 0.5}});
    run(*filter);
    std::vector<test::PassRecord> passes = renderer->texturePasses();
    ASSERT_EQ(passes.size(), 4u);
    int blurred = passes[2].target;
    // stdev 4 x 0.5 + 1 = 3: sigma 3 pixels, halved once; the pass reads the half-size blur.
    expectBlur(passes, 0, 0, source, kNotEnlarged, {500, 400}, 1.421560f, {2});
    test::expectSetupPass(passes[3], 0, source, "linearLight");
    EXPECT_EQ(passes[3].textures.at(1), blurred);
    EXPECT_FLOAT_EQ(passes[3].uniforms.floats[0], 0.5f);
    EXPECT_FLOAT_EQ(passes[3].uniforms.floats[1], 1.0f) << "the blur covers the image exactly";
    EXPECT_FLOAT_EQ(passes[3].uniforms.floats[2], 1.0f);
    EXPECT_EQ(passes[3].uniforms.ints[0], 0);
    expectTemporariesReleased();
}

TEST_F(Effects, ExternalEffectsBorrowTheirFilters) {
    const ZrSize source{1000, 800};

    setSource(source);
    ZrFilterPtr fisheye = fx(302, {{"val", 0.8}, {"val2", 0.167}, {"val3", 0.5}});
    EXPECT_EQ(fisheye->outputSize(env, 0), source);
    run(*fisheye);
    std::vector<test::PassRecord> passes = renderer->texturePasses();
    ASSERT_EQ(passes.size(), 1u);
    test::expectSetupPass(passes[0], 0, source, "fisheye");
    EXPECT_FLOAT_EQ(passes[0].uniforms.floats[0], 0.4f);
    EXPECT_FLOAT_EQ(passes[0].uniforms.floats[1], 1.0002f);
    EXPECT_FLOAT_EQ(passes[0].uniforms.floats[2], 0.0f);
    EXPECT_EQ(passes[0].uniforms.fvec4[3], 1.0f);
    EXPECT_EQ(passes[0].uniforms.fvec4[0] + passes[0].uniforms.fvec4[1] + passes[0].uniforms.fvec4[2], 0.0f);

    ZrFilterPtr mirror = fx(303, {{"val", 1.0}});
    EXPECT_EQ(mirror->outputSize(env, 0), (ZrSize{1700, 800}));
    run(*mirror);
    passes = renderer->texturePasses();
    ASSERT_EQ(passes.size(), 1u);
    test::expectSetupPass(passes[0], 0, source, "mirror");
    EXPECT_FLOAT_EQ(passes[0].uniforms.floats[0], 1700.0f);

    ZrFilterPtr tiltShift = fx(301, {{"val", 0.3}});
    run(*tiltShift);
    passes = renderer->texturePasses();
    ASSERT_EQ(passes.size(), 4u);
    expectBlur(passes, 0, 0, source, kNotEnlarged, {500, 400}, 2.453739f, {2});  // stdev 5
    test::expectSetupPass(passes[3], 0, source, "tiltShift");
    EXPECT_EQ(passes[3].textures.at(1), passes[2].target);
    EXPECT_FLOAT_EQ(passes[3].uniforms.floats[0], 0.3f);
    EXPECT_EQ(passes[3].uniforms.floats[1], 0.0f);
    expectTemporariesReleased();

    struct Toon {
        int32_t id;
        std::string program;
        bool blurs;
    };
    for (const Toon& toon : {Toon{351, "dodgeSketch", true}, Toon{352, "quantSketch", false},
                             Toon{355, "quantToon", false}}) {
        SCOPED_TRACE(toon.id);
        ZrFilterPtr filter = fx(toon.id, {{"val", 0.6}});
        run(*filter);
        passes = renderer->texturePasses();
        ASSERT_EQ(passes.size(), toon.blurs ? 5u : 1u);
        // stdev 20: sigma 20 pixels, halved three times, read at that size.
        if (toon.blurs) expectBlur(passes, 0, 0, source, kNotEnlarged, {125, 100}, 2.449756f, {4, 2});
        test::expectSetupPass(passes.back(), 0, source, toon.program);
        EXPECT_EQ(passes.back().textures.count(1), toon.blurs ? 1u : 0u);
        EXPECT_FLOAT_EQ(passes.back().uniforms.floats[0], 0.6f);
        EXPECT_FLOAT_EQ(passes.back().uniforms.floats[1], 2.0f);
        expectTemporariesReleased();
    }
}

TEST_F(Effects, UnknownIdCopiesTheSourceWithoutGrowingTheTable) {
    const ZrSize source{320, 240};
    // 0 is the declared default, yet it is refused when written out; 106 lies in a gap between
    // known ids.
    for (int32_t id : {5, 0, -1, 106, 300}) {
        SCOPED_TRACE(id);
        setSource(source);
        log.clear();
        // Parsing refuses the id; code that sets the field itself gets a plain copy.
        ZrFilterPtr filter = createFilter("fx");
        EXPECT_FALSE(filter->parseArgs(ZrFilterArgsDict({{"id", static_cast<double>(id)}})));
        // The refusal just logged is dropped, so that only the message from rendering is compared
        // below.
        log.clear();
        static_cast<ZrFilterFx&>(*filter).id.set(id);
        EXPECT_EQ(filter->outputSize(env, 0), source);
        run(*filter);
        std::vector<test::PassRecord> passes = renderer->texturePasses();
        ASSERT_EQ(passes.size(), 1u);
        test::expectSetupPass(passes[0], 0, source, "blit");
        EXPECT_EQ(passes[0].target, 1);
        // A single line is expected although outputSize was asked about the same id, so asking for
        // the size must stay silent.
        EXPECT_EQ(log.lines(), std::vector<std::string>{"E fx: unknown effect id " + std::to_string(id)});
        EXPECT_TRUE(created().empty());
        // A lookup that inserts missing keys, as operator[] of a map does, would add a row here
        // and make the unknown id look known afterwards.
        EXPECT_EQ(fxTable().size(), 29u);
    }
}

}  // namespace
