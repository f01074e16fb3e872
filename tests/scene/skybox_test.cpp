// skybox_test.cpp - on llvmpipe: each skybox its own cube map, one shared program, the mesh turned inside out,
// a missing face drawn black with a log line, and a missing mesh.
#include "scene/skybox.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/data.h"
#include "engine/geometry.h"
#include "engine/mox_shader.h"
#include "engine/mox_texture.h"
#include "scene/entity.h"
#include "scene/load_lobj.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Builds skyboxes through the real GL path, then checks the result in three places: the entity's
// geometry, the captured log, and the cube map read back from GL. The fixture points the data path
// at the demo assets. Tests about absent files point it instead at a temporary directory that
// copySkyboxFiles has filled, and they do so before entCreateSkybox runs, because that call looks
// up the mesh and the faces under the current path.
class SkyboxGl : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        // A skip in the base SetUp only returns from the base, so this override has to check for
        // it and return by itself.
        if (IsSkipped()) return;
        LogCapture quiet;
        dataSetBasePath(DEMO_ASSETS_DIR "/");
    }
    // A test may have moved the path to its own temporary directory, so it is set again here and
    // not carried into the next test.
    void TearDown() override { dataSetBasePath(""); }
};

// Nothing along this chain is checked for null, so callers first assert that the skybox itself was
// made.
Texture* skyTexture(Object* sky) { return sky->geometry->surfaces[0]->texture[0]; }

TEST_F(SkyboxGl, TwoSkyboxesShareTheProgramAndHoldTheirOwnCubeMaps)
{
    LogCapture log;
    Object* a = glFixtureKeep(entCreateSkybox());
    // Read between the two creations on purpose: the later comparison with skyboxProgram shows
    // whether making b replaced the program that a uses.
    ShaderProgram* program = skyboxProgram;
    Object* b = glFixtureKeep(entCreateSkybox());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_TRUE(log.contains("Object lwobj/cube.lobj found. Loading...")) << log.text;
    EXPECT_FALSE(log.contains("missing")) << log.text;
    EXPECT_STREQ(a->name, "cube.lobj");
    EXPECT_TRUE(shaderUsable(program));
    EXPECT_EQ(skyboxProgram, program);
    Texture* ta = skyTexture(a);
    Texture* tb = skyTexture(b);
    ASSERT_NE(ta, nullptr);
    ASSERT_NE(tb, nullptr);
    EXPECT_NE(ta, tb);
    EXPECT_NE(txtGLName(ta), 0u);
    EXPECT_NE(txtGLName(ta), txtGLName(tb));
    EXPECT_EQ(ta->kind, TXT_CUBEMAP);
    for (Image* face : ta->images) {
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->pixels, nullptr);  // uploaded, CPU pixels dropped
    }
    // The faces arrive with their mip chain: the last level of the +Y face is one pixel.
    std::vector<uint8_t> up = glReadTextureRGBA8(txtGLName(ta), GL_TEXTURE_CUBE_MAP_POSITIVE_Y, 7);
    // Level 7 of a 128 pixel face is 128 >> 7 = 1 pixel wide, and one RGBA8 pixel takes 4 bytes.
    EXPECT_EQ(up.size(), 4u);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(SkyboxGl, TheCubeIsTurnedInsideOut)
{
    LogCapture log;
    // The same file loaded as a plain object is the reference. It must not share index data with
    // the skybox, or turning one would turn both and the comparison below would fail.
    Object* plain = glFixtureKeep(entLoadFile("lwobj/cube.lobj"));
    Object* sky = glFixtureKeep(entCreateSkybox());
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(sky, nullptr);
    const Surface* p = plain->geometry->surfaces[0];
    const Surface* s = sky->geometry->surfaces[0];
    ASSERT_EQ(p->triangleCount, 12u);
    ASSERT_EQ(s->triangleCount, 12u);
    for (uint32_t t = 0; t < 12; t++) {
        // A triangle (a, b, c) has to come back as (c, b, a): swapping the outer indices reverses
        // the winding, and the middle one stays.
        EXPECT_EQ(s->triangles[3 * t], p->triangles[3 * t + 2]) << t;
        EXPECT_EQ(s->triangles[3 * t + 1], p->triangles[3 * t + 1]) << t;
        EXPECT_EQ(s->triangles[3 * t + 2], p->triangles[3 * t]) << t;
    }
}

// A copy of the skybox's files with one face left out (or without the mesh).
void copySkyboxFiles(const TempDir& dir, const char* skipFace, bool withMesh)
{
    const fs::path assets = DEMO_ASSETS_DIR;
    fs::create_directories(dir.path + "/textures/skybox_space");
    fs::create_directories(dir.path + "/zq_demo/shaders");
    fs::create_directories(dir.path + "/lwobj");
    // A null skipFace means that all faces are copied; it is tested first because strcmp must not
    // be given null.
    for (const char* face : txtCubeFaceNames)
        if (!skipFace || strcmp(face, skipFace) != 0)
            fs::copy_file(assets / "textures/skybox_space" / (std::string(face) + ".png"),
                          dir.path + "/textures/skybox_space/" + face + ".png");
    // The shaders are copied in every case, so that a face or the mesh is the only thing a test
    // finds absent.
    for (const char* shader : {"skybox.vsh", "skybox_cube.fsh"})
        fs::copy_file(assets / "zq_demo/shaders" / shader, dir.path + "/zq_demo/shaders/" + shader);
    if (withMesh) fs::copy_file(assets / "lwobj/cube.lobj", dir.path + "/lwobj/cube.lobj");
}

TEST_F(SkyboxGl, AMissingFaceIsLoggedAndDrawnBlack)
{
    TempDir dir;
    // The face "dn" is the one read back below as GL_TEXTURE_CUBE_MAP_NEGATIVE_Y.
    copySkyboxFiles(dir, "dn", true);
    dataSetBasePath((dir.path + "/").c_str());
    LogCapture log;
    Object* sky = glFixtureKeep(entCreateSkybox());
    ASSERT_NE(sky, nullptr);
    EXPECT_TRUE(log.contains("Skybox face textures/skybox_space/dn.png missing, drawn black")) << log.text;
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    Texture* cube = skyTexture(sky);
    ASSERT_NE(txtGLName(cube), 0u);
    int w = 0;
    std::vector<uint8_t> down = glReadTextureRGBA8(txtGLName(cube), GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, 0, &w);
    EXPECT_EQ(w, 128);
    // Black means that all four bytes of a pixel are 0, alpha included. The width check above
    // matters here, since an empty read-back would also equal a zero vector of its own size.
    EXPECT_EQ(down, std::vector<uint8_t>(down.size(), 0));
    // The opposite face must hold some nonzero byte, which shows that the one absent file did not
    // blacken the whole cube.
    std::vector<uint8_t> upFace = glReadTextureRGBA8(txtGLName(cube), GL_TEXTURE_CUBE_MAP_POSITIVE_Y, 0);
    EXPECT_NE(upFace, std::vector<uint8_t>(upFace.size(), 0));
}

TEST_F(SkyboxGl, NoFacesAtAllStillGiveAnUploadedCube)
{
    TempDir dir;
    copySkyboxFiles(dir, nullptr, true);
    // The helper can leave out one face at most, so the whole texture directory is removed after
    // the copy.
    fs::remove_all(dir.path + "/textures");
    dataSetBasePath((dir.path + "/").c_str());
    LogCapture log;
    Object* sky = glFixtureKeep(entCreateSkybox());
    ASSERT_NE(sky, nullptr);
    // Two different faces are looked for, so a loader that stopped at the first absent one would
    // fail here.
    EXPECT_TRUE(log.contains("Skybox face textures/skybox_space/rt.png missing")) << log.text;
    EXPECT_TRUE(log.contains("Skybox face textures/skybox_space/ft.png missing")) << log.text;
    EXPECT_NE(txtGLName(skyTexture(sky)), 0u);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(SkyboxGl, AMissingMeshGivesNull)
{
    TempDir dir;
    copySkyboxFiles(dir, nullptr, false);
    dataSetBasePath((dir.path + "/").c_str());
    LogCapture log;
    // Faces and shaders are in place, so the null result comes from the mesh alone. There is no
    // entity to hand to glFixtureKeep.
    EXPECT_EQ(entCreateSkybox(), nullptr);
    EXPECT_TRUE(log.contains("Object file lwobj/cube.lobj not found")) << log.text;
}

}  // namespace
