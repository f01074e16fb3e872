// shader_test.cpp - programs built from files: rendering, uniform uploads read back from GL, deferred
// uploads, attribute binding from a geometry, compute, and the failure signal of broken sources.
#include "engine/mox_shader.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "core/data.h"
#include "core/resource.h"
#include "engine/editor_log.h"
#include "engine/geometry.h"
#include "engine/geometry_build.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace {

// The tests that draw must set both matrices first: GL starts uniforms at zero, and a zero matrix
// collapses every vertex to one point. Fragment shaders that ignore `colour` still link with this
// stage.
const char* kVertex =
    "#version 450 core\n"
    "in vec3 vPosition;\n"
    "in vec4 vColor;\n"
    "out vec4 colour;\n"
    "uniform mat4 mModelview;\n"
    "uniform mat4 mProjection;\n"
    "void main() { colour = vColor; gl_Position = mProjection * mModelview * vec4(vPosition, 1.0); }\n";

// The input has the same name and type as the output of kVertex, because the linker matches stage
// variables by name.
const char* kColourFragment = "#version 450 core\n"
                              "in vec4 colour;\n"
                              "out vec4 fragColor;\n"
                              "void main() { fragColor = colour; }\n";

// Walks the global resource list. A null user accepts an entry of that name from anyone. With a
// user given, a name match alone does not stop the walk, since two programs can be registered
// under the same path.
bool registered(const char* name, void* user)
{
    for (ResourceEntry* e = resEntries(); e; e = e->next)
        if (strcmp(e->name, name) == 0 && (!user || e->user == user)) return true;
    return false;
}

// A small RGBA8 render target bound for drawing.
struct SmallTarget {
    GLuint fbo = 0, texture = 0;
    int width, height;
    // Leaves the new framebuffer bound with a matching viewport, so later draws land here without
    // further setup. Clearing to all zeros, alpha included, lets a test tell an untouched pixel
    // {0, 0, 0, 0} from one drawn opaque black.
    SmallTarget(int w, int h) : width(w), height(h)
    {
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, w, h);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        glViewport(0, 0, w, h);
        // With depth test and culling off, coverage depends only on the triangles' positions, not
        // on winding or on state left by an earlier test.
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    ~SmallTarget()
    {
        // Goes back to the default framebuffer and deletes the framebuffer before the texture
        // attached to it. The viewport, clear colour and the two disabled tests stay as the
        // constructor set them.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo);
        glDeleteTextures(1, &texture);
    }
    // RGBA of pixel (x, y), y from the bottom.
    std::vector<uint8_t> pixel(int x, int y) const
    {
        return glReadFramebufferRGBA8(fbo, GL_COLOR_ATTACHMENT0, x, y, 1, 1);
    }
};

// The identity equals its own transpose, so drawing with it gives the same picture whichever
// matrix order the setter uses. The order itself is checked with an uneven matrix in
// EachSetterReachesGl.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Points the data path at a private temporary directory and swaps the global editor log for a
// fresh one. Programs collected in `programs` are released in TearDown, so a test that builds one
// without load() must add it there or free it itself.
class ShaderGl : public GlTest {
protected:
    TempDir dir;
    EditorLog* savedLog = nullptr;
    std::vector<ShaderProgram*> programs;
    void SetUp() override
    {
        GlTest::SetUp();
        // The base SetUp may skip the test. Nothing has been swapped by then, and TearDown makes
        // the same check, so it does not delete or restore a log that was never replaced.
        if (IsSkipped()) return;
        dataSetBasePath((dir.path + "/").c_str());
        savedLog = g_editorLog;
        g_editorLog = editor_log_create();
    }
    void TearDown() override
    {
        if (IsSkipped()) return;
        // No program is current while the collected ones are released. The private log is deleted
        // and the saved pointer put back right after, so the global does not go on pointing at
        // freed memory.
        shaderUse(nullptr);
        for (ShaderProgram* p : programs) release(p);
        IM_DELETE(g_editorLog);
        g_editorLog = savedLog;
        dataSetBasePath("");
    }
    // Writes the files and loads the program; keeps it for release at the end of the test.
    ShaderProgram* load(const std::string& vs, const std::string& fs, const char* defines = nullptr)
    {
        // Each call overwrites the same two files. A test may still load two different programs in
        // a row, because the first has been built by the time its sources are replaced, but
        // reloading the first from disk would then pick up the second one's text.
        dir.write("sh/t.vsh", vs);
        dir.write("sh/t.fsh", fs);
        ShaderProgram* p = shaderLoadProgram("sh/t.vsh", "sh/t.fsh", nullptr, nullptr, nullptr, defines);
        if (p) programs.push_back(p);
        return p;
    }
    // Undoes the reload registrations, then frees the program. The order matters: each
    // registration carries p as its user pointer, and the stage paths and include lists that name
    // the entries are read from the program itself.
    void release(ShaderProgram* p)
    {
        Shader* stages[3] = {p->vs, p->fs, p->cs};
        for (Shader* s : stages) {
            // A stage pointer is null when the program has no such stage: a compute program has no
            // vertex or fragment stage, and the others have no compute stage.
            if (!s) continue;
            // A stage whose source could not be loaded has a null path and was not registered, so
            // there is nothing to remove for it.
            if (s->path) resUnregister(s->path, shaderReloadProgram, p);
            for (uint32_t i = 0; i < s->includes.count; i++)
                resUnregister(s->includes.items[i], shaderReloadProgram, p);
        }
        shaderFreeProgram(p);
    }
    std::string editorText() const { return g_editorLog->text.c_str(); }
};

// Draws one surface with the program. The attribute binding must come before the index buffer is
// read from the surface, because it uploads dirty geometry and creates the buffers. It also leaves
// the geometry's vertex array bound, and the element buffer binding is recorded in that array.
void drawSurface(ShaderProgram* program, Geometry* g, uint32_t surface = 0)
{
    shaderUse(program);
    shaderSetAttributesFromGeometry(program, g, 0xFFFFFFFF);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g->surfaces[surface]->ibo);
    glDrawElements(GL_TRIANGLES, (GLsizei)g->surfaces[surface]->triangleCount * 3, GL_UNSIGNED_INT, nullptr);
    // Unbinding keeps later element buffer binds from changing the geometry's vertex array.
    glBindVertexArray(0);
}

TEST_F(ShaderGl, ProgramFromFilesWithIncludesAndDefinesRendersItsColour)
{
    // The version line comes after a comment and must still precede the define.
    dir.write("sh/colour.glsl", "vec4 baseColour() { return vec4(0.0, 1.0, 1.0, 1.0); }\n");
    LogCapture log;
    ShaderProgram* p = load("#version 450 core\n"
                            "in vec3 vPosition;\n"
                            "uniform mat4 mModelview;\n"
                            "uniform mat4 mProjection;\n"
                            "void main() { gl_Position = mProjection * mModelview * vec4(vPosition, 1.0); }\n",
                            "// colour by define\r\n"
                            "#version 450 core\r\n"
                            "#include <colour.glsl>\r\n"
                            "out vec4 fragColor;\r\n"
                            "uniform vec4 tint;\r\n"
                            "void main() {\r\n"
                            "#ifdef USE_TINT\r\n"
                            "    fragColor = baseColour() * tint;\r\n"
                            "#else\r\n"
                            "    fragColor = vec4(1.0, 0.0, 0.0, 1.0);\r\n"
                            "#endif\r\n"
                            "}\r\n",
                            "#define USE_TINT\n");
    ASSERT_NE(p, nullptr) << log.text;
    EXPECT_EQ(p->failed, 0u);
    EXPECT_TRUE(log.contains("Program linked successfuly:"));
    EXPECT_TRUE(log.contains("  Include file <colour.glsl>"));
    ASSERT_EQ(p->fs->includes.count, 1u);
    // The include is written without a directory but recorded with that of the including file, the
    // same name under which it is registered below.
    EXPECT_STREQ(p->fs->includes.items[0], "sh/colour.glsl");
    EXPECT_STREQ(p->vs->defines, "#define USE_TINT\n");
    EXPECT_EQ(p->fs->defines, nullptr);  // the fragment stage compiles with them but does not keep them
    EXPECT_TRUE(registered("sh/t.vsh", p));
    EXPECT_TRUE(registered("sh/t.fsh", p));
    EXPECT_TRUE(registered("sh/colour.glsl", p));

    // With identity matrices the 2 by 2 quad covers clip space from -1 to 1, so the corner pixel
    // must have the same colour as the centre.
    Geometry* quad = geomCreateQuad(2, 2, 0x1);
    SmallTarget target(8, 8);
    // The program need not be current here: the setters store the values, and shaderUse inside
    // drawSurface sends them.
    shaderSetUniformMat4(p, "mModelview", kIdentity);
    shaderSetUniformMat4(p, "mProjection", kIdentity);
    const float tint[4] = {1.0f, 0.5f, 1.0f, 1.0f};
    shaderSetUniformVec4(p, "tint", tint);
    drawSurface(p, quad);
    std::vector<uint8_t> centre = target.pixel(4, 4), corner = target.pixel(0, 7);
    // The included colour (0, 1, 1, 1) times the tint (1, 0.5, 1, 1) gives (0, 0.5, 1, 1). Green
    // is 0.5 * 255 = 127.5, which may round either way, hence the tolerance of 1. Had the define
    // been lost, the other branch would give red 255.
    EXPECT_EQ(centre[0], 0);
    EXPECT_NEAR(centre[1], 128, 1);
    EXPECT_EQ(centre[2], 255);
    EXPECT_EQ(corner, centre);
    geomFree(quad);
}

TEST_F(ShaderGl, EachSetterReachesGl)
{
    // The shader adds every uniform into its output because the linker may drop unused ones, and a
    // dropped uniform has no location to read back from. Using m[0] alone is enough to keep the
    // whole matrix.
    ShaderProgram* p =
        load(kVertex, "#version 450 core\n"
                      "out vec4 fragColor;\n"
                      "uniform float f;\n"
                      "uniform int i;\n"
                      "uniform vec2 v2;\n"
                      "uniform vec3 v3;\n"
                      "uniform vec4 v4;\n"
                      "uniform vec4 rows[3];\n"
                      "uniform mat4 m;\n"
                      "uniform sampler2D s;\n"
                      "void main() { fragColor = vec4(f + float(i) + v2.x + v3.x) + v4 + rows[0] + rows[1] +"
                      " rows[2] + m[0] + texture(s, vec2(0.0)); }\n");
    ASSERT_NE(p, nullptr);
    shaderUse(p);
    const float v2[2] = {1, 2}, v3[3] = {3, 4, 5}, v4[4] = {6, 7, 8, 9};
    // Twelve rising values make each row distinct: row r runs from 10 + 4r to 13 + 4r, so row 2
    // holds 18 to 21. A wrong offset or a short upload would show in the checks of first and last
    // component.
    float rows[12];
    for (int k = 0; k < 12; k++) rows[k] = 10.0f + (float)k;
    float m[16];
    // Every element differs, so a missing transpose is caught: element 1 (row 0, column 1) must
    // come back at index 4.
    for (int k = 0; k < 16; k++) m[k] = (float)k;
    shaderSetUniformFloat(p, "f", 0.25f);
    shaderSetUniformInt(p, "i", 7);
    shaderSetUniformVec2(p, "v2", v2);
    shaderSetUniformVec3(p, "v3", v3);
    shaderSetUniformVec4(p, "v4", v4);
    shaderSetUniformVec4x3(p, "rows", rows);
    shaderSetUniformMat4(p, "m", m);
    // A sampler is set as an integer, the number of the texture unit it reads from.
    shaderSetUniformInt(p, "s", 3);
    GLuint g = p->glName;
    auto loc = [&](const char* name) { return glGetUniformLocation(g, name); };
    float out[16];
    GLint iv = 0;
    glGetUniformfv(g, loc("f"), out);
    EXPECT_EQ(out[0], 0.25f);
    glGetUniformiv(g, loc("i"), &iv);
    EXPECT_EQ(iv, 7);
    // For the vectors the last component is checked, which a setter sending too few components
    // would leave at GL's initial zero.
    glGetUniformfv(g, loc("v2"), out);
    EXPECT_EQ(out[1], 2.0f);
    glGetUniformfv(g, loc("v3"), out);
    EXPECT_EQ(out[2], 5.0f);
    glGetUniformfv(g, loc("v4"), out);
    EXPECT_EQ(out[3], 9.0f);
    for (int r = 0; r < 3; r++) {
        // glGetUniformfv returns a single array element, so each one is looked up under its own
        // indexed name.
        std::string name = "rows[" + std::to_string(r) + "]";
        glGetUniformfv(g, loc(name.c_str()), out);
        EXPECT_EQ(out[0], 10.0f + 4 * r);
        EXPECT_EQ(out[3], 13.0f + 4 * r);
    }
    // Row-major in, transposed for GL: column-major element c * 4 + r is row-major element r * 4 + c.
    glGetUniformfv(g, loc("m"), out);
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) EXPECT_EQ(out[c * 4 + r], m[r * 4 + c]);
    glGetUniformiv(g, loc("s"), &iv);
    EXPECT_EQ(iv, 3);
    // GL holds an error flag until it is read, so one check at the end covers all the setters and
    // queries above.
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(ShaderGl, ValuesSetWhileAnotherProgramIsCurrentArriveOnUse)
{
    const char* fs = "#version 450 core\n"
                     "out vec4 fragColor;\n"
                     "uniform float gain;\n"
                     "uniform vec4 lights[4];\n"
                     "void main() { fragColor = vec4(gain) + lights[0] + lights[1] + lights[2] + lights[3]; }\n";
    ShaderProgram* a = load(kVertex, kColourFragment);
    ShaderProgram* b = load(kVertex, fs);
    ASSERT_TRUE(a && b);
    GLint gain = glGetUniformLocation(b->glName, "gain");
    // Makes a current, so the setter below works on a program that is not in use.
    shaderUse(a);
    shaderSetUniformFloat(b, "gain", 0.5f);
    float value = -1;
    glGetUniformfv(b->glName, gain, &value);
    EXPECT_EQ(value, 0.0f);  // stored only
    EXPECT_EQ(((float*)shaderFindUniformByName(b, "gain", UNIFORM_FLOAT)->value)[0], 0.5f);
    shaderUse(b);
    glGetUniformfv(b->glName, gain, &value);
    EXPECT_EQ(value, 0.5f);

    // An array set through the vec4 setter sends element 0 at once and the whole array on the next use.
    ShaderUniform* lights = shaderFindUniformByName(b, "lights", UNIFORM_VEC4);
    ASSERT_EQ(lights->count, 4);
    // Writes elements 1 to 3 straight into the record, behind the setter's back. Element 3 takes
    // floats 12 to 15, the values expected at the end; element 0 is left to the setter.
    for (int k = 4; k < 16; k++) ((float*)lights->value)[k] = (float)k;
    const float first[4] = {1, 2, 3, 4};
    shaderSetUniformVec4(b, "lights", first);
    float out[4];
    glGetUniformfv(b->glName, glGetUniformLocation(b->glName, "lights[0]"), out);
    EXPECT_EQ(out[3], 4.0f);
    glGetUniformfv(b->glName, glGetUniformLocation(b->glName, "lights[3]"), out);
    EXPECT_EQ(out[0], 0.0f);
    // b is already current, so switching to a first makes the next call a real change of program,
    // which sends the stored values.
    shaderUse(a);
    shaderUse(b);
    glGetUniformfv(b->glName, glGetUniformLocation(b->glName, "lights[3]"), out);
    EXPECT_EQ(out[0], 12.0f);
    EXPECT_EQ(out[3], 15.0f);
}

TEST_F(ShaderGl, SettersNeverWritePastTheStorage)
{
    ShaderProgram* p =
        load(kVertex, "#version 450 core\n"
                      "#define N 2\n"
                      "out vec4 fragColor;\n"
                      "uniform vec4 single;\n"
                      "uniform float one;\n"
                      "uniform ivec2 unknownType;\n"
                      "uniform vec4 sized[N];\n"
                      "void main() { fragColor = single + vec4(one) + vec4(unknownType.x) + sized[1]; }\n");
    ASSERT_NE(p, nullptr);
    shaderUse(p);
    float big[16];
    // Values 1 to 16 show how much of an oversized write was kept: the vec4 must end up as exactly
    // 1, 2, 3, 4.
    for (int k = 0; k < 16; k++) big[k] = 1.0f + (float)k;
    LogCapture log;
    // Each of these would overrun its record's storage; the sanitizer build watches them.
    shaderSetUniformVec4x3(p, "single", big);     // 48 bytes into 16
    shaderSetUniformMat4(p, "one", big);          // 64 bytes into 4
    shaderSetUniformVec4(p, "unknownType", big);  // into no storage
    shaderSetUniformVec4(p, "sized", big);        // array size the scanner cannot read
    float out[4];
    glGetUniformfv(p->glName, glGetUniformLocation(p->glName, "single"), out);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[3], 4.0f);
    glGetUniformfv(p->glName, glGetUniformLocation(p->glName, "one"), out);
    EXPECT_EQ(out[0], 1.0f);  // the transposed matrix starts with element 0
    EXPECT_EQ(shaderFindUniformByName(p, "unknownType", 0)->value, nullptr);
    EXPECT_TRUE(log.contains("Unknown uniform type:0 for uniform name:<unknownType>"));
    // A name that no stage declares is reported once and then absorbed.
    LogCapture missing;
    shaderSetUniformVec4x3(p, "nowhere", big);
    shaderSetUniformFloat(p, "nowhere", 2.0f);
    size_t first = missing.text.find("No uniform <nowhere> in shader program");
    // Must stop the test on failure: npos + 1 wraps to 0, and the search below would then start
    // over from the beginning.
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(missing.text.find("No uniform <nowhere>", first + 1), std::string::npos);
    // The program is named by its stage paths, with <empty> for each absent stage.
    EXPECT_TRUE(missing.contains("<sh/t.vsh:sh/t.fsh:<empty>:<empty>>"));
}

TEST_F(ShaderGl, GeometryUploadedResizedReuploadedAndDrawn)
{
    ShaderProgram* p = load(kVertex, kColourFragment);
    ASSERT_NE(p, nullptr);
    shaderSetUniformMat4(p, "mModelview", kIdentity);
    shaderSetUniformMat4(p, "mProjection", kIdentity);
    Geometry* g = geomCreateExpandable(0, 1024, 1, 0x19);
    // Appends a vertex at (x, y) with an opaque colour. The coordinate and colour pointers are
    // fetched after geomAddVertex, which can grow the geometry, and are not kept between calls.
    auto add = [&](float x, float y, float r, float gr, float b) {
        uint32_t v = geomAddVertex(g);
        float* c = geomCoord(g, v);
        c[0] = x;
        c[1] = y;
        float* col = geomColor(g, v);
        col[0] = r;
        col[1] = gr;
        col[2] = b;
        col[3] = 1;
    };
    // This triangle covers the half of the target where x + y < 0. Pixel (1, 1) has its centre at
    // (-0.625, -0.625) and is inside; pixel (6, 6), at (0.625, 0.625), is outside and keeps the
    // clear colour.
    add(-1, -1, 1, 0, 0);
    add(1, -1, 1, 0, 0);
    add(-1, 1, 1, 0, 0);
    srfSetTriangleCount(g->surfaces[0], 1);
    g->surfaces[0]->triangles[0] = 0;
    g->surfaces[0]->triangles[1] = 1;
    g->surfaces[0]->triangles[2] = 2;
    SmallTarget target(8, 8);
    LogCapture log;
    drawSurface(p, g);  // the dirty geometry is uploaded by the attribute binding
    EXPECT_TRUE(log.contains("Geometry 0 was marked as <dirty>. Allocating GPU buffers...\\n"));
    EXPECT_EQ(target.pixel(1, 1), (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(target.pixel(6, 6), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(g->dirty, 0);
    GLuint oldVbo = g->vbo;

    // Grow past the capacity (65 vertices), then fill the other half in blue.
    for (int k = 0; k < 64; k++) add(0, 0, 0, 0, 0);
    // Growing drops the old GPU buffer at once, not at the next draw: the handle is zero and the
    // remembered name is no longer a buffer.
    EXPECT_EQ(g->vbo, 0u);
    EXPECT_NE(glIsBuffer(oldVbo), GL_TRUE);
    add(1, -1, 0, 0, 1);
    add(1, 1, 0, 0, 1);
    add(-1, 1, 0, 0, 1);
    srfSetTriangleCount(g->surfaces[0], 2);
    // Fetched after the count has changed, since resizing can move the index array. The blue
    // corners are vertices 67 to 69, because 3 + 64 vertices were added before them.
    uint32_t* t = g->surfaces[0]->triangles;
    t[3] = 67;
    t[4] = 68;
    t[5] = 69;
    glClear(GL_COLOR_BUFFER_BIT);
    drawSurface(p, g);
    EXPECT_EQ(target.pixel(1, 1), (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(target.pixel(6, 6), (std::vector<uint8_t>{0, 0, 255, 255}));
    GLint size = 0;
    glBindBuffer(GL_ARRAY_BUFFER, g->vbo);
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // The buffer is sized for the capacity, not for the 70 vertices in use.
    EXPECT_EQ(size, (GLint)(g->capacity * g->stride));
    geomFree(g);
}

TEST_F(ShaderGl, AttributesFollowTheGeometryMask)
{
    // All five attributes feed the outputs so that the linker keeps them. One it dropped would
    // have location -1, which the queries below could not use.
    ShaderProgram* p =
        load("#version 450 core\n"
             "in vec3 vPosition;\n"
             "in vec2 vTexcoord;\n"
             "in vec3 vNormal;\n"
             "in vec4 vColor;\n"
             "in float vAttribute0;\n"
             "out vec4 o;\n"
             "void main() { o = vColor + vec4(vNormal, vAttribute0) + vec4(vTexcoord, 0.0, 0.0); gl_Position = "
             "vec4(vPosition, 1.0); }\n",
             "#version 450 core\nin vec4 o;\nout vec4 fragColor;\nvoid main() { fragColor = o; }\n");
    ASSERT_NE(p, nullptr);
    Geometry* g = geomCreateQuad(1, 1, 0x2);
    // Reads the state of the currently bound vertex array, so it works only while the geometry's
    // array is bound, as the attribute binding leaves it. Starting at -1 keeps a failed query from
    // passing as 0 or 1.
    auto enabled = [&](const char* name) {
        GLint on = -1;
        glGetVertexAttribiv((GLuint)glGetAttribLocation(p->glName, name), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &on);
        return on;
    };
    // The mask asks for everything, yet only what the geometry has is enabled: its own mask is the
    // other limit.
    shaderSetAttributesFromGeometry(p, g, 0xFFFFFFFF);
    EXPECT_EQ(enabled("vPosition"), 1);
    EXPECT_EQ(enabled("vTexcoord"), 1);
    EXPECT_EQ(enabled("vNormal"), 0);
    EXPECT_EQ(enabled("vColor"), 0);
    EXPECT_EQ(enabled("vAttribute0"), 0);
    GLint stride = 0, vao = 0;
    glGetVertexAttribiv((GLuint)glGetAttribLocation(p->glName, "vTexcoord"), GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
    EXPECT_EQ(stride, 32);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
    EXPECT_EQ((GLuint)vao, g->vao);
    // A mask without the texture coordinates disables them again.
    shaderSetAttributesFromGeometry(p, g, GEOM_COORDS);
    EXPECT_EQ(enabled("vTexcoord"), 0);
    // Null inputs are refused with a line, not a crash.
    LogCapture log;
    shaderSetAttributesFromGeometry(nullptr, g, 0x1);
    shaderSetAttributesFromGeometry(p, nullptr, 0x1);
    EXPECT_TRUE(log.contains("No program to bind attributes from"));
    glBindVertexArray(0);
    geomFree(g);
}

TEST_F(ShaderGl, ComputeProgramWritesAnImage)
{
    dir.write("sh/fill.comp", "#version 450 core\r\n"
                              "layout(local_size_x = 1, local_size_y = 1) in;\r\n"
                              "layout(binding = 0, rgba8) writeonly uniform image2D img;\r\n"
                              "uniform vec4 fillColour;\r\n"
                              "void main() { imageStore(img, ivec2(gl_GlobalInvocationID.xy), fillColour); }\r\n");
    LogCapture log;
    ShaderProgram* p = shaderLoadProgramCompute("sh/fill.comp", nullptr);
    ASSERT_NE(p, nullptr) << log.text;
    programs.push_back(p);
    EXPECT_NE(p->cs, nullptr);
    EXPECT_TRUE(registered("sh/fill.comp", p));
    EXPECT_EQ(shaderFindUniformByName(p, "img", UNIFORM_IMAGE2D)->type, (uint32_t)UNIFORM_IMAGE2D);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 4, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Unit 0 matches the layout(binding = 0) in the shader, so the image needs no uniform upload.
    glBindImageTexture(0, texture, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_RGBA8);
    const float colour[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    shaderSetUniformVec4(p, "fillColour", colour);
    // Started just before shaderUse, so it holds only what the upload of the stored uniforms logs,
    // not the lines from loading.
    LogCapture upload;
    shaderUse(p);  // the image2D record makes no GL call and no error line
    EXPECT_EQ(upload.text.find("GLError"), std::string::npos) << upload.text;
    EXPECT_EQ(upload.text.find("Unknown uniform type"), std::string::npos);
    // With a local size of 1 by 1, 4 by 4 groups give 16 invocations, one for each texel.
    glDispatchCompute(4, 4, 1);
    // Image writes are not ordered with later reads by themselves; the barrier makes them visible
    // to the readback.
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
    std::vector<uint8_t> pixels = glReadTextureRGBA8(texture, GL_TEXTURE_2D, 0);
    // 4 * 4 texels of 4 bytes each. A wrong size stops the test before the loop.
    ASSERT_EQ(pixels.size(), 64u);
    for (size_t k = 0; k < pixels.size(); k += 4) {
        ASSERT_EQ(pixels[k], 0);
        ASSERT_EQ(pixels[k + 1], 255);
    }
    glBindImageTexture(0, 0, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_RGBA8);
    glDeleteTextures(1, &texture);
}

// One broken fragment source and its expected traces. The two flags separate the failures: a
// source that was read keeps its path even if it fails to compile or link, while one that could
// not be loaded or parsed does not.
struct BrokenCase {
    const char* what;
    const char* fragment;  // null: the fragment file is not written
    const char* logLine;
    bool editorLog;        // something reached the editor log
    bool fragmentWatched;  // the fragment stage kept its path, so its file is registered for reload
};

TEST_F(ShaderGl, BrokenSourcesGiveTheFailureSignal)
{
    // An undefined helper() compiles and fails only at link time, which does not reach the editor
    // log. An empty file counts as loaded and fails in the compiler, so unlike a missing file it
    // is still watched.
    const BrokenCase cases[] = {
        {"does not compile", "#version 450 core\nout vec4 c;\nvoid main() { c = vec4(1.0) +; }\n",
         "Could not compile shader:", true, true},
        {"does not link", "#version 450 core\nout vec4 c;\nvec4 helper();\nvoid main() { c = helper(); }\n",
         "Could not link program:", false, true},
        {"empty file", "", "Could not compile shader:", true, true},
        {"unterminated include", "#version 450 core\n#include <colour.glsl\nvoid main() {}\n",
         "Failed to load shader source from <sh/bad.fsh>", true, false},  // the parse failure goes there
        {"missing file", nullptr, "Failed to load shader source from <sh/bad.fsh>", false, false},
    };
    dir.write("sh/ok.vsh", kVertex);
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir local;  // a fresh directory, so that no earlier file lingers
        dataSetBasePath((local.path + "/").c_str());
        local.write("sh/ok.vsh", kVertex);
        if (c.fragment) local.write("sh/bad.fsh", c.fragment);
        // The editor log lives as long as the whole test, so it is emptied to keep one case's text
        // out of the next case's check.
        g_editorLog->text.clear();
        LogCapture log;
        ShaderProgram* p = shaderLoadProgram("sh/ok.vsh", "sh/bad.fsh", nullptr, nullptr, nullptr, nullptr);
        // Never null: the failed record, registered for reload like any other program.
        ASSERT_NE(p, nullptr);
        programs.push_back(p);
        EXPECT_NE(p->failed, 0u);
        EXPECT_FALSE(shaderUsable(p));
        EXPECT_TRUE(log.contains(c.logLine)) << log.text;
        EXPECT_EQ(!editorText().empty(), c.editorLog) << editorText();
        EXPECT_TRUE(registered("sh/ok.vsh", p));
        EXPECT_EQ(registered("sh/bad.fsh", p), c.fragmentWatched);
    }
    // The last case's directory is gone by now, so the data path goes back to the fixture's own.
    dataSetBasePath((dir.path + "/").c_str());
}

TEST_F(ShaderGl, LowLevelBuildsKeepTheRecordAndItsFailure)
{
    dir.write("sh/ok.vsh", kVertex);
    dir.write("sh/link.fsh", "#version 450 core\nout vec4 c;\nvec4 helper();\nvoid main() { c = helper(); }\n");
    LogCapture log;
    // A missing fragment source: empty stage, no path, not a compile failure; the program counts as failed.
    Shader* missing = shaderBuildFragmentFromFile("sh/none.fsh", nullptr);
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->glName, 0u);
    EXPECT_EQ(missing->path, nullptr);
    EXPECT_EQ(missing->compileFailed, 0);
    EXPECT_TRUE(log.contains("Failed to load shader source from <sh/none.fsh>"));
    // The program takes over both stages: they are freed with it at the end, and only the generic
    // stage, which joins no program, is freed on its own.
    ShaderProgram* a = shaderBuildProgram(shaderBuildVertexFromFile("sh/ok.vsh", nullptr), missing, nullptr, nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a->failed, 0u);
    ShaderProgram* b = shaderBuildProgram(shaderBuildVertexFromFile("sh/ok.vsh", nullptr),
                                          shaderBuildFragmentFromFile("sh/link.fsh", nullptr), nullptr, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->failed, 1u);
    EXPECT_EQ(b->fs->compileFailed, 0);
    EXPECT_TRUE(log.contains("Could not link program:"));
    EXPECT_TRUE(log.contains("Program of sh/ok.vsh, sh/link.fsh is not linked")) << log.text;
    // Ids are handed out in sequence, and failed programs use one up too.
    EXPECT_EQ(b->id, a->id + 1);
    // GL_TEXTURE_2D stands in for an invalid stage type; its value is the 0xde1 in the log line.
    EXPECT_EQ(shaderBuildGenericFromFile("sh/ok.vsh", GL_TEXTURE_2D, nullptr), nullptr);
    EXPECT_TRUE(log.contains("Incorrect shader type:0xde1"));
    // The generic builder keeps its path even when the source is missing.
    Shader* generic = shaderBuildGenericFromFile("sh/none.gsh", GL_GEOMETRY_SHADER, "#define X\n");
    EXPECT_STREQ(generic->path, "sh/none.gsh");
    EXPECT_EQ(generic->defines, nullptr);
    shaderFreeStage(generic);
    shaderFreeProgram(a);
    shaderFreeProgram(b);
}

// ---- CPU only: hand-made records, no GL call is made for a program that is not current ----

TEST(ShaderTable, LaterStageWinsAndOrthoValuesAreStoredTransposed)
{
    // Zeroed records stand for a program without paths, GL names or an id, which is why the log
    // line below shows id 0 and four times <empty>.
    ShaderProgram* p = (ShaderProgram*)calloc(1, sizeof(ShaderProgram));
    p->uniforms = hashtableCreate();
    p->vs = (Shader*)calloc(1, sizeof(Shader));
    p->fs = (Shader*)calloc(1, sizeof(Shader));
    p->vs->uniforms = shaderParseUniforms("uniform vec4 shared;\nuniform float vsOnly;\n", nullptr);
    p->fs->uniforms = shaderParseUniforms("uniform vec4 shared;\nuniform float fsOnly;\n", nullptr);
    shaderRebuildUniformTable(p);
    // Both stages declare `shared`, and the table returns the vertex stage's record. The fragment
    // stage's record is found for a name that only it declares.
    EXPECT_EQ(shaderFindUniformByName(p, "shared", UNIFORM_VEC4), p->vs->uniforms[0]);
    EXPECT_EQ(shaderFindUniformByName(p, "fsOnly", UNIFORM_FLOAT), p->fs->uniforms[1]);
    {
        LogCapture log;
        shaderSetOrthoProjection(p, -0.5f, 0.5f, 100, 1, -1, -200);
        EXPECT_TRUE(log.contains("No uniform <mProjection> in shader program <0> <<empty>:<empty>:<empty>:<empty>>"));
    }
    // Neither stage declares the two matrices. The setter adds a record for each missing name, so
    // the values can still be read here. Location -1 marks them as unknown to GL, and 64 bytes are
    // 16 floats.
    ShaderUniform* proj = shaderFindUniformByName(p, "mProjection", UNIFORM_MAT4);
    ShaderUniform* mv = shaderFindUniformByName(p, "mModelview", UNIFORM_MAT4);
    ASSERT_TRUE(proj && mv);
    EXPECT_EQ(proj->location, -1);
    EXPECT_EQ(proj->valueSize, 64u);
    const float* m = (const float*)proj->value;
    // Stored transposed: row-major element 4r + c sits at 4c + r.
    EXPECT_FLOAT_EQ(m[0], 2.0f);
    EXPECT_FLOAT_EQ(m[5], -2.0f);
    EXPECT_FLOAT_EQ(m[10], -0.005f);
    // Index 14 is 4 * 3 + 2, so it holds row 2, column 3, the depth offset. Together with the
    // scale at index 10, depth becomes -0.005 * z + 0.5: z = 100 gives 0 and z = -100 gives 1.
    EXPECT_FLOAT_EQ(m[14], 0.5f);
    EXPECT_FLOAT_EQ(m[15], 1.0f);
    EXPECT_FLOAT_EQ(((const float*)mv->value)[14], -1.0f);
    shaderFreeProgram(p);
}

}  // namespace
