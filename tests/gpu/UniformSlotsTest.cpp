// The table of named uniform slots against the shaders that read them and the renderer that
// writes them.

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "gpu/ShaderLibrary.h"
#include "gpu/UniformSlots.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RecordingRenderer.h"

namespace {

// The kind of a row decides its stage: a VertexFloat row of "rot" belongs to rot.vert, and a row
// of another kind to the .frag file. One shader name can therefore have rows in two files.
std::string shaderFileOf(const gpu::UniformSlotRow& row) {
    return std::string(row.shader) + (row.kind == gpu::UniformKind::VertexFloat ? ".vert" : ".frag");
}

TEST(UniformSlots, DefinesAreWrittenFromTheTable) {
    EXPECT_EQ(gpu::uniformDefines("adjust.frag"),
              "#define saturation u.floats.x\n#define brightnessGain u.floats.y\n"
              "#define exposureStops u.floats.z\n#define contrast u.floats.w\n#define whiteBalance u.value3\n"
              "#define lightGain u.value4\n");
    EXPECT_EQ(gpu::uniformDefines("usm.frag"),
              "#define amount u.floats.x\n#define thres u.floats.y\n#define coverage u.floats.zw\n");
    EXPECT_EQ(gpu::uniformDefines("chansep.frag"), "#define val u.floats.x\n#define direction u.ints.x\n");
    EXPECT_EQ(gpu::uniformDefines("rot.vert"),
              "#define drawableSize u.vfloats.xy\n#define scale u.vfloats.z\n#define angle u.vfloats.w\n");
    EXPECT_EQ(gpu::uniformDefines("fisheye.frag").find("#define bg u.value4\n") != std::string::npos, true);
    // A stage takes only its own rows, and a shader without rows gets none.
    EXPECT_EQ(gpu::uniformDefines("rot.frag"), "");
    EXPECT_EQ(gpu::uniformDefines("blit.frag"), "");
    EXPECT_EQ(gpu::uniformDefines("vertex.vert"), "");
}

TEST(UniformSlots, EveryRowNamesAnIdentifierItsShaderReadsAndNoShaderNamesItsOwn) {
    // The key is file and name together, so two shaders may use the same name but one file may not
    // list it twice.
    std::set<std::string> seen;
    for (const gpu::UniformSlotRow& row : gpu::uniformSlotTable()) {
        std::string file = shaderFileOf(row);
        SCOPED_TRACE(file + " " + std::string(row.name));
        EXPECT_TRUE(seen.insert(file + ":" + std::string(row.name)).second) << "named twice";
        std::optional<std::string> source = gpu::ShaderLibrary::find(file);
        ASSERT_TRUE(source) << "no such shader";
        // The word boundaries make the match exact: without them a slot called val would also be
        // found inside value3. Names go into the pattern unescaped, so they have to be plain
        // identifiers.
        EXPECT_TRUE(std::regex_search(*source, std::regex("\\b" + std::string(row.name) + "\\b")))
            << "the shader never reads the slot";
    }
    // Matches a hand-written line such as "#define contrast u.floats.w", which would tie a shader
    // to a slot behind the table's back.
    const std::regex ownDefine("#define\\s+\\w+\\s+u\\.");
    for (const gpu::ShaderSource& shader : gpu::ShaderLibrary::embedded())
        EXPECT_FALSE(std::regex_search(std::string(shader.text), ownDefine))
            << shader.name << " names a slot outside the table";
}

TEST(UniformSlots, RowsOfOneShaderNeverShareAComponent) {
    std::set<std::string> used;
    for (const gpu::UniformSlotRow& row : gpu::uniformSlotTable()) {
        for (int i = 0; i < row.components; ++i) {
            // Each row is spread into its single components, so partial overlaps are found too:
            // cropOrigin takes floats 0 and 1, cropSize 2 and 3. The kind is part of the key
            // because float 0 and int 0 are different storage.
            std::string component = shaderFileOf(row) + ":" + std::to_string(static_cast<int>(row.kind)) + ":" +
                                    std::to_string(row.index + i);
            EXPECT_TRUE(used.insert(component).second) << row.shader << " " << row.name;
        }
    }
}

TEST(UniformSlots, SettersWriteTheSlotsComponentsAndRecordTheirNames) {
    test::ScopedRecordingRenderer renderer;
    namespace u = gpu::uniforms;
    test::LogCapture log;
    renderer->useProgram("usm", std::nullopt, false);
    renderer->set(u::usm::coverage, 0.25f, 0.75f);
    EXPECT_EQ(renderer->uniforms().floats[0], 0.0f);
    EXPECT_EQ(renderer->uniforms().floats[2], 0.25f);
    EXPECT_EQ(renderer->uniforms().floats[3], 0.75f);

    renderer->useProgram("quickRot", std::nullopt, false);
    renderer->set(u::quickRot::rotation, 270);
    EXPECT_EQ(renderer->uniforms().ints[0], 270);

    renderer->useProgram("adjust", std::nullopt, false);
    renderer->set(u::adjust::contrast, -0.5f);
    renderer->set(u::adjust::whiteBalance, 1.0f, 0.5f, 0.25f);
    EXPECT_EQ(renderer->uniforms().floats[3], -0.5f);
    EXPECT_EQ(renderer->uniforms().fvec3[2], 0.25f);
    EXPECT_EQ(renderer->namedUniformsSet(), (std::vector<std::string_view>{"contrast", "whiteBalance"}));

    renderer->useProgram("rotmask", std::nullopt, true);
    EXPECT_TRUE(renderer->namedUniformsSet().empty()) << "selecting a program starts a new list";
    renderer->setColor(u::rotmask::maskColor, 0x80FF0000);
    EXPECT_EQ(renderer->uniforms().fvec4[0], 1.0f);
    EXPECT_EQ(renderer->uniforms().fvec4[3], 128.0f / 255.0f);

    renderer->useProgram("blit", "scale", false);
    renderer->set(u::scale::zoom, 2.0f);
    EXPECT_EQ(renderer->uniforms().vfloats[0], 2.0f);
    EXPECT_TRUE(log.lines().empty());

    // A slot of another program is the caller's mistake: written, but logged.
    renderer->set(u::hdr::top, 0.5f);
    EXPECT_EQ(renderer->uniforms().floats[2], 0.5f);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"E Uniform top of hdr set while blit is selected"}));
}

}  // namespace
