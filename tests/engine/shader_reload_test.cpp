// shader_reload_test.cpp - rebuilding a program in place from edited files on llvmpipe: a failed rebuild
// keeps the old program running and watching the attempt's files, a successful one keeps the id and takes
// the new GL program, stages and bindings, a compute program keeps its defines, stages without paths.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/data.h"
#include "core/resource.h"
#include "engine/attribute_binding.h"
#include "engine/composite.h"
#include "engine/editor_log.h"
#include "engine/mox_framebuffer.h"
#include "engine/mox_shader.h"
#include "engine/mox_texture.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace {

const char* kVertex = "#version 450 core\r\n"
                      "#include <common.glsl>\r\n"
                      "in vec3 vPosition;\r\n"
                      "uniform mat4 mModelview;\r\n"
                      "uniform mat4 mProjection;\r\n"
                      "void main() { gl_Position = mProjection * mModelview * vec4(vPosition, 1.0); }\r\n";

const char* kCommon = "const float kCommon = 1.0;\r\n";

// A fragment stage that writes red at the given level (0..255) in the blue channel of its colour.
std::string fragment(int blue, const std::string& extra = "")
{
    return "#version 450 core\r\n" + extra +
           "uniform float gain; // bind: /reload/gain\r\n"
           "out vec4 colour;\r\n"
           "void main() { colour = vec4(1.0, gain, " +
           std::to_string(blue) + ".0 / 255.0, 1.0); }\r\n";
}

struct Watch {
    std::string name;
    void* user;
    bool operator==(const Watch& o) const { return name == o.name && user == o.user; }
};
std::ostream& operator<<(std::ostream& os, const Watch& w) { return os << w.name << "@" << w.user; }

// The entries of the reload callback, sorted by name.
std::vector<Watch> watched()
{
    std::vector<Watch> out;
    for (ResourceEntry* e = resEntries(); e; e = e->next)
        if (e->callback == shaderReloadProgram) out.push_back({e->name, e->user});
    std::sort(out.begin(), out.end(), [](const Watch& a, const Watch& b) { return a.name < b.name; });
    return out;
}

bool bound(const ShaderUniform* u)
{
    for (AttributeBinding* b = attributeBindings(); b; b = b->next)
        if (b->uniform == u) return true;
    return false;
}

class ShaderReload : public GlTest {
protected:
    TempDir dir;
    EditorLog* savedLog = nullptr;
    Framebuffer* fb = nullptr;
    Texture* colour = nullptr;
    void SetUp() override
    {
        GlTest::SetUp();
        if (IsSkipped()) return;
        dataSetBasePath((dir.path + "/").c_str());
        savedLog = g_editorLog;
        g_editorLog = editor_log_create();
        dir.write("sh/common.glsl", kCommon);
        dir.write("sh/r.vsh", kVertex);
        fb = glFixtureKeep(fbCreate("reload_target"));
        colour = glFixtureKeep(txtCreate(4, 4, IMG_RGBA8));
        fbAttachTexture(fb, FB_COLOR0, 0, colour);
    }
    void TearDown() override
    {
        if (IsSkipped()) return;
        shaderUse(nullptr);
        glDepthMask(GL_TRUE);
        IM_DELETE(g_editorLog);
        g_editorLog = savedLog;
        dataSetBasePath("");
    }
    // The program stays registered (reachable) until exit, as the engine keeps its programs.
    ShaderProgram* load()
    {
        ShaderProgram* p = shaderLoadProgram("sh/r.vsh", "sh/r.fsh", nullptr, nullptr, nullptr, nullptr);
        EXPECT_NE(p, nullptr);
        return glFixtureKeep(p);
    }
    // Draws the program over the cleared target with "gain" at 1 and returns the blue level of one pixel
    // (-1 when red and green do not show the program's colour).
    int draw(ShaderProgram* p)
    {
        fbSetCurrent(fb);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        fbSetCurrent(nullptr);
        shaderSetUniformFloat(p, "gain", 1.0f);
        EXPECT_EQ(compositeTextures(fb, p, (Texture*)nullptr), 1);
        std::vector<uint8_t> px = glReadTextureRGBA8(colour->glName, GL_TEXTURE_2D, 0);
        return px[0] == 255 && px[1] == 255 ? px[2] : -1;
    }
    std::string editorText() const { return g_editorLog->text.c_str(); }
};

TEST_F(ShaderReload, FailedRebuildKeepsTheOldProgramAndWatchesTheAttempt)
{
    dir.write("sh/r.fsh", fragment(10));
    ShaderProgram* p = load();
    ASSERT_TRUE(shaderUsable(p));
    const int id = p->id;
    const uint32_t name = p->glName;
    StringHashTable* table = p->uniforms;
    ShaderUniform* gain = shaderFindUniformByName(p, "gain", UNIFORM_FLOAT);
    Shader* fs = p->fs;
    EXPECT_EQ(draw(p), 10);
    EXPECT_EQ(watched(), (std::vector<Watch>{{"sh/common.glsl", p}, {"sh/r.fsh", p}, {"sh/r.vsh", p}}));

    // The edit adds an include and breaks the stage.
    dir.write("sh/extra.glsl", "const float kExtra = 2.0;\r\n");
    dir.write("sh/r.fsh", fragment(20, "#include <extra.glsl>\r\n") + "broken(\r\n");
    const int nextId = shaderNextId;
    LogCapture log;
    shaderReloadProgram(p);
    char line[160];
    snprintf(line, sizeof line, "Replacing resource for shader id %d with ", (int)name);
    EXPECT_TRUE(log.contains(line)) << log.text;
    EXPECT_TRUE(log.contains("Keeping old shader running")) << log.text;
    EXPECT_TRUE(log.contains("Could not compile shader:")) << "the attempt's compile log";
    EXPECT_FALSE(log.contains("Shader reloaded successfully"));
    EXPECT_EQ(shaderNextId, nextId + 1) << "one attempt was built";

    EXPECT_EQ(p->id, id);
    EXPECT_EQ(p->glName, name);
    EXPECT_EQ(p->uniforms, table);
    EXPECT_EQ(p->fs, fs);
    EXPECT_EQ(shaderFindUniformByName(p, "gain", UNIFORM_FLOAT), gain);
    EXPECT_EQ(*(float*)gain->value, 1.0f) << "values stay";
    EXPECT_TRUE(bound(gain)) << "the running stage keeps its bindings";
    EXPECT_NE(p->failed, 0u) << "the attempt's failure";
    EXPECT_TRUE(shaderUsable(p)) << "the old program keeps running";
    EXPECT_EQ(draw(p), 10);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    // One entry per file of the attempt, all with the program: the added include is watched too.
    EXPECT_EQ(watched(),
              (std::vector<Watch>{{"sh/common.glsl", p}, {"sh/extra.glsl", p}, {"sh/r.fsh", p}, {"sh/r.vsh", p}}));
    ASSERT_EQ(fs->includes.count, 1u);
    EXPECT_STREQ(fs->includes.items[0], "sh/extra.glsl");
    EXPECT_EQ(editorText().find("Shader reloaded successfully"), std::string::npos);

    // Fixed again: the next reload brings it back with the new text.
    dir.write("sh/r.fsh", fragment(30));
    shaderReloadProgram(p);
    EXPECT_EQ(p->id, id);
    EXPECT_NE(p->glName, name);
    EXPECT_EQ(p->failed, 0u);
    EXPECT_EQ(draw(p), 30);
    EXPECT_EQ(watched(), (std::vector<Watch>{{"sh/common.glsl", p}, {"sh/r.fsh", p}, {"sh/r.vsh", p}}));
}

TEST_F(ShaderReload, FailedFirstBuildComesBackOnceFixed)
{
    dir.write("sh/r.fsh", "#version 450 core\r\nvoid main() { nonsense }\r\n");
    ShaderProgram* p = load();
    ASSERT_NE(p, nullptr);
    ASSERT_FALSE(shaderUsable(p));
    EXPECT_EQ(compositeTextures(fb, p, (Texture*)nullptr), 0);
    dir.write("sh/r.fsh", "#version 450 core\r\nvoid main() { still nonsense }\r\n");
    shaderReloadProgram(p);
    EXPECT_FALSE(shaderUsable(p)) << "a failed rebuild of a failed program leaves nothing to run";
    dir.write("sh/r.fsh", fragment(40));
    shaderReloadProgram(p);
    ASSERT_TRUE(shaderUsable(p));
    EXPECT_EQ(draw(p), 40);
    EXPECT_EQ(watched(), (std::vector<Watch>{{"sh/common.glsl", p}, {"sh/r.fsh", p}, {"sh/r.vsh", p}}));
}

TEST_F(ShaderReload, SuccessfulRebuildTakesTheNewProgramStagesAndBindings)
{
    dir.write("sh/r.fsh", fragment(10));
    ShaderProgram* p = load();
    ASSERT_TRUE(shaderUsable(p));
    const int id = p->id;
    const uint32_t name = p->glName;
    StringHashTable* table = p->uniforms;
    const ShaderUniform* oldGain = shaderFindUniformByName(p, "gain", UNIFORM_FLOAT);
    ASSERT_NE(oldGain->binding, nullptr);
    EXPECT_TRUE(bound(oldGain));
    shaderSetUniformFloat(p, "gain", 0.5f);
    {
        LogCapture once;
        shaderSetUniformFloat(p, "undeclared", 1.0f);
        ASSERT_TRUE(once.contains("No uniform <undeclared>"));
    }

    dir.write("sh/r.fsh", fragment(60, "uniform vec4 tint; // bind: /reload/tint\r\n"));
    LogCapture log;
    shaderReloadProgram(p);
    EXPECT_EQ(p->id, id);
    EXPECT_NE(p->glName, name);
    EXPECT_TRUE(glIsProgram(name)) << "the replaced GL program is kept";
    char line[160];
    snprintf(line, sizeof line, "Replacing shader id %d with %d", (int)name, (int)p->glName);
    EXPECT_TRUE(log.contains(line)) << log.text;
    EXPECT_EQ(p->uniforms, table) << "the table object stays";
    const std::string editor = editorText();
    const std::string done = "Shader reloaded successfully\n";
    ASSERT_GE(editor.size(), done.size());
    EXPECT_EQ(editor.substr(editor.size() - done.size()), done);

    // The table holds the new records with zeroed values; the old records' bindings are gone.
    ShaderUniform* gain = shaderFindUniformByName(p, "gain", UNIFORM_FLOAT);
    ShaderUniform* tint = shaderFindUniformByName(p, "tint", UNIFORM_VEC4);
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(*(float*)gain->value, 0.0f);
    EXPECT_GE(gain->location, 0);
    EXPECT_FALSE(bound(oldGain));
    EXPECT_TRUE(bound(gain));
    EXPECT_TRUE(bound(tint));
    int bindings = 0;
    for (AttributeBinding* b = attributeBindings(); b; b = b->next) bindings++;
    EXPECT_EQ(bindings, 2);
    EXPECT_EQ(p->fs->uniforms[0], tint);
    // The placeholder went with the old table: the name is reported again.
    LogCapture again;
    shaderSetUniformFloat(p, "undeclared", 1.0f);
    EXPECT_TRUE(again.contains("No uniform <undeclared>")) << again.text;
    EXPECT_EQ(draw(p), 60);
    EXPECT_EQ(watched(), (std::vector<Watch>{{"sh/common.glsl", p}, {"sh/r.fsh", p}, {"sh/r.vsh", p}}));
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// A program that is current when it is rebuilt stays current with its new GL program, so a setter reaches the
// program GL draws with.
TEST_F(ShaderReload, CurrentProgramIsCurrentWithItsNewGlProgram)
{
    dir.write("sh/r.fsh", fragment(10));
    ShaderProgram* p = load();
    shaderUse(p);
    dir.write("sh/r.fsh", fragment(70));
    shaderReloadProgram(p);
    EXPECT_EQ(shaderCurrent, p);
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ((uint32_t)current, p->glName);
    shaderSetUniformFloat(p, "gain", 0.25f);
    float sent = -1.0f;
    glGetUniformfv(p->glName, shaderFindUniformByName(p, "gain", UNIFORM_FLOAT)->location, &sent);
    EXPECT_EQ(sent, 0.25f);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// A compute program is rebuilt from its own file with its own defines.
TEST_F(ShaderReload, ComputeProgramReloadsWithItsDefines)
{
    auto source = [](int add) {
        return "#version 450 core\r\n"
               "layout(local_size_x = 1) in;\r\n"
               "layout(std430, binding = 0) buffer Out { float v[]; };\r\n"
               "#ifdef WIDE\r\n"
               "const float kValue = 2.0;\r\n"
               "#else\r\n"
               "const float kValue = 1.0;\r\n"
               "#endif\r\n"
               "void main() { v[0] = kValue + " +
               std::to_string(add) + ".0; }\r\n";
    };
    dir.write("sh/c.comp", source(0));
    ShaderProgram* p = glFixtureKeep(shaderLoadProgramCompute("sh/c.comp", "#define WIDE\n"));
    ASSERT_TRUE(shaderUsable(p));
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffer);
    glBufferData(GL_SHADER_STORAGE_BUFFER, 16, nullptr, GL_DYNAMIC_READ);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, buffer);
    auto run = [&]() {
        shaderUse(p);
        glDispatchCompute(1, 1, 1);
        glMemoryBarrier(GL_ALL_BARRIER_BITS);
        float v = -1.0f;
        glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, 4, &v);
        return v;
    };
    EXPECT_EQ(run(), 2.0f);
    const uint32_t name = p->glName;
    const int id = p->id;

    dir.write("sh/c.comp", source(10));
    shaderReloadProgram(p);
    EXPECT_EQ(p->id, id);
    EXPECT_NE(p->glName, name);
    ASSERT_NE(p->cs, nullptr);
    EXPECT_STREQ(p->cs->defines, "#define WIDE\n");
    EXPECT_EQ(p->vs, nullptr);
    EXPECT_EQ(run(), 12.0f) << "the new text, still with WIDE defined";

    dir.write("sh/c.comp", source(20) + "broken(\r\n");
    const uint32_t running = p->glName;
    shaderReloadProgram(p);
    EXPECT_EQ(p->glName, running);
    EXPECT_TRUE(shaderUsable(p));
    EXPECT_EQ(run(), 12.0f);
    EXPECT_EQ(watched(), (std::vector<Watch>{{"sh/c.comp", p}}));
    shaderUse(nullptr);
    glDeleteBuffers(1, &buffer);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// Stages whose source was missing kept no path: the reload neither builds from a null path nor reads the
// missing stage of the attempt.
TEST_F(ShaderReload, StagesWithoutPathsAreGuarded)
{
    dir.write("sh/r.fsh", fragment(10));
    {
        ShaderProgram* p =
            glFixtureKeep(shaderLoadProgram("sh/missing.vsh", "sh/r.fsh", nullptr, nullptr, nullptr, nullptr));
        ASSERT_EQ(p->vs->path, nullptr);
        const int nextId = shaderNextId;
        const uint32_t name = p->glName;
        LogCapture log;
        shaderReloadProgram(p);
        EXPECT_TRUE(log.contains("has no vertex shader path")) << log.text;
        EXPECT_EQ(shaderNextId, nextId) << "nothing was built";
        EXPECT_EQ(p->glName, name);
    }
    {
        ShaderProgram* p =
            glFixtureKeep(shaderLoadProgram("sh/r.vsh", "sh/missing.fsh", nullptr, nullptr, nullptr, nullptr));
        ASSERT_EQ(p->fs->path, nullptr);
        const uint32_t name = p->glName;
        shaderReloadProgram(p);  // the attempt has no fragment stage at all
        EXPECT_EQ(p->glName, name);
        EXPECT_FALSE(shaderUsable(p));
        std::vector<Watch> mine;
        for (const Watch& w : watched())
            if (w.user == p) mine.push_back(w);
        EXPECT_EQ(mine, (std::vector<Watch>{{"sh/common.glsl", p}, {"sh/r.vsh", p}}));
    }
    shaderReloadProgram(nullptr);
    ShaderProgram empty = {};
    shaderReloadProgram(&empty);  // neither a vertex-and-fragment pair nor a compute stage
    EXPECT_EQ(empty.glName, 0u);
}

}  // namespace
