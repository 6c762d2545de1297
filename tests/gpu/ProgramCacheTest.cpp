#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "engine/api/ZrFilterRegistry.h"
#include "gpu/ShaderLibrary.h"
#include "gpu/Renderer.h"
#include "tests/support/GlTestSupport.h"
#include "tests/support/LogCapture.h"

namespace {

class ProgramCacheTest : public test::GlTest {};

// With the search position fixed at 0, rfind can only match at the very start, so a prefix found
// later in the text does not count.
bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

int linesStartingWith(const test::LogCapture& log, const std::string& prefix) {
    int count = 0;
    for (const std::string& line : log.lines()) count += startsWith(line, prefix) ? 1 : 0;
    return count;
}

TEST_F(ProgramCacheTest, BuildsEachPipelineKeyOnce) {
    test::onRenderQueue([this] {
        gpu::Renderer& renderer = this->renderer();
        renderer.useProgram("blit", std::nullopt, false);
        renderer.useProgram("inv", std::nullopt, false);
        renderer.useProgram("blit", std::nullopt, false);
        // Naming "vertex" gives the same key as passing no vertex shader, so four calls have built
        // only two programs: blit and inv.
        renderer.useProgram("blit", std::string("vertex"), false);
        EXPECT_EQ(this->renderer().programBuilds(), 2);
        // Blending and the vertex shader are part of the key.
        renderer.useProgram("blit", std::nullopt, true);
        renderer.useProgram("blit", std::string("scale"), false);
        // A repeat of the blended key: the count goes from 2 to 4 through the blended blit and the
        // "scale" blit, and this call adds nothing.
        renderer.useProgram("blit", std::nullopt, true);
        EXPECT_EQ(this->renderer().programBuilds(), 4);
    });
}

// A short command (a small photo through one filter) pays only for the programs it draws with:
// nothing is built when the renderer starts, and a filter builds its own program on its first pass.
TEST_F(ProgramCacheTest, BuildsAProgramOnItsFirstUseOnly) {
    EXPECT_EQ(renderer().programBuilds(), 0);
    ZrFilterPtr adjust = createFilter("adjust");
    ASSERT_TRUE(adjust);
    cv::Mat source = test::randomImage({8, 8}, CV_8UC4, 5);
    test::renderFilter(renderer(), *adjust, {{"contrast", 0.6}}, source);
    EXPECT_EQ(renderer().programBuilds(), 1);
    test::renderFilter(renderer(), *adjust, {{"contrast", 0.7}}, source);
    EXPECT_EQ(renderer().programBuilds(), 1);
}

struct BrokenCase {
    const char* name;
    const char* program;
    const char* source;  // nullptr: no such file at all
    const char* logPrefix;
};

// A program that does not build is logged once, names itself and the reason, and its passes
// leave the target as it was (not even cleared).
TEST_F(ProgramCacheTest, BrokenProgramIsLoggedOnceAndItsPassesSkipped) {
    gpu::ShaderLibrary::addSource("brokenCompile.frag", "void main() {\n    fragColor = notDeclared;\n}\n");
    gpu::ShaderLibrary::addSource("brokenLink.frag", "vec4 missing();\nvoid main() { fragColor = missing(); }\n");
    const BrokenCase cases[] = {
        {"compile error", "brokenCompile", "", "E Unable to build GPU program brokenCompile:vertex:0: brokenCompile.frag: 0:2"},
        {"link error", "brokenLink", "", "E Unable to build GPU program brokenLink:vertex:0: link: "},
        {"missing", "noSuchProgram", nullptr, "E Unable to build GPU program noSuchProgram:vertex:0: no shader noSuchProgram.frag"},
        {"constant not a number", "gblur@6;", "", "E Unable to build GPU program gblur@6;:vertex:0: the constant after '@' is not a number"},
        {"constant missing", "gblur@", "", "E Unable to build GPU program gblur@:vertex:0: the constant after '@' is not a number"},
    };
    cv::Mat before = test::randomImage({8, 6}, CV_8UC4, 3);
    test::createSlot(renderer(), 0, before);
    test::createSlot(renderer(), 1, before);
    for (const BrokenCase& each : cases) {
        SCOPED_TRACE(each.name);
        test::LogCapture log;
        test::onRenderQueue([&] {
            gpu::Renderer& renderer = this->renderer();
            for (int pass = 0; pass < 3; ++pass) {
                renderer.setClearColor(0xFF00FF00);
                renderer.useProgram(each.program, std::nullopt, false);
                renderer.bindTexture(0, 0);
                renderer.renderToTexture(1, true);
            }
        });
        EXPECT_EQ(linesStartingWith(log, each.logPrefix), 1) << (log.lines().empty() ? "" : log.lines()[0]);
        EXPECT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(test::maxDifference(test::readSlot(renderer(), 1), before), 0);
    }
}

// Every program and vertex shader of the library compiles and links with the shared headers.
TEST_F(ProgramCacheTest, EveryEmbeddedShaderBuilds) {
    test::LogCapture log;
    int programs = 0;
    int vertexShaders = 0;
    test::onRenderQueue([&] {
        gpu::Renderer& renderer = this->renderer();
        for (const gpu::ShaderSource& source : gpu::ShaderLibrary::embedded()) {
            std::string name(source.name);
            size_t dot = name.rfind('.');
            std::string stem = name.substr(0, dot);
            // Embedded names must contain a dot, since substr throws when rfind finds none.
            std::string extension = name.substr(dot);
            if (extension == ".frag") {
                renderer.useProgram(stem, std::nullopt, false);
                ++programs;
            } else if (extension == ".vert") {
                // A vertex shader cannot link alone, so each is paired with the blit fragment
                // shader.
                renderer.useProgram("blit", stem, false);
                ++vertexShaders;
            }
        }
    });
    for (const std::string& line : log.lines()) ADD_FAILURE() << line;
    // The lower bound stops an empty or truncated list from passing unnoticed, while the vertex
    // shader count must be updated whenever one is added or removed.
    EXPECT_GE(programs, 21);
    EXPECT_EQ(vertexShaders, 3);
}

}  // namespace
