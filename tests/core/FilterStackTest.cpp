// The stack's bookkeeping through pushes, pops, argument changes and frames: after a sequence of
// operations, which textures hold what, and which filters the next frame renders from which
// texture into which.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/api/Engine.h"
#include "engine/api/ZrContext.h"
#include "tests/core/EngineTestSupport.h"
#include "tests/support/RecordingRenderer.h"

namespace {

using test::FilterPass;

// The operations a case can apply. SetArgs goes through the engine and waits for a frame, while
// ArgsAt changes the stack at once, so the two leave different states behind before the next
// frame.
enum class Op { Push, Pop, SetArgs, ArgsAt, Render, Load };

struct Step {
    Op op;
    std::string name = {};  // Push: the filter's name
    int index = -1;         // ArgsAt: the filter's index, -1 the top
};

Step push(const char* name) { return {Op::Push, name}; }
const Step kPop{Op::Pop};
const Step kSetArgs{Op::SetArgs};
const Step kRender{Op::Render};
const Step kLoad{Op::Load};
Step argsAt(int index) { return {Op::ArgsAt, {}, index}; }

// Where the stack stands: the texture its top filter reads, the texture that holds or will hold
// the top's output, and how much is stale.
struct Indices {
    uint32_t src;
    uint32_t dst;
    int32_t state;
};

// A sequence of steps with the state expected at two moments, before and after one more frame. An
// entry of frame reads program, source, target: b, 1, 2 is filter b drawing from texture 1 into
// texture 2.
struct StackCase {
    const char* label;
    std::vector<Step> steps;
    Indices after;                  // once the steps are done
    std::vector<FilterPass> frame;  // what the next frame renders
    Indices afterFrame;
};

// GoogleTest finds this function by argument-dependent lookup and prints the label of a case
// instead of the bytes of the struct.
void PrintTo(const StackCase& c, std::ostream* out) { *out << c.label; }

// Turns the steps of a case into calls on a real engine over a recording renderer, then compares
// the stack's fields. The image is placed in pendingImage directly, so no file is involved.
class StackBookkeeping : public ::testing::TestWithParam<StackCase> {
protected:
    void SetUp() override { context().pendingImage = test::patternImage(8, 6); }

    ZrEngine::Context& context() { return EngineInternals::context(engine); }

    void run(const Step& step) {
        switch (step.op) {
        case Op::Push:
            ASSERT_TRUE(test::pushStub(engine, step.name, {{"val", 0.25}}));
            break;
        case Op::Pop:
            ASSERT_TRUE(engine.pop());
            break;
        case Op::SetArgs:
            // Only stored for the next frame: renderState stays Done until then, although that
            // frame will draw the top again.
            engine.setArgs({{"val", 0.75}});
            break;
        case Op::ArgsAt:
            // Goes past the engine to the stack. On a fully rendered stack, a change of the top
            // gives NeedsTop and one of a lower filter NeedsAll.
            context().stack.applyArgs(ZrFilterArgsDict({{"val", 0.5}}), step.index);
            break;
        case Op::Render:
            engine.render();
            break;
        case Op::Load:
            // Replaces the source image only. The stack still says Done; it is the next frame that
            // finds the pending image and renders from the first filter up.
            context().pendingImage = test::patternImage(8, 6);
            break;
        }
    }

    void expectIndices(const Indices& expected, const char* when) {
        const ZrFilterStack& stack = context().stack;
        EXPECT_EQ(stack.srcIndex, expected.src) << when;
        EXPECT_EQ(stack.dstIndex, expected.dst) << when;
        EXPECT_EQ(stack.renderState, expected.state) << when;
    }

    test::ScopedRecordingRenderer renderer;
    Engine engine{renderer.get()};
};

TEST_P(StackBookkeeping, RendersOnlyWhatIsStale) {
    const StackCase& c = GetParam();
    for (const Step& step : c.steps) run(step);
    expectIndices(c.after, "after the steps");

    // Forgets the passes drawn during the steps, so filterPasses() reports only the frame that
    // follows.
    renderer->clearEvents();
    engine.render();
    EXPECT_EQ(test::filterPasses(*renderer), c.frame);
    expectIndices(c.afterFrame, "after the next frame");
}

constexpr int32_t kAll = ZrFilterStack::NeedsAll;
constexpr int32_t kTop = ZrFilterStack::NeedsTop;
constexpr int32_t kDone = ZrFilterStack::Done;

// Texture 0 holds the image, and the filters write to 1 and 2 in turn. Three filters run 0 to 1, 1
// to 2 and 2 to 1, so the third overwrites the first one's output. Popping it leaves the second's
// output in 2 but its input nowhere: src falls back to 0, and a later change renders both again.
// With two filters the first output is still in 1, so popping the second needs no pass. An empty
// stack gets one pass, a blit of the image from 0 to 1.
const StackCase kStackCases[] = {
    {"PushOntoEmpty", {push("a")}, {0, 1, kAll}, {{"a", 0, 1}}, {0, 1, kDone}},
    {"RenderedStackRendersNothing", {push("a"), kRender}, {0, 1, kDone}, {}, {0, 1, kDone}},
    {"PushOntoRendered", {push("a"), kRender, push("b")}, {1, 2, kTop}, {{"b", 1, 2}}, {1, 2, kDone}},
    {"SecondPushOntoRendered",
     {push("a"), kRender, push("b"), kRender, push("c")},
     {2, 1, kTop},
     {{"c", 2, 1}},
     {2, 1, kDone}},
    {"TwoPushesWithoutRender",
     {push("a"), kRender, push("b"), push("c")},
     {2, 1, kAll},
     {{"a", 0, 1}, {"b", 1, 2}, {"c", 2, 1}},
     {2, 1, kDone}},
    {"PopDirectlyAfterRender",
     {push("a"), push("b"), push("c"), kRender, kPop},
     {0, 2, kDone},
     {},
     {0, 2, kDone}},
    // Only the popped filter was stale: the output is the one before the push again.
    {"PushThenPopWithoutRender", {push("a"), kRender, push("b"), kPop}, {0, 1, kDone}, {}, {0, 1, kDone}},
    {"PushThenPopWithoutRenderOnTwo",
     {push("a"), push("b"), kRender, push("c"), kPop},
     {0, 2, kDone},
     {},
     {0, 2, kDone}},
    {"PopOfAChangedTop", {push("a"), push("b"), kRender, argsAt(-1), kPop}, {0, 1, kDone}, {}, {0, 1, kDone}},
    // A lower filter went stale too, so everything renders again.
    {"PushPushPopWithoutRender",
     {push("a"), kRender, push("b"), push("c"), kPop},
     {2, 1, kAll},
     {{"a", 0, 1}, {"b", 1, 2}},
     {1, 2, kDone}},
    {"PopTheLastFilter", {push("a"), kRender, kPop}, {0, 1, kAll}, {{"blit", 0, 1}}, {0, 1, kDone}},
    {"TopArgumentsOnRendered",
     {push("a"), push("b"), kRender, argsAt(-1)},
     {1, 2, kTop},
     {{"b", 1, 2}},
     {1, 2, kDone}},
    {"LowerArgumentsOnRendered",
     {push("a"), push("b"), kRender, argsAt(0)},
     {1, 2, kAll},
     {{"a", 0, 1}, {"b", 1, 2}},
     {1, 2, kDone}},
    {"PendingChangeOfThreeDeepStack",
     {push("a"), push("b"), push("c"), kRender, kSetArgs},
     {2, 1, kDone},
     {{"c", 2, 1}},
     {2, 1, kDone}},
    {"NewImageRendersEverything",
     {push("a"), push("b"), kRender, kLoad},
     {1, 2, kDone},
     {{"a", 0, 1}, {"b", 1, 2}},
     {1, 2, kDone}},
    {"ChangeAfterPopLeavingOne",
     {push("a"), push("b"), kRender, kPop, kSetArgs},
     {0, 1, kDone},
     {{"a", 0, 1}},
     {0, 1, kDone}},
    // The new top's input (the middle filter's output) is held by no texture after such a pop.
    {"ChangeAfterPopLeavingTwo",
     {push("a"), push("b"), push("c"), kRender, kPop, kSetArgs},
     {0, 2, kDone},
     {{"a", 0, 1}, {"b", 1, 2}},
     {1, 2, kDone}},
    {"IndexedTopChangeAfterPopLeavingTwo",
     {push("a"), push("b"), push("c"), kRender, kPop, argsAt(1)},
     {0, 2, kAll},
     {{"a", 0, 1}, {"b", 1, 2}},
     {1, 2, kDone}},
    {"ChangeOnceFullyRenderedAgain",
     {push("a"), push("b"), push("c"), kRender, kPop, kSetArgs, kRender, kSetArgs},
     {1, 2, kDone},
     {{"b", 1, 2}},
     {1, 2, kDone}},
    {"PushAfterPopLeavingTwo",
     {push("a"), push("b"), push("c"), kRender, kPop, push("d")},
     {2, 1, kTop},
     {{"d", 2, 1}},
     {2, 1, kDone}},
};

// The label becomes part of the test's name, so it must be unique and free of blanks and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, StackBookkeeping, ::testing::ValuesIn(kStackCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
