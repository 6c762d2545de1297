// The engine's stack operations with the registry's filters: rejected pushes, argument changes,
// the dump and track lines, and the view setters.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/api/Engine.h"
#include "engine/api/ZrContext.h"
#include "engine/render/ZrRenderFrame.h"
#include "tests/core/EngineTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RecordingRenderer.h"

namespace {

// Fixture that drives the stack through the engine's public calls and then reads the outcome from
// the context: the texture indices, the render state and the arguments of single filters. SetUp
// puts an 8 x 6 image straight into pendingImage, so no file is decoded and the first render() has
// an image to work on. The renderer is declared first, so it is built before the engine that takes
// its pointer and destroyed after it.
class EngineStack : public ::testing::Test {
protected:
    void SetUp() override { context().pendingImage = test::patternImage(8, 6); }

    ZrEngine::Context& context() { return EngineInternals::context(engine); }
    IZrFilter& filterAt(size_t index) { return *context().stack.filters.at(index); }

    test::ScopedRecordingRenderer renderer;
    Engine engine{renderer.get()};
};

// A push the engine must refuse. The same cases run on an empty stack and on a rendered one.
struct RejectedPush {
    const char* label;
    const char* name;
    ZrFilterArgsMap args;
    const char* logLine;  // nullptr: the push is refused silently
};

// The first case is refused for its value under a known name, the others for the name itself: the
// lookup is exact, so neither a capital letter nor a trailing blank finds hdr.
const RejectedPush kRejectedPushes[] = {
    {"QuickRotOffQuarter", "quickRot", {{"rot", 45.0}}, "E Invalid QuickRot angle 45"},
    {"UnknownName", "sharpen", {}, nullptr},
    {"CapitalisedName", "Hdr", {}, nullptr},
    {"TrailingBlank", "hdr ", {}, nullptr},
};

TEST_F(EngineStack, RejectedPushOnEmptyStackReturnsMinusOne) {
    for (const RejectedPush& c : kRejectedPushes) {
        test::LogCapture log;
        // A refused push returns the index of the top as it stands, count() - 1, which is -1 on an
        // empty stack.
        EXPECT_EQ(engine.push(c.name, c.args), -1) << c.label;
        EXPECT_EQ(engine.count(), 0) << c.label;
        // Compares the whole captured log, so an extra line fails as well as a missing one.
        EXPECT_EQ(log.lines(), c.logLine ? std::vector<std::string>{c.logLine} : std::vector<std::string>{})
            << c.label;
    }
}

TEST_F(EngineStack, RejectedPushOnRenderedStackChangesNothing) {
    ASSERT_EQ(engine.push("inv", {}), 0);
    engine.render();
    ASSERT_EQ(engine.push("crop", {{"w", 0.5}}), 1);
    engine.render();
    const ZrFilterStack& stack = context().stack;
    test::LogCapture log;
    for (const RejectedPush& c : kRejectedPushes) {
        // The top of two filters has index 1, so a refusal answers 1, where an accepted push would
        // answer 2. A caller can tell them apart by comparing the result with the count before the
        // push.
        EXPECT_EQ(engine.push(c.name, c.args), 1) << c.label;
        EXPECT_EQ(engine.count(), 2) << c.label;
        // These are the values left by crop's finished pass, from texture 1 into 2. A refusal that
        // marked a filter stale would move renderState away from Done.
        EXPECT_EQ(stack.srcIndex, 1u) << c.label;
        EXPECT_EQ(stack.dstIndex, 2u) << c.label;
        EXPECT_EQ(stack.renderState, ZrFilterStack::Done) << c.label;
        EXPECT_EQ(stack.lastOp, ZrFilterStack::Rendered) << c.label;
    }
    EXPECT_EQ(engine.getTrackString(), "inv-crop");
}

TEST_F(EngineStack, PushesTheRegistryFiltersUnderTheirNames) {
    EXPECT_EQ(engine.push("hdr", {}), 0);
    // No frame has run yet, so everything is stale. Once hdr is rendered, pushing crop leaves only
    // the new top to draw, hence NeedsTop further down.
    EXPECT_EQ(context().stack.renderState, ZrFilterStack::NeedsAll);
    engine.render();
    EXPECT_EQ(engine.push("crop", {}), 1);
    EXPECT_EQ(context().stack.srcIndex, 1u);
    EXPECT_EQ(context().stack.dstIndex, 2u);
    EXPECT_EQ(context().stack.renderState, ZrFilterStack::NeedsTop);
    engine.render();
    // Filter outputs alternate between textures 1 and 2. The third filter may write over hdr's
    // output in 1, because its pass reads only crop's output in 2.
    EXPECT_EQ(engine.push("lut", {{"id", 203.0}}), 2);
    EXPECT_EQ(context().stack.srcIndex, 2u);
    EXPECT_EQ(context().stack.dstIndex, 1u);
    EXPECT_EQ(filterAt(0).name, "hdr");
    EXPECT_EQ(filterAt(2).name, "lut");
}

TEST_F(EngineStack, ArgumentChangesReplaceAllArgumentsOfTheTopOnly) {
    ASSERT_EQ(engine.push("test", {{"val", 0.3}}), 0);
    ASSERT_EQ(engine.push("test", {{"val", 0.4}}), 1);
    engine.render();

    engine.setArgs({{"val", 0.6}});
    engine.setArgs({{"val", 0.7}});
    EXPECT_FLOAT_EQ(test::argValue(filterAt(1), "val"), 0.4f) << "a change waits for the frame";
    engine.render();
    EXPECT_FLOAT_EQ(test::argValue(filterAt(1), "val"), 0.7f) << "the later change wins";
    // The lower filter has the same name and the same argument, yet keeps its value: a change is
    // addressed to the top alone.
    EXPECT_FLOAT_EQ(test::argValue(filterAt(0), "val"), 0.3f);

    // The new map is not merged into the old one. It has no val, so val goes from 0.7 to its
    // default 0 instead of staying.
    engine.setArgs({{"other", 1.0}});
    engine.render();
    EXPECT_FLOAT_EQ(test::argValue(filterAt(1), "val"), 0.0f) << "a missing key returns to the default";
}

TEST_F(EngineStack, PushAndPopDiscardThePendingChange) {
    ASSERT_EQ(engine.push("test", {{"val", 0.3}}), 0);
    // Meant for filter 0, but no frame takes it before the push. The push drops it, so it reaches
    // neither the new top nor filter 0.
    engine.setArgs({{"val", 0.9}});
    ASSERT_EQ(engine.push("test", {{"val", 0.4}}), 1);
    engine.render();
    EXPECT_FLOAT_EQ(test::argValue(filterAt(1), "val"), 0.4f);
    EXPECT_FLOAT_EQ(test::argValue(filterAt(0), "val"), 0.3f);

    // Meant for filter 1, which the pop removes. Had it stayed pending, the next frame would have
    // given 0.9 to filter 0.
    engine.setArgs({{"val", 0.9}});
    ASSERT_TRUE(engine.pop());
    engine.render();
    EXPECT_FLOAT_EQ(test::argValue(filterAt(0), "val"), 0.3f);
}

// The window between a frame's take of the change and its stack lock: a push or pop landing there
// must not let the change reach the new top (or the filter a pop uncovered).
TEST_F(EngineStack, AChangeTakenBeforeAPushOrPopNeverReachesAnotherTop) {
    // The test plays the frame's two steps by hand, take() and then applyTakenChange(), so that a
    // push or pop falls exactly between them without threads or timing.
    ZrFilterStack& stack = context().stack;
    ASSERT_EQ(engine.push("test", {{"val", 0.3}}), 0);
    engine.render();

    engine.setArgs({{"val", 0.9}});
    ZrEngine::TakenArgs taken = context().args.take();
    ASSERT_EQ(engine.push("test", {{"val", 0.4}}), 1);
    {
        // The change is applied with the stack's mutex held; the block ends the lock before the
        // next call on the engine.
        std::lock_guard lock(stack.mutex());
        // False reports that the taken change is out of date and was dropped. The values checked
        // below confirm that neither filter received 0.9.
        EXPECT_FALSE(zr::applyTakenChange(stack, context().args, taken));
    }
    EXPECT_FLOAT_EQ(test::argValue(filterAt(1), "val"), 0.4f) << "the pushed filter keeps its arguments";
    EXPECT_FLOAT_EQ(test::argValue(filterAt(0), "val"), 0.3f);
    engine.render();

    engine.setArgs({{"val", 0.8}});
    taken = context().args.take();
    ASSERT_TRUE(engine.pop());
    {
        std::lock_guard lock(stack.mutex());
        EXPECT_FALSE(zr::applyTakenChange(stack, context().args, taken));
    }
    EXPECT_FLOAT_EQ(test::argValue(filterAt(0), "val"), 0.3f) << "the uncovered filter keeps its arguments";

    // Without a push or pop in the window the change goes to the top.
    engine.setArgs({{"val", 0.7}});
    taken = context().args.take();
    {
        std::lock_guard lock(stack.mutex());
        EXPECT_TRUE(zr::applyTakenChange(stack, context().args, taken));
    }
    EXPECT_FLOAT_EQ(test::argValue(filterAt(0), "val"), 0.7f);
}

TEST_F(EngineStack, PopOnEmptyStackFails) {
    EXPECT_FALSE(engine.pop());
    // A failed pop does not count as an operation, so lastOp stays as it was.
    EXPECT_EQ(context().stack.lastOp, ZrFilterStack::None);
    ASSERT_EQ(engine.push("inv", {}), 0);
    EXPECT_TRUE(engine.pop());
    EXPECT_FALSE(engine.pop());
    EXPECT_EQ(engine.count(), 0);
}

// The filters to push, bottom first, and the track string they must give.
struct TrackCase {
    std::vector<std::pair<std::string, ZrFilterArgsMap>> pushes;
    std::string track;
};

TEST_F(EngineStack, TrackStringAndDumpDescribeTheStackBottomFirst) {
    const TrackCase cases[] = {
        {{}, ""},
        {{{"inv", {}}}, "inv"},
        {{{"hdr", {{"macro", 0.5}, {"micro", 0.5}, {"top", 0.2}}}, {"crop", {}}, {"lut", {{"id", 203.0}}}},
         "hdr:50,50,20-crop-lut:203"},
    };
    for (const TrackCase& c : cases) {
        // The cases share one engine, so each starts by popping until pop() reports an empty
        // stack.
        while (engine.pop()) {
        }
        for (const auto& [name, args] : c.pushes) ASSERT_GE(engine.push(name, args), 0) << name;
        // Steps are joined by a dash, and a step's numbers follow its name after a colon. For hdr,
        // 0.5, 0.5 and 0.2 are written as 50,50,20, while the id of lut stays 203.
        EXPECT_EQ(engine.getTrackString(), c.track);

        test::LogCapture log;
        engine.dump();
        std::vector<std::string> lines = log.lines();
        // One head line and one line for each filter; asserted because the loop below indexes up
        // to that count. There, rfind with start 0 can match only at the front, which makes it a
        // prefix test.
        ASSERT_EQ(lines.size(), c.pushes.size() + 1) << c.track;
        EXPECT_EQ(lines[0], "I " + std::to_string(c.pushes.size()) + " filters");
        // Each filter's own line follows, indented, bottom first.
        for (size_t i = 0; i < c.pushes.size(); ++i)
            EXPECT_EQ(lines[i + 1].rfind("I   " + c.pushes[i].first, 0), 0u) << lines[i + 1];
    }
}

TEST_F(EngineStack, ViewSettingsKeepTheirArgumentsByMode) {
    ZrEngine::Control& control = context().control;
    ZrViewSettings initial = control.snapshot();
    EXPECT_EQ(initial.viewMode, ZrViewMode::plain);
    EXPECT_EQ(initial.zoom, 1.0f);

    // The fractions used in this test, such as 0.5, 0.25 and 0.125, are exact in binary, so they
    // survive a conversion to float and EXPECT_EQ can compare them.
    engine.setView(ZrViewMode::splitLeftRight, 0.5);
    EXPECT_EQ(control.snapshot().splitValue, 0.5f);
    engine.setView(ZrViewMode::splitTopBottom, 0.25);
    EXPECT_EQ(control.snapshot().splitValue, 0.25f) << "both directions keep the position";
    engine.setView(ZrViewMode::splitLeftRight);
    EXPECT_EQ(control.snapshot().splitValue, 0.0f) << "setView(mode) is setView(mode, 0)";

    engine.setView(ZrViewMode::rotation, 20);
    // The 7 must land nowhere: rotAngle keeps the 20 of the call before and splitValue keeps its
    // 0.
    engine.setView(ZrViewMode::plain, 7);
    ZrViewSettings view = control.snapshot();
    EXPECT_EQ(view.viewMode, ZrViewMode::plain);
    EXPECT_EQ(view.rotAngle, 20.0f) << "the plain view ignores its argument";
    EXPECT_EQ(view.splitValue, 0.0f);

    engine.setZoom(2.5, -0.25, 0.125);
    // view is a copy of the settings, so it has to be read again after the change.
    view = control.snapshot();
    EXPECT_EQ(view.zoom, 2.5f);
    EXPECT_EQ(view.panX, -0.25f);
    EXPECT_EQ(view.panY, 0.125f);
}

TEST_F(EngineStack, StartsWithTheInitialState) {
    const ZrFilterStack& stack = context().stack;
    EXPECT_EQ(stack.srcIndex, 0u);
    EXPECT_EQ(stack.dstIndex, 1u);
    EXPECT_EQ(stack.renderState, ZrFilterStack::NeedsAll);
    EXPECT_EQ(stack.lastOp, ZrFilterStack::None);
    EXPECT_EQ(stack.bgColor, 0xFF000000u);
    EXPECT_EQ(stack.maskColor, 0x77000000u);
    EXPECT_EQ(stack.lastOutputSize, (ZrSize{0, 0}));
    // The image from SetUp bypasses loadImage and no frame has run, so luminance and aspect still
    // have their starting values.
    EXPECT_EQ(context().meanLuminance, 0.5f);
    EXPECT_EQ(engine.getImageAspect(), 1.0);
    // NaN is unequal even to itself, so EXPECT_EQ could not test for it.
    EXPECT_TRUE(std::isnan(engine.getLastOutputAspect())) << "0 / 0 before any render";
}

}  // namespace

namespace {

// The recipe of the stack repeats what each filter was given, the arguments of a frame's change
// replacing those of its push, and forgets what was popped or refused.
TEST_F(EngineStack, RecipeFollowsPushesArgumentChangesAndPops) {
    ASSERT_EQ(engine.push("adjust", {{"exposure", 0.7}, {"contrast", 0.4}}), 0);
    ASSERT_EQ(engine.push("crop", {{"x", 0.1}, {"w", 0.5}}), 1);
    engine.setArgs({{"x", 0.2}, {"w", 0.6}});
    EXPECT_EQ(engine.getRecipe().back().args, (ZrFilterArgsMap{{"x", 0.1}, {"w", 0.5}})) << "pending until a frame";
    engine.render();
    EXPECT_EQ(engine.getRecipe(), (std::vector<ZrRecipeStep>{{"adjust", {{"exposure", 0.7}, {"contrast", 0.4}}},
                                                             {"crop", {{"x", 0.2}, {"w", 0.6}}}}));
    // This push is refused for its angle, so the pop removes crop. If the refusal had left a step
    // behind, the recipe would hold one more than the stack and not adjust alone.
    engine.push("quickRot", {{"rot", 45.0}});
    ASSERT_TRUE(engine.pop());
    EXPECT_EQ(engine.getRecipe(), (std::vector<ZrRecipeStep>{{"adjust", {{"exposure", 0.7}, {"contrast", 0.4}}}}));
}

}  // namespace
