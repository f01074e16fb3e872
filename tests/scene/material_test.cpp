// material_test.cpp - the noise bytes, the template table, every template built on
// llvmpipe, the texture units of matBind, and a flat-material triangle read back from a test G-buffer.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "core/data.h"
#include "core/random.h"
#include "engine/geometry.h"
#include "engine/mox_framebuffer.h"
#include "engine/mox_shader.h"
#include "engine/mox_texture.h"
#include "engine/sampler.h"
#include "scene/material.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace {

// ---- generator and noise -------------------------------------------------------------------------------

TEST(Xorshift, NoiseBytesFollowTheSeed)
{
    // One byte per pixel goes to r and four to rgba, so the buffers must hold 65536 and 262144
    // bytes.
    std::vector<uint8_t> r(256 * 256), rgba(256 * 256 * 4);
    matFillNoise(r.data(), rgba.data());
    // After the seed the first four draws are 836666512, 3985538984, 1222584503, 1954301635.
    EXPECT_EQ(r[0], 0x90);
    // Each byte is the low 8 bits of one draw: 836666512 ends in 0x90 and gives r[0], 3985538984
    // ends in 0xA8 and gives red. The third and fourth draws give blue and alpha. Green takes no
    // draw of its own, so changing the draw order changes these bytes.
    EXPECT_EQ(rgba[0], 0xA8);
    EXPECT_EQ(rgba[2], 0xB7);
    EXPECT_EQ(rgba[3], 0xC3);
    // Green is red moved by 37 columns and 17 rows, wrapping.
    EXPECT_EQ(rgba[(17 * 256 + 37) * 4 + 1], rgba[0]);
    // The masks wrap at 256: the red at column 250 turns up as green at column (250 + 37) & 255 =
    // 31.
    for (int v = 0; v < 256; v++)
        for (int u = 0; u < 256; u++)
            ASSERT_EQ(rgba[(((v + 17) & 255) * 256 + ((u + 37) & 255)) * 4 + 1], rgba[(v * 256 + u) * 4]);
    // The generator keeps its state after 4 draws per pixel: the next value continues the sequence.
    EXPECT_EQ(xorshiftNext(), 960109547u);
}

// ---- template table ------------------------------------------------------------------------------------

TEST(MaterialTable, CopiesAreFreshAndPointAtTheirTemplate)
{
    // An arbitrary non-null address is enough to show that the pointer is carried over into the
    // copies.
    ShaderProgram* program = (ShaderProgram*)0x1000;  // never dereferenced by the table
    Material* t = matRegisterTemplate("table_flat", 5, program);
    ASSERT_NE(t, nullptr);
    // A null templ marks the template itself; a copy points back at the template it came from.
    EXPECT_EQ(t->templ, nullptr);
    EXPECT_EQ(t->reflectionCubemap, nullptr);
    Material* a = glFixtureKeep(MaterialManager::getMaterial("table_flat"));
    Material* b = glFixtureKeep(MaterialManager::getMaterial("table_flat"));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    // This compares addresses and the next check compares text: each copy has its own storage for
    // the name, so two copies never share one string.
    EXPECT_NE(a->name, b->name);
    EXPECT_STREQ(a->name, "table_flat");
    EXPECT_EQ(a->program, program);
    EXPECT_EQ(a->flags, 5u);
    EXPECT_EQ(a->templ, t);
    EXPECT_EQ(a->reflectionCubemap, nullptr);
}

// A copy holds a raw pointer to its template, so registering the same name again must leave the
// earlier template alive and unchanged. The flags 1 and 7 tell which template a copy was made
// from.
TEST(MaterialTable, ReRegisteringReplacesForLaterCopiesOnly)
{
    Material* first = glFixtureKeep(matRegisterTemplate("table_replace", 1, nullptr));
    Material* early = glFixtureKeep(MaterialManager::getMaterial("table_replace"));
    Material* second = matRegisterTemplate("table_replace", 7, nullptr);
    Material* late = glFixtureKeep(MaterialManager::getMaterial("table_replace"));
    EXPECT_EQ(early->templ, first);
    EXPECT_EQ(early->flags, 1u);
    EXPECT_EQ(late->templ, second);
    EXPECT_EQ(late->flags, 7u);
    EXPECT_EQ(first->flags, 1u) << "the old template stays intact";
}

TEST(MaterialTable, NamesAreExactAndUnknownOnesFail)
{
    matRegisterTemplate("table_Case", 0, nullptr);
    // The misses differ from the registered name in letter case, in length (a prefix), by being
    // empty, or completely, so a lookup that ignores case or matches prefixes would fail here.
    struct Case {
        const char* name;
        bool found;
    } cases[] = {
        {"table_Case", true}, {"table_case", false}, {"table_Cas", false}, {"", false}, {"never registered", false}};
    for (const Case& c : cases) {
        // A new capture for each case keeps the failure line of one name from satisfying the check
        // of the next.
        LogCapture log;
        Material* m = glFixtureKeep(MaterialManager::getMaterial(c.name));
        EXPECT_EQ(m != nullptr, c.found) << c.name;
        // The logged text contains the quotes and a backslash followed by n as plain characters,
        // so for table_case the line reads "Failed to acquire maternal <table_case>\n". The
        // spelling must match the message exactly.
        std::string line = std::string("\"Failed to acquire maternal <") + c.name + ">\\n\"";
        EXPECT_EQ(log.contains(line), !c.found) << log.text;
        if (!c.found) {
            // This is the terminal escape sequence for red text.
            EXPECT_TRUE(log.contains("\x1b[31m")) << "an error line";
        }
    }
}

// ---- GL ------------------------------------------------------------------------------------------------

const char* const kTemplates[17] = {"flat",
                                    "cubemap",
                                    "shadowmap",
                                    "flatterrain",
                                    "flatterrain_shadowmap",
                                    "flat_pathdeform",
                                    "flat_pathdeform_shadowmap",
                                    "flat_cube_instancing",
                                    "flat_cube_instancing_shadowmap",
                                    "flat_line_particle",
                                    "flat_line_particle_shadowmap",
                                    "flat_ribbon_particle",
                                    "flat_ribbon_particle_shadowmap",
                                    "flat_quad_instancing",
                                    "flat_quad_instancing_shadowmap",
                                    "zq2018_screendeform",
                                    "zq2018_screendeform_shadowmap"};
// Parallel to kTemplates by index, so both arrays must be edited together. A shadow variant has
// the same flags as its base: flatterrain and flatterrain_shadowmap are both 2.
const uint32_t kFlags[17] = {0, 1, 0, 2, 2, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2};

// Builds the built-in templates once, in the first test that gets past the skip check, and shares
// them with the later tests of this fixture and of those derived from it. The log of that single
// build is kept in a static, because the test that examines it need not be the one that ran the
// build.
class MaterialGlTest : public GlTest {
protected:
    static std::string initLog;
    static bool initialised;
    void SetUp() override
    {
        GlTest::SetUp();
        // A skip raised in the base SetUp returns only from that function, so this one has to stop
        // by itself before it touches GL.
        if (IsSkipped()) return;
        // Set again for each test, since TearDown clears the path and one test points it at a
        // temporary directory.
        dataSetBasePath(DEMO_ASSETS_DIR "/");
        if (!initialised) {
            LogCapture log;
            matInitMaterials();
            initLog = log.text;
            initialised = true;
        }
    }
    void TearDown() override { dataSetBasePath(""); }

    static GLint unitUniform(ShaderProgram* p, const char* name)
    {
        // If the program has no such uniform, GL writes nothing and the result stays -1, which
        // equals no texture unit.
        GLint v = -1;
        glGetUniformiv(p->glName, glGetUniformLocation(p->glName, name), &v);
        return v;
    }
    static GLint binding(int unit, GLenum query)
    {
        // Texture and sampler bindings are queried for the active unit, so the unit is selected
        // first and unit 0 is made active again afterwards.
        glActiveTexture(GL_TEXTURE0 + unit);
        GLint v = -1;
        glGetIntegerv(query, &v);
        glActiveTexture(GL_TEXTURE0);
        return v;
    }
};
std::string MaterialGlTest::initLog;
bool MaterialGlTest::initialised;

TEST_F(MaterialGlTest, EveryTemplateBuildsAndLinks)
{
    // The red escape marks an error line, so any error logged while the templates were built fails
    // the test and prints the whole log.
    EXPECT_EQ(initLog.find("\x1b[31m"), std::string::npos) << initLog;
    EXPECT_EQ(initLog.find("Could not compile"), std::string::npos) << initLog;
    for (int i = 0; i < 17; i++) {
        SCOPED_TRACE(kTemplates[i]);
        Material* m = glFixtureKeep(MaterialManager::getMaterial(kTemplates[i]));
        ASSERT_NE(m, nullptr);
        ASSERT_NE(m->program, nullptr);
        EXPECT_EQ(m->program->failed, 0u);
        EXPECT_EQ(m->flags, kFlags[i]);
        GLint linked = 0;
        glGetProgramiv(m->program->glName, GL_LINK_STATUS, &linked);
        EXPECT_EQ(linked, GL_TRUE);
        // The two substrings pick four of the 17 names: the terrain pair and the screendeform
        // pair, which are the entries with flags 2. The others must have no tessellation stage.
        bool tessellated = strstr(kTemplates[i], "terrain") || strstr(kTemplates[i], "screendeform");
        EXPECT_EQ(m->program->tess != nullptr, tessellated);
    }
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_CUBE_MAP_SEAMLESS));
    ASSERT_NE(noiseR, nullptr);
    ASSERT_NE(noiseRGBA, nullptr);
    EXPECT_NE(noiseR->glName, 0u);
    // One byte per texel gives 256 * 256 = 65536 bytes, and the first is the same 0x90 that the
    // CPU noise test expects, so the upload neither reorders nor converts the data.
    std::vector<uint8_t> r = glReadTextureRaw(noiseR->glName, GL_TEXTURE_2D, 0, GL_RED, GL_UNSIGNED_BYTE, 1);
    ASSERT_EQ(r.size(), 65536u);
    EXPECT_EQ(r[0], 0x90);
}

TEST_F(MaterialGlTest, BindPutsNoiseAndCubeMapOnTheUnitsFromSevenDown)
{
    Material* m = glFixtureKeep(MaterialManager::getMaterial("cubemap"));
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->program, nullptr);
    // Nothing is drawn in this test; the cube map only has to have a GL name that can be found
    // again on its unit.
    Texture* cube = glFixtureKeep(txtCreateCubeMap(false));
    txtSetupForGL(cube);
    m->reflectionCubemap = cube;
    matBind(m);
    EXPECT_EQ(shaderCurrent, m->program);
    // Units are handed out downwards from 7: red noise first, RGBA noise next, and the cube map on
    // the first one left, 7 - 2 = 5.
    EXPECT_EQ(unitUniform(m->program, "s_NoiseR"), 7);
    EXPECT_EQ(unitUniform(m->program, "s_NoiseRGBA"), 6);
    EXPECT_EQ(unitUniform(m->program, "s_TextureReflectionCubemap"), 5);
    EXPECT_EQ((uint32_t)binding(7, GL_TEXTURE_BINDING_2D), noiseR->glName);
    EXPECT_EQ((uint32_t)binding(6, GL_TEXTURE_BINDING_2D), noiseRGBA->glName);
    EXPECT_EQ((uint32_t)binding(5, GL_TEXTURE_BINDING_CUBE_MAP), cube->glName);
    // A sampler object overrides the filtering and wrapping of the texture on its unit, so the
    // right texture with the wrong sampler would still look wrong. Both noise textures share one
    // sampler and the cube map has another.
    EXPECT_EQ((uint32_t)binding(7, GL_SAMPLER_BINDING), samplerGet(0));
    EXPECT_EQ((uint32_t)binding(6, GL_SAMPLER_BINDING), samplerGet(0));
    EXPECT_EQ((uint32_t)binding(5, GL_SAMPLER_BINDING), samplerGet(4));
    // "flat" samples only the RGBA noise: it takes unit 7.
    Material* flat = glFixtureKeep(MaterialManager::getMaterial("flat"));
    matBind(flat);
    // The return value is the number of units the noise took, which is also how far below unit 7
    // the cube map goes.
    EXPECT_EQ(matBindNoiseTextures(flat->program), 1);
    EXPECT_EQ(unitUniform(flat->program, "s_NoiseRGBA"), 7);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(MaterialGlTest, CubeMapUnitFollowsTheNoiseSamplersTheProgramHas)
{
    TempDir dir;
    const char* vs = "#version 450 core\nin vec3 vPosition;\nvoid main() { gl_Position = vec4(vPosition, 1.0); }\n";
    dir.write("m/v.vsh", vs);
    // Both samplers contribute to the output because a linker may drop a uniform that has no
    // effect, and the program would then count as not having it.
    dir.write("m/rgba.fsh",
              "#version 450 core\nuniform sampler2D s_NoiseRGBA;\nuniform samplerCube s_TextureReflectionCubemap;\n"
              "out vec4 c;\nvoid main() { c = texture(s_NoiseRGBA, vec2(0.5)) + texture(s_TextureReflectionCubemap,"
              " vec3(1.0)); }\n");
    dir.write("m/none.fsh", "#version 450 core\nuniform samplerCube s_TextureReflectionCubemap;\nout vec4 c;\n"
                            "void main() { c = texture(s_TextureReflectionCubemap, vec3(1.0)); }\n");
    // The trailing slash is needed: the shader names below are given relative to this path.
    dataSetBasePath((dir.path + "/").c_str());
    struct Case {
        const char* fs;
        // The cube map unit is 7 - noiseUnits: one noise sampler leaves unit 6, none leaves 7. The
        // built-in cubemap template, with two, covers unit 5.
        int noiseUnits, cubeUnit;
    } cases[] = {{"m/rgba.fsh", 1, 6}, {"m/none.fsh", 0, 7}};
    Texture* cube = glFixtureKeep(txtCreateCubeMap(false));
    txtSetupForGL(cube);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fs);
        ShaderProgram* p = shaderLoadProgram("m/v.vsh", c.fs, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(p, nullptr);
        Material* m = glFixtureKeep(matRegisterTemplate(c.fs, 1, p));
        m->reflectionCubemap = cube;
        // Capturing starts after the program is loaded, so only lines written by the bind are
        // examined.
        LogCapture log;
        matBind(m);
        EXPECT_FALSE(log.contains("No uniform")) << "presence is tested without a lookup: " << log.text;
        EXPECT_EQ(matBindNoiseTextures(p), c.noiseUnits);
        EXPECT_EQ(unitUniform(p, "s_TextureReflectionCubemap"), c.cubeUnit);
        EXPECT_EQ((uint32_t)binding(c.cubeUnit, GL_TEXTURE_BINDING_CUBE_MAP), cube->glName);
    }
}

// A template whose program failed to build is absent when bound: no program is current afterwards, no GL
// error and no line, bind after bind.
TEST_F(MaterialGlTest, FailedProgramBindsNothing)
{
    Shader* broken = (Shader*)calloc(1, sizeof(Shader));  // a stage whose source was missing
    ShaderProgram* failed = glFixtureKeep(shaderBuildProgram(broken, nullptr, nullptr, nullptr));
    ASSERT_FALSE(shaderUsable(failed));
    Material* m = glFixtureKeep(matRegisterTemplate("failed_for_test", 1, failed));
    Material* good = glFixtureKeep(MaterialManager::getMaterial("cubemap"));
    ASSERT_NE(good, nullptr);
    // Binding a working material first makes a program current; without it, the null check in the
    // loop could pass even if the failed bind did nothing.
    matBind(good);
    ASSERT_NE(shaderCurrent, nullptr);
    // Drains errors left by the failed build and the bind above, so that an error seen in the loop
    // belongs to the failed bind.
    while (glGetError() != GL_NO_ERROR) {}
    LogCapture log;
    // The first pass starts with a program current, the later ones with none; the repeats also
    // show that no line is logged on any bind.
    for (int i = 0; i < 3; i++) {
        matBind(m);
        EXPECT_EQ(shaderCurrent, nullptr);
        // Starting from -1 shows that the 0 came from the query and not from the initial value.
        GLint current = -1;
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        EXPECT_EQ(current, 0);
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    }
    EXPECT_EQ(log.text, "");
}

// A new copy has a null reflectionCubemap, so binding it without assigning one takes the
// missing-map path.
TEST_F(MaterialGlTest, MissingCubeMapBindsNoneAndWarnsOnce)
{
    Material* m = glFixtureKeep(MaterialManager::getMaterial("cubemap"));
    ASSERT_NE(m, nullptr);
    LogCapture log;
    matBind(m);
    matBind(m);
    EXPECT_EQ((int)(log.text.find("has none") != std::string::npos), 1) << log.text;
    // The first and last occurrence coincide only if the text appears once; the check above rules
    // out that both searches found nothing.
    EXPECT_EQ(log.text.find("has none"), log.text.rfind("has none")) << "one warning per material";
    // Unit 5 is where this program's cube map goes, after two noise units. It must read 0 even if
    // an earlier bind left a cube map there.
    EXPECT_EQ(binding(5, GL_TEXTURE_BINDING_CUBE_MAP), 0);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// The G-buffer normal encoding of docs/rendering.md, on the CPU.
void encodeNormal(const float n[3], float out[2])
{
    // Dividing by the sum of absolute values projects the vector onto an octahedron, so the input
    // need not have unit length but must not be zero. For (0.6, 0, -0.8) the sum is 1.4 and x
    // becomes about 0.4286.
    float s = fabsf(n[0]) + fabsf(n[1]) + fabsf(n[2]);
    float x = n[0] / s, y = n[1] / s, z = n[2] / s;
    // The lower half is folded outwards over the upper one. For the fixture's normal, x becomes 1
    // - 0 = 1 and y becomes 1 - 0.4286 = 0.5714, which gives (1.0, 0.7857) after scaling. Both new
    // values are computed before either is stored, because each needs the old value of the other.
    // Zero counts as positive.
    if (z < 0) {
        float ex = (1 - fabsf(y)) * (x >= 0 ? 1 : -1);
        float ey = (1 - fabsf(x)) * (y >= 0 ? 1 : -1);
        x = ex;
        y = ey;
    }
    out[0] = x * 0.5f + 0.5f;
    out[1] = y * 0.5f + 0.5f;
}

// Renders one triangle into a small G-buffer and reads it back. SetUp leaves the targets cleared
// and the pass state set, draw issues the triangle with a given material, and expectEncoding
// compares what was stored with the values draw supplied.
class GBufferTest : public MaterialGlTest {
protected:
    enum { S = 8 };
    Framebuffer* fb = nullptr;
    Texture *depth = nullptr, *colour = nullptr, *normal = nullptr;
    Geometry* triangle = nullptr;
    // Unit length, with a negative z so that the folding branch of encodeNormal is exercised. The
    // stored vertex normal is its negative; a shader that did not turn it would give about (0.286,
    // 0.5) instead of (1.0, 0.786).
    const float n[3] = {0.6f, 0.0f, -0.8f};

    void SetUp() override
    {
        MaterialGlTest::SetUp();
        if (IsSkipped()) return;
        fb = glFixtureKeep(fbCreate("gbuffer_test"));
        depth = glFixtureKeep(txtCreate(S, S, IMG_DEPTH32F));
        colour = glFixtureKeep(txtCreate(S, S, IMG_RGBA16F));
        normal = glFixtureKeep(txtCreate(S, S, IMG_RGBA8));
        fbAttachTexture(fb, FB_DEPTH, 0, depth);
        fbAttachTexture(fb, FB_COLOR0, 0, colour);
        fbAttachTexture(fb, FB_COLOR0 + 1, 0, normal);
        ASSERT_TRUE(fbSetCurrent(fb));
        glViewport(0, 0, S, S);
        // White differs from the expected diffuse red, green and blue, so a pixel that was never
        // drawn fails the comparison.
        glClearColor(1, 1, 1, 1);
        // glClear honours the depth mask, so with writes off the depth would not be cleared.
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glClearColor(0, 0, 0, 0);
        // One triangle over the whole view, clockwise on screen as every visible face is, at depth 0.5. Its
        // stored normal points to the back of the face, as geomCalculateNormals makes it: the shaders turn it.
        triangle = geomCreateExpandable(3, 0, 1, GEOM_COORDS | GEOM_NORMAL);
        // The long edge runs along x + y = 2 and just touches the view corner (1, 1), so the
        // triangle covers all 64 pixels.
        const float corners[3][3] = {{-1, -1, 0.5f}, {-1, 3, 0.5f}, {3, -1, 0.5f}};
        const float stored[3] = {-n[0], -n[1], -n[2]};
        for (uint32_t i = 0; i < 3; i++) {
            memcpy(geomCoord(triangle, i), corners[i], sizeof corners[i]);
            memcpy(geomNormal(triangle, i), stored, sizeof stored);
        }
        srfSetTriangleCount(triangle->surfaces[0], 1);
        uint32_t* t = triangle->surfaces[0]->triangles;
        t[0] = 0, t[1] = 1, t[2] = 2;
        geomUpdateVBO(triangle, 0, 3);
        // The G-buffer pass state: depth test and writes on, front faces culled.
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT);
        // The alpha of the normal target carries the material id, so blending would alter stored
        // data.
        glDisable(GL_BLEND);
    }
    void TearDown() override
    {
        // These settings belong to the context and not to the framebuffer, so they are put back
        // for the tests that follow. Back-face culling mode and 3 patch vertices are the GL
        // defaults.
        glDisable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        glPatchParameteri(GL_PATCH_VERTICES, 3);
        fbSetCurrent(nullptr);
        geomFree(triangle);
        MaterialGlTest::TearDown();
    }
    void draw(Material* m, int materialId, bool patches)
    {
        ShaderProgram* p = m->program;
        // With identity matrices the corners are already clip coordinates, and the normal reaches
        // the target without rotation.
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        const float diffuse[4] = {0.2f, 0.4f, 0.6f, 1}, specular[4] = {0.25f, 0.5f, 0.1f, 1};
        shaderSetUniformMat4(p, "mProjection", identity);
        matBind(m);
        shaderSetUniformVec4x3(p, "vModelview", identity);
        shaderSetUniformMat4(p, "mModel", identity);
        shaderSetUniformVec4x3(p, "vModelviewInvTrans", identity);
        shaderSetAttributesFromGeometry(p, triangle, 0xFFFFFFFFu);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, triangle->surfaces[0]->ibo);
        shaderSetUniformVec4(p, "colorDiffuse", diffuse);
        shaderSetUniformVec4(p, "colorSpecular", specular);
        shaderSetUniformInt(p, "gUseDerivedNormal", 0);
        shaderSetUniformInt(p, "materialId", materialId);
        if (patches) {
            // The levels split the patch into several triangles; as they all lie in the same plane
            // with the same normal, the expected pixels are those of the untessellated draw.
            shaderSetUniformFloat(p, "TessLevelInner", 2);
            shaderSetUniformFloat(p, "TessLevelOuter", 3);
            glPatchParameteri(GL_PATCH_VERTICES, 3);
        }
        // A program with tessellation stages accepts only GL_PATCHES. The null pointer is offset 0
        // into the bound index buffer.
        glDrawElements(patches ? GL_PATCHES : GL_TRIANGLES, 3, GL_UNSIGNED_INT, nullptr);
    }
    void expectEncoding(int materialId)
    {
        std::vector<float> c = glReadTextureFloat(colour->glName, GL_TEXTURE_2D, 0);
        std::vector<uint8_t> nm = glReadTextureRGBA8(normal->glName, GL_TEXTURE_2D, 0);
        std::vector<float> d = glReadFramebufferDepth(fb->glName, 0, 0, S, S);
        float e[2];
        encodeNormal(n, e);
        // Samples the first pixel, one near the middle (index 35, row 4, column 3) and the last,
        // so partial coverage would show.
        for (int i : {0, S * S / 2 + 3, S * S - 1}) {
            SCOPED_TRACE(i);
            // The tolerance allows for half-float storage, whose steps near 0.6 are about 0.0005.
            EXPECT_NEAR(c[i * 4 + 0], 0.2f, 1e-3);
            EXPECT_NEAR(c[i * 4 + 1], 0.4f, 1e-3);
            EXPECT_NEAR(c[i * 4 + 2], 0.6f, 1e-3);
            EXPECT_NEAR(c[i * 4 + 3], 1.0f, 1e-3);
            EXPECT_NEAR(nm[i * 4 + 0], e[0] * 255, 1.0);
            EXPECT_NEAR(nm[i * 4 + 1], e[1] * 255, 1.0);
            // The largest component of the specular colour is 0.5. As a byte that is 127.5, so
            // both 127 and 128 are accepted.
            EXPECT_NEAR(nm[i * 4 + 2], 0.5 * 255, 1.0);
            // Compared exactly, because the id is a whole byte and any scaling error would change
            // it.
            EXPECT_EQ(nm[i * 4 + 3], materialId);
            // With GL's default clip range of -1 to 1, a z of 0.5 would be stored as 0.75, so this
            // value relies on a 0 to 1 range.
            EXPECT_NEAR(d[i], 0.5f, 1e-5) << "identity projection: stored depth = NDC z";
        }
    }
};

TEST_F(GBufferTest, FlatTriangleWritesTheContractEncoding)
{
    Material* m = glFixtureKeep(MaterialManager::getMaterial("flat"));
    ASSERT_NE(m, nullptr);
    // The two values share no bits, so the id is 0x5B, or 91, and both parts must survive in the
    // alpha byte.
    draw(m, 0x1B | 0x40, false);
    expectEncoding(0x5B);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(GBufferTest, TessellatedTerrainKeepsTheWindingAndEncoding)
{
    Material* m = glFixtureKeep(MaterialManager::getMaterial("flatterrain"));
    ASSERT_NE(m, nullptr);
    // If tessellation reversed the winding, the pieces would become front faces and be culled,
    // leaving the white clear colour to fail the checks.
    draw(m, 0x1D, true);
    expectEncoding(0x1D);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(GBufferTest, ShadowVariantWritesDepthOnly)
{
    Material* m = glFixtureKeep(MaterialManager::getMaterial("shadowmap"));
    ASSERT_NE(m, nullptr);
    glCullFace(GL_BACK);  // the shadow passes cull back faces: the clockwise triangle is one of them
    draw(m, 0, false);
    std::vector<float> d = glReadFramebufferDepth(fb->glName, 0, 0, S, S);
    EXPECT_FLOAT_EQ(d[0], 1.0f) << "culled";
    glCullFace(GL_FRONT);
    // The same draw now passes the culling and replaces the cleared 1.0, which shows that the
    // unchanged depth before came from culling and not from a program that writes nothing.
    draw(m, 0, false);
    d = glReadFramebufferDepth(fb->glName, 0, 0, S, S);
    EXPECT_NEAR(d[0], 0.5f, 1e-5);
}

}  // namespace
