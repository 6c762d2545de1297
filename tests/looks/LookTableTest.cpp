// The look table's contents and the "lut" filter's passes, recorded by the test renderer.

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "engine/core/ZrFilterArgs.h"
#include "engine/filters/ZrLookData.h"
#include "engine/filters/ZrLooks.h"
#include "tests/support/LogCapture.h"
#include "gpu/RendererHolder.h"
#include "tests/support/RecordingRenderer.h"

namespace {

using test::EventKind;

// The total is 7 listed ids, 19 from 200 to 218 and 20 from 100 to 119. Comparing whole vectors
// checks the order too, so a look added or moved in the table has to be repeated here.
TEST(LookTable, HoldsTheFortySixLooksInInsertionOrder) {
    const auto& looks = lookTable().looks();
    ASSERT_EQ(looks.size(), 46u);
    std::vector<int> expected = {0, 300, 301, 302, 303, 304, 305};
    for (int id = 200; id <= 218; ++id) expected.push_back(id);
    for (int id = 100; id <= 119; ++id) expected.push_back(id);
    std::vector<int> ids;
    for (const ZrLook& look : looks) ids.push_back(look.id);
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(&lookTable(), &lookTable()) << "built once";
}

TEST(LookTable, FindsEveryToolIdWithItsKindDataAndStrength) {
    // These are the same 46 ids in another order, so each lookup has to work by id and not by
    // position.
    const int toolIds[] = {103, 101, 105, 100, 118, 102, 117, 110, 104, 108, 113, 107, 119, 109, 106,
                           115, 111, 114, 112, 116, 200, 211, 206, 202, 203, 212, 201, 215, 207, 217,
                           204, 216, 218, 210, 209, 205, 208, 213, 214, 302, 301, 303, 300, 305, 304, 0};
    for (int id : toolIds) EXPECT_NE(lookTable().find(id), nullptr) << id;
    // 1 falls in the gap between 0 and 100, and -1 lies below every id; both must give null and
    // not the nearest look.
    EXPECT_EQ(lookTable().find(1), nullptr);
    EXPECT_EQ(lookTable().find(-1), nullptr);

    struct Row {
        int id;
        ZrLookKind kind;
        int data;
        float strength;
    };
    // The data number counts within the pool of its own kind, so looks 300 and 200 both have index
    // 0 but point into different arrays. Look 0 is first in the table yet uses curve set 19, after
    // the sets 0 to 18 of looks 200 to 218.
    const Row rows[] = {
        {0, ZrLookKind::Curves, 19, 1.0f},   {300, ZrLookKind::Cube, 0, 1.0f},
        {305, ZrLookKind::Cube, 5, 1.0f},    {200, ZrLookKind::Curves, 0, 1.0f},
        {218, ZrLookKind::Curves, 18, 1.0f}, {100, ZrLookKind::Curves, 30, 1.33f},
        {110, ZrLookKind::Curves, 26, 1.17f}, {113, ZrLookKind::Curves, 44, 1.5f},
        {119, ZrLookKind::Curves, 57, 1.0f},
    };
    for (const Row& row : rows) {
        const ZrLook* look = lookTable().find(row.id);
        ASSERT_NE(look, nullptr) << row.id;
        EXPECT_EQ(look->kind, row.kind) << row.id;
        EXPECT_EQ(look->strength, row.strength) << row.id;
        // The address is the pool's start plus index times record size, for look 218 kLookCurves +
        // 18 x kLookCurveSetBytes. Comparing pointers and not bytes also checks that the table
        // refers to the shared arrays and holds no copy.
        const uint8_t* data = row.kind == ZrLookKind::Cube ? kLookCubes + kLookCubeBytes * row.data
                                                            : kLookCurves + kLookCurveSetBytes * row.data;
        EXPECT_EQ(look->data, data) << row.id;
    }
    EXPECT_EQ(lookTable().find(300)->name, "Cinematic");
    EXPECT_EQ(lookTable().find(303)->name, "Full Moon");
}

TEST(LookTable, AddRefusesADuplicateId) {
    // A local table keeps these made-up rows out of the shared one. The second row differs in
    // name, kind and data, so the equal id alone must cause the refusal.
    ZrLookTable table;
    EXPECT_TRUE(table.add({"first", ZrLookKind::Curves, 7, 1.0f, kLookCurves}));
    EXPECT_FALSE(table.add({"second", ZrLookKind::Cube, 7, 1.0f, kLookCubes}));
    ASSERT_EQ(table.looks().size(), 1u);
    EXPECT_EQ(table.find(7)->name, "first");
}

// The recording renderer forgets a slot's bytes when the slot is released; the look texture is
// released within the render, so this one keeps every upload.
class UploadKeepingRenderer : public test::RecordingRenderer {
public:
    // Keyed by slot number; a later upload to the same slot replaces the earlier bytes.
    std::map<int, std::vector<uint8_t>> kept;

protected:
    void gpuUploadTexture(int index, const gpu::TextureDesc& desc, const void* bytes) override {
        // The base class has to run first: it stores the bytes that uploadedData returns on the
        // next line. The assignment there copies them, so they outlive the release of the slot.
        test::RecordingRenderer::gpuUploadTexture(index, desc, bytes);
        kept[index] = *uploadedData(index);
    }
};

class LutFilterTest : public ::testing::Test {
protected:
    LutFilterTest()
        : renderer(std::make_unique<UploadKeepingRenderer>()), env(*renderer) {}

    void SetUp() override {
        renderer->createTexture(0, {64, 48}, true);
        renderer->createTexture(1, {64, 48}, false);
        // Dropping the events of these two textures lets created() take the first creation it
        // finds as the look texture.
        renderer->clearEvents();
    }

    void render(const ZrFilterArgsMap& args) {
        // A failed ASSERT leaves only this helper, not the test that called it, so the render is
        // skipped and the caller goes on to its own checks.
        ASSERT_TRUE(filter.parseArgs(ZrFilterArgsDict(args)));
        filter.render(env, 0, 1);
    }

    // The result points into the renderer's event list, so it must not be used after the events
    // are cleared.
    const test::Event* created() const {
        for (const test::Event& event : renderer->events())
            if (event.kind == EventKind::CreateTexture) return &event;
        return nullptr;
    }

    const std::vector<uint8_t>* uploaded(int index) const {
        auto found = renderer->kept.find(index);
        return found == renderer->kept.end() ? nullptr : &found->second;
    }

    // The renderer must be declared before env: members are built in this order, and env is
    // constructed from *renderer.
    std::unique_ptr<UploadKeepingRenderer> renderer;
    ZrEnv env;
    ZrFilterLut filter;
};

TEST_F(LutFilterTest, CubeLookUploadsANineCubeAndSetsOnlyFloatZero) {
    render({{"id", 303.0}, {"val", 0.25}});
    const test::Event* texture = created();
    ASSERT_NE(texture, nullptr);
    EXPECT_TRUE(texture->texture.is3d);
    EXPECT_EQ(texture->texture.width, 9);
    EXPECT_EQ(texture->texture.height, 9);
    EXPECT_EQ(texture->texture.depth, 9);
    // The filter picks a free slot itself, so the test reads the number from the event and does
    // not assume one.
    const int look = texture->index;
    const auto* bytes = uploaded(look);
    ASSERT_NE(bytes, nullptr);
    // This has to be fatal: the std::equal below reads as many bytes from the table as were
    // uploaded, and a wrong size could run past the end of the array. Look 303 is the cube with
    // index 3.
    ASSERT_EQ(bytes->size(), kLookCubeBytes);
    EXPECT_TRUE(std::equal(bytes->begin(), bytes->end(), kLookCubes + 3 * kLookCubeBytes));

    const auto passes = renderer->texturePasses();
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_EQ(passes[0].program, "cube");
    EXPECT_EQ(passes[0].target, 1);
    EXPECT_FALSE(passes[0].sync);
    EXPECT_EQ(passes[0].textures, (std::map<int, int>{{0, 0}, {1, look}}));
    EXPECT_FLOAT_EQ(passes[0].uniforms.floats[0], 0.25f);
    // The cube program gets only the mix value. A non-zero float 1 would mean that the strength of
    // the curves path had leaked into this one.
    EXPECT_EQ(passes[0].uniforms.floats[1], 0.0f);
    EXPECT_EQ(passes[0].uniforms.width, 64.0f);
    // The release must follow the pass that samples the texture, so it is expected as the last
    // event of the render.
    EXPECT_EQ(renderer->events().back().kind, EventKind::ReleaseTexture);
    EXPECT_EQ(renderer->events().back().index, look);
    EXPECT_FALSE(renderer->textureExists(look));
}

TEST_F(LutFilterTest, CurvesLookUploadsOneChannelRowsAndItsStrength) {
    struct Case {
        ZrFilterArgsMap args;
        int curveSet;
        float val, strength;
    };
    // Both rows go through the same filter object, so the empty second row also shows that parsing
    // puts id and val back to their defaults and does not keep 110 and 0.5.
    const Case cases[] = {
        {{{"id", 110.0}, {"val", 0.5}}, 26, 0.5f, 1.17f},
        {{}, 19, 1.0f, 1.0f},  // no arguments: look 0 at full strength
    };
    for (const Case& c : cases) {
        // Without this the second round would find the first round's texture in created(), and
        // would count two passes and two releases.
        renderer->clearEvents();
        render(c.args);
        const test::Event* texture = created();
        ASSERT_NE(texture, nullptr);
        EXPECT_FALSE(texture->texture.is3d);
        EXPECT_EQ(texture->texture.width, 256);
        EXPECT_EQ(texture->texture.height, 3);
        EXPECT_EQ(texture->texture.channels, 1);
        EXPECT_TRUE(texture->texture.shared);
        const int look = texture->index;
        const auto* bytes = uploaded(look);
        ASSERT_NE(bytes, nullptr);
        ASSERT_EQ(bytes->size(), kLookCurveSetBytes);
        EXPECT_TRUE(std::equal(bytes->begin(), bytes->end(), kLookCurves + c.curveSet * kLookCurveSetBytes));

        const auto passes = renderer->texturePasses();
        ASSERT_EQ(passes.size(), 1u);
        EXPECT_EQ(passes[0].program, "curve");
        EXPECT_EQ(passes[0].textures, (std::map<int, int>{{0, 0}, {1, look}}));
        // The mix and the look's own strength reach the program as two values, 0.5 and 1.17 in the
        // first row, not as their product.
        EXPECT_FLOAT_EQ(passes[0].uniforms.floats[0], c.val);
        EXPECT_EQ(passes[0].uniforms.floats[1], c.strength);
        EXPECT_FALSE(renderer->textureExists(look));
        EXPECT_EQ(renderer->count(EventKind::ReleaseTexture), 1);
    }
}

TEST_F(LutFilterTest, UnknownIdCopiesTheSourceAndLogsOneError) {
    test::LogCapture log;
    // Parsing refuses the id; code that sets the field itself gets a plain copy.
    EXPECT_FALSE(filter.parseArgs(ZrFilterArgsDict({{"id", 77.0}})));
    // Whatever the refused parse logged is dropped here, so the comparison below sees only the
    // line that the render writes.
    log.clear();
    filter.id.set(77);
    filter.render(env, 0, 1);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"E lut: unknown look id 77"});
    EXPECT_EQ(renderer->count(EventKind::CreateTexture), 0);
    const auto passes = renderer->texturePasses();
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_EQ(passes[0].program, "blit");
    EXPECT_EQ(passes[0].target, 1);
    EXPECT_EQ(passes[0].textures, (std::map<int, int>{{0, 0}}));
}

TEST_F(LutFilterTest, PrintsAndTracksItsId) {
    test::LogCapture log;
    ASSERT_TRUE(filter.parseArgs(ZrFilterArgsDict({{"id", 203.0}, {"val", 0.5}})));
    filter.print();
    // Arguments arrive as doubles, but the id prints as a whole number and val with two decimals;
    // trackInfo gives the bare id as text.
    EXPECT_EQ(log.lines(), std::vector<std::string>{"I   lut: id 203 val 0.50"});
    EXPECT_EQ(filter.trackInfo(), "203");
    // A look keeps the size of its input, here the 64 x 48 of slot 0.
    EXPECT_EQ(filter.outputSize(env, 0), (ZrSize{64, 48}));
}

}  // namespace
