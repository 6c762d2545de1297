// The edit's history as pure logic: how it follows the stack through changes, undos and redos,
// and how it names steps.

#include <memory>
#include <vector>

#include <QTranslator>

#include <gtest/gtest.h>

#include "app/edit/EditHistory.h"
#include "app/fui/FuiTranslations.h"
#include "tests/library/LibraryFixture.h"

namespace {

ZrRecipeStep step(const std::string& filter, ZrFilterArgsMap args) { return {filter, std::move(args)}; }

TEST(EditHistory, FollowsChangesUndosAndRedosOfTheStack) {
    ZrRecipeStep a = step("quickRot", {{"rot", 90.0}});
    ZrRecipeStep b = step("lut", {{"id", 300.0}, {"val", 0.8}});
    ZrRecipeStep c = step("vignette", {{"val", 0.6}, {"dist", 0.5}});
    ZrRecipeStep d = step("usm", {{"val", 0.7}});
    EditHistory history;
    EXPECT_EQ(history.redoStep(), nullptr);
    history.follow({a});
    history.follow({a, b});
    history.follow({a, b, c});
    EXPECT_EQ(history.steps(), (std::vector<ZrRecipeStep>{a, b, c}));
    EXPECT_EQ(history.position(), 3u);
    EXPECT_EQ(history.redoStep(), nullptr);

    // Undos keep the later steps for redo, down to the original.
    history.follow({a, b});
    ASSERT_TRUE(history.redoStep());
    EXPECT_EQ(*history.redoStep(), c);
    history.follow({});
    EXPECT_EQ(history.position(), 0u);
    EXPECT_EQ(*history.redoStep(), a);
    EXPECT_EQ(history.steps().size(), 3u);

    // A redo is the next step coming back: nothing is dropped.
    history.follow({a});
    EXPECT_EQ(history.steps().size(), 3u);
    EXPECT_EQ(*history.redoStep(), b);

    // A new change after an undo replaces what was undone.
    history.follow({a, d});
    EXPECT_EQ(history.steps(), (std::vector<ZrRecipeStep>{a, d}));
    EXPECT_EQ(history.redoStep(), nullptr);

    // The top step's arguments settling later (a frame applies them) replace that step only.
    ZrRecipeStep settled = step("usm", {{"val", 0.9}});
    history.follow({a, settled});
    EXPECT_EQ(history.steps(), (std::vector<ZrRecipeStep>{a, settled}));
    EXPECT_EQ(history.position(), 2u);
}

TEST(EditHistory, NamesEachStepAsTheToolsDo) {
    test::EnglishTexts english;
    std::unique_ptr<QTranslator> fuiTexts(installFuiTranslations(QLocale(QLocale::English)));
    const double photo = 4.0 / 3.0;
    struct Case {
        std::vector<ZrRecipeStep> steps;
        const char* label;  // of the last step
    };
    const Case cases[] = {
        {{step("lut", {{"id", 300.0}, {"val", 0.8}})}, "Looks: Hollywood 80 %"},
        {{step("quickRot", {{"rot", 90.0}})}, "Rotate 90° right"},
        {{step("quickRot", {{"rot", 270.0}})}, "Rotate 90° left"},
        // 3:2 of a 4:3 photo: the full width, 8/9 of the height.
        {{step("crop", {{"x", 0.0}, {"y", 0.0}, {"w", 1.0}, {"h", 8.0 / 9.0}})}, "Crop 3:2"},
        // After a quarter turn the photo is 3:4; its full height and 2/3 of the width are 1:2.
        {{step("quickRot", {{"rot", 90.0}}), step("crop", {{"x", 0.0}, {"y", 0.0}, {"w", 2.0 / 3.0}, {"h", 1.0}})},
         "Crop Free"},
        // A named ratio wins over "Original" when the photo has one.
        {{step("quickRot", {{"rot", 90.0}}), step("crop", {{"x", 0.0}, {"y", 0.0}, {"w", 1.0}, {"h", 1.0}})},
         "Crop 3:4"},
        {{step("adjust", {{"contrast", 0.5}, {"saturation", 0.5}, {"gamma", 0.5}, {"exposure", 0.8}, {"colorTemp", 0.5}})},
         "Adjust: Exposure"},
        {{step("freeRot", {{"rot", -2.15}})}, "Straighten -2.1°"},
        {{step("somethingElse", {})}, "somethingElse"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(stepLabel(c.steps, c.steps.size() - 1, photo).toStdString(), c.label);
    }
}

}  // namespace
