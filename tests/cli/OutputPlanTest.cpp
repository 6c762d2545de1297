// Where `tessel apply` writes: the names it derives, and the plans it refuses because they would
// overwrite an input or write two results to one file.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/cli/OutputPlan.h"
#include "tests/cli/CliTestSupport.h"

namespace {

namespace fs = std::filesystem;
using cli::OutputRequest;
using cli::planOutputs;

// Each test gets a folder filled with small files, passes a request to planOutputs, and expects
// either the exact output paths or an error with no paths at all. GoogleTest builds a new fixture
// object for each test and runs SetUp before its body, so links made by one test start from a
// fresh setup in the next. Paths are built through at(), since the plans depend on which files
// exist in the folder and on which of them are the same file.
class OutputPlanTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The contents are plain text, so these plans have to come from names and file identity,
        // not from decoded images. a.jpg and a.png share a stem on purpose: converting the first
        // to png in place lands on the second.
        for (const char* name : {"a.jpg", "a.png", "b.png", "c.tiff", "d.heic", "e.JPG", "f.jpeg", "g.PNG"})
            test::writeBytes(dir.path() / name, "not really an image");
        // No "out" folder is made here, so plans into it have to succeed without it being there
        // beforehand.
        fs::create_directories(dir.path() / "x");
        fs::create_directories(dir.path() / "y");
        test::writeBytes(dir.path() / "x/same.jpg", "1");
        test::writeBytes(dir.path() / "y/same.jpg", "2");
    }

    // Joins without normalising, so "x/../a.jpg" reaches the planner spelt that way and "out/"
    // keeps its slash.
    std::string at(const std::string& name) const { return (dir.path() / name).string(); }

    test::TempDir dir;
};

TEST_F(OutputPlanTest, NamesResultsAfterTheInputStems) {
    struct Case {
        const char* input;
        std::optional<std::string> format;
        const char* output;  // relative to the out folder
    };
    // Without a format the extension is kept but lower-cased, so e.JPG gives e.jpg while f.jpeg
    // stays f.jpeg.
    const Case cases[] = {
        {"a.jpg", std::nullopt, "a.jpg"},
        {"b.png", std::nullopt, "b.png"},
        {"c.tiff", std::nullopt, "c.jpg"},  // not written by the encoders
        {"d.heic", std::nullopt, "d.heic"},
        {"e.JPG", std::nullopt, "e.jpg"},
        {"f.jpeg", std::nullopt, "f.jpeg"},
        {"g.PNG", std::nullopt, "g.png"},
        {"a.jpg", "png", "a.png"},
        {"b.png", "heic", "b.heic"},
        {"d.heic", "jpg", "d.jpg"},
    };
    for (const Case& c : cases) {
        cli::OutputPlan plan = planOutputs({{at(c.input)}, std::nullopt, at("out"), c.format});
        // ASSERT rather than EXPECT here and on the size: outputs[0] below would read past the end
        // of an empty list.
        ASSERT_TRUE(plan.ok()) << c.input << ": " << plan.error;
        ASSERT_EQ(plan.outputs.size(), 1u);
        EXPECT_EQ(plan.outputs[0], at("out/") + c.output) << c.input;
    }
}

TEST_F(OutputPlanTest, OneOutputForOneInput) {
    cli::OutputPlan plan = planOutputs({{at("a.jpg")}, at("result.png"), std::nullopt, std::nullopt});
    ASSERT_TRUE(plan.ok()) << plan.error;
    EXPECT_EQ(plan.outputs, std::vector<std::string>{at("result.png")});
    // Extensions in any case; the name stays as written.
    for (const char* name : {"r.JPG", "r.Jpeg", "r.HEIC", "r.Png"}) {
        plan = planOutputs({{at("a.jpg")}, at(name), std::nullopt, std::nullopt});
        ASSERT_TRUE(plan.ok()) << name << ": " << plan.error;
        EXPECT_EQ(plan.outputs, std::vector<std::string>{at(name)});
    }
    // An existing file that is no input may be replaced.
    plan = planOutputs({{at("a.jpg")}, at("b.png"), std::nullopt, std::nullopt});
    EXPECT_TRUE(plan.ok()) << plan.error;
}

TEST_F(OutputPlanTest, RefusesPlansThatCannotHold) {
    // A hard link is a second name for the same file, with no link to resolve, so comparing
    // resolved paths would miss it; only file identity shows the clash.
    fs::create_hard_link(at("a.jpg"), at("hard.jpg"));
    fs::create_symlink(at("a.jpg"), at("soft.jpg"));
    fs::create_directory_symlink(dir.path(), at("alias"));
    struct Case {
        const char* what;
        OutputRequest request;
        // A std::string, because one expected text is put together at run time from at("a.png").
        std::string error;
    };
    // In the a.jpg and a.png case both inputs also map to a.png, so the expected text fixes which
    // reason wins: the clash with an input, not the shared output. The last case names a.jpeg,
    // which SetUp never creates, and still expects the collision error.
    const Case cases[] = {
        {"neither -o nor --out-dir", {{at("a.jpg")}, std::nullopt, std::nullopt, std::nullopt},
         "give either -o OUTPUT (one input) or --out-dir DIR"},
        {"both", {{at("a.jpg")}, at("r.jpg"), at("out"), std::nullopt}, "give either"},
        {"-o with two inputs", {{at("a.jpg"), at("b.png")}, at("r.jpg"), std::nullopt, std::nullopt},
         "-o takes one input; use --out-dir DIR for 2 inputs"},
        {"-o with --format", {{at("a.jpg")}, at("r.jpg"), std::nullopt, "png"},
         "--format goes with --out-dir"},
        {"-o of a format that is only read", {{at("a.jpg")}, at("r.TIFF"), std::nullopt, std::nullopt},
         "must end in .jpg, .jpeg, .png or .heic"},
        {"-o unknown extension", {{at("a.jpg")}, at("r.bmp"), std::nullopt, std::nullopt},
         "must end in"},
        {"-o without extension", {{at("a.jpg")}, at("r"), std::nullopt, std::nullopt}, "must end in"},
        {"-o is the input", {{at("a.jpg")}, at("a.jpg"), std::nullopt, std::nullopt},
         "it is the input"},
        {"-o is the input spelt otherwise",
         {{at("a.jpg")}, at("x/../a.jpg"), std::nullopt, std::nullopt}, "it is the input"},
        {"-o is the input through a folder link",
         {{at("a.jpg")}, at("alias/a.jpg"), std::nullopt, std::nullopt}, "it is the input"},
        {"-o is a hard link to the input",
         {{at("a.jpg")}, at("hard.jpg"), std::nullopt, std::nullopt}, "it is the input"},
        {"-o is a symbolic link to the input",
         {{at("a.jpg")}, at("soft.jpg"), std::nullopt, std::nullopt}, "it is the input"},
        {"--out-dir is the inputs' folder",
         {{at("b.png"), at("a.jpg")}, std::nullopt, dir.path().string(), std::nullopt},
         "it is the input"},
        {"a result would replace another input",
         {{at("a.jpg"), at("a.png")}, std::nullopt, dir.path().string(), "png"},
         "refusing to write \"" + at("a.png") + "\": it is the input \"" + at("a.png")},
        {"two inputs with one stem",
         {{at("x/same.jpg"), at("y/same.jpg")}, std::nullopt, at("out"), std::nullopt},
         "would both be written to"},
        {"one input twice", {{at("a.jpg"), at("a.jpg")}, std::nullopt, at("out"), std::nullopt},
         "would both be written to"},
        {"stems that differ only by extension",
         {{at("a.jpg"), at("a.jpeg")}, std::nullopt, at("out"), "png"}, "would both be written to"},
    };
    for (const Case& c : cases) {
        cli::OutputPlan plan = planOutputs(c.request);
        EXPECT_FALSE(plan.ok()) << c.what;
        // Only a fragment is compared, so the table needn't repeat the messages in full.
        EXPECT_NE(plan.error.find(c.error), std::string::npos)
            << c.what << "\nexpected: " << c.error << "\ngot: " << plan.error;
        // A refused plan must carry no paths, so that a caller can't write some of the results.
        EXPECT_TRUE(plan.outputs.empty()) << c.what;
    }
}

}  // namespace
