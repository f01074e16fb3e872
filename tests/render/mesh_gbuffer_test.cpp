// mesh_gbuffer_test.cpp - a cube loaded from a ".lobj" file and from a LightWave object, both written by the
// content writers with the winding docs/meshes.md asks for, drawn with the plain material into the G-buffer
// the way the scene pass draws (front faces culled): the face towards the camera shows, faces the camera in
// the normal target and is lit by a light shining along the view.
#include <math.h>

#include <string>
#include <vector>

#include "core/data.h"
#include "engine/geometry.h"
#include "engine/mox_shader.h"
#include "render/deferred_lights.h"
#include "scene/entity.h"
#include "scene/load_lobj.h"
#include "scene/load_lwo.h"
#include "scene/material.h"
#include "tests/render/render_fixture.h"
#include "tests/support/temp_dir.h"
#include "tools/lobj/lobj_writer.h"
#include "tools/lwo/lwo_writer.h"

namespace {

// The 8 corners of a cube of half size 1 (corner k: x from bit 0, y from bit 1, z from bit 2) and its six
// quads, each wound clockwise seen from outside: cross(b - a, c - a) points out of the cube.
struct Cube {
    std::vector<float> corners;
    std::vector<std::vector<uint32_t>> quads;
    Cube()
    {
        for (int k = 0; k < 8; k++)
            corners.insert(corners.end(), {k & 1 ? 1.f : -1.f, k & 2 ? 1.f : -1.f, k & 4 ? 1.f : -1.f});
        const uint32_t faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                      {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
        for (const auto& f : faces) quads.push_back({f[0], f[1], f[2], f[3]});
    }
};

std::string cubeLobj()
{
    Cube cube;
    LobjMesh m;
    m.positions = cube.corners;
    for (const auto& q : cube.quads) {
        m.faces.insert(m.faces.end(), {(uint16_t)q[0], (uint16_t)q[1], (uint16_t)q[2], 0});
        m.faces.insert(m.faces.end(), {(uint16_t)q[0], (uint16_t)q[2], (uint16_t)q[3], 0});
    }
    m.surfaces.resize(1);
    return lobjWrite(m);
}

std::string cubeLwo()
{
    Cube cube;
    LwoObject o;
    o.surfaces = {{"Box", {0.8f, 0.6f, 0.4f}, 1.0f}};
    LwoLayer l;
    l.points = cube.corners;
    l.polygons = cube.quads;
    l.polygonSurface.assign(cube.quads.size(), 0);
    o.layers = {l};
    return lwoWrite(o);
}

class MeshGbufferGl : public DeferredGl {
protected:
    Camera camera;
    TempDir dir;
    void SetUp() override
    {
        DeferredGl::SetUp();
        if (IsSkipped()) return;
        matInitMaterials();  // reads the material shaders from assets/
        rtCamera(&camera, 60, 0.1f, 100);
        dir.write("lwobj/cube.lobj", cubeLobj());
        dir.write("lwobj/cube.lwo", cubeLwo());
        dataSetBasePath((dir.path + "/").c_str());
    }

    // Draws every surface of the object at (0, 0, 6) with a copy of "flat" into the G-buffer, as the
    // scene pass does: depth test, front faces culled.
    void drawIntoGbuffer(Object* object)
    {
        Material* material = glFixtureKeep(MaterialManager::getMaterial("flat"));
        ASSERT_NE(material, nullptr);
        ShaderProgram* program = material->program;
        ASSERT_TRUE(shaderUsable(program));
        deferredClearTargets();
        ASSERT_TRUE(fbPush());
        ASSERT_TRUE(fbSetCurrent(deferredTargets.deep));
        glViewport(0, 0, RT_W, RT_H);
        matBind(material);
        const float modelview[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 6, 0, 0, 0, 1};
        const float inverseTransposed[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
        const float colour[4] = {1, 1, 1, 1}, specular[4] = {0, 0, 0, 0}, eye[3] = {0, 0, 0};
        shaderSetUniformMat4(program, "mProjection", camera.projection);
        shaderSetUniformMat4(program, "mModel", modelview);
        shaderSetUniformVec4x3(program, "vModelview", modelview);
        shaderSetUniformVec4x3(program, "vModelviewInvTrans", inverseTransposed);
        shaderSetUniformVec3(program, "vCameraPosition", eye);
        shaderSetUniformVec4(program, "colorDiffuse", colour);
        shaderSetUniformVec4(program, "colorSpecular", specular);
        shaderSetUniformInt(program, "gUseDerivedNormal", 0);
        shaderSetUniformInt(program, "materialId", 0);
        shaderSetUniformFloat(program, "vNoiseScale", 0);
        Geometry* g = object->geometry;
        shaderSetAttributesFromGeometry(program, g, 0xFFFFFFFFu);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glDepthMask(GL_TRUE);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT);
        for (uint32_t s = 0; s < g->surfaceCount; s++) {
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g->surfaces[s]->ibo);
            glDrawElements(GL_TRIANGLES, (GLsizei)(3 * g->surfaces[s]->triangleCount), GL_UNSIGNED_INT, nullptr);
        }
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
        fbPop();
        EXPECT_EQ(rtGlError(), (GLenum)GL_NO_ERROR);
    }

    // The decoded view-space normal, material id and depth at pixel (x, y), and the light a directional light
    // shining along the view adds there.
    void expectFacingAndLit(int x, int y, float wantDepth)
    {
        std::vector<float> normal = rtReadTexture(deferredTargets.deep->slots[FB_COLOR0 + 1].texture);
        const float* e = rtPixel(normal, x, y);
        float n[3] = {e[0] * 2 - 1, e[1] * 2 - 1, 0};
        n[2] = 1 - fabsf(n[0]) - fabsf(n[1]);
        EXPECT_NEAR(e[3] * 255, 0, 0.5) << "material id: background means culled";
        EXPECT_LT(n[2], -0.8f) << "the normal must face the camera (-z)";
        std::vector<float> depth = glReadFramebufferDepth(deferredTargets.deep->glName, x, y, 1, 1);
        EXPECT_NEAR(depth[0], wantDepth, 1e-3) << "the nearest face (z = 5) shows, not the far one";

        Light light;
        light.lightType = LIGHT_DIRECTIONAL;
        light.lit = 1;
        const float dir[3] = {0, 0, 1}, origin[3] = {0, 0, 0};
        rtPlaceLight(&light, dir, origin);
        rtClearLight();
        ASSERT_TRUE(deferredRenderBegin(&camera, deferredTargets.deepShadow));
        deferredRenderLight(&camera, &light, deferredTargets.deep);
        fbPop();
        glDisable(GL_BLEND);
        std::vector<float> lit = rtReadTexture(deferredTargets.lightTexture);
        EXPECT_GT(rtPixel(lit, x, y)[0], 0.5f) << "lit along the view, not black";
    }
};

}  // namespace

TEST_F(MeshGbufferGl, LobjCubeShowsItsNearFaceLit)
{
    Object* cube = glFixtureKeep(entLoadFile("lwobj/cube.lobj"));
    ASSERT_NE(cube, nullptr);
    EXPECT_STREQ(cube->name, "cube.lobj");
    drawIntoGbuffer(cube);
    expectFacingAndLit(RT_W / 2, RT_H / 2, rtDepthOf(5, 0.1f, 100));
}

TEST_F(MeshGbufferGl, LwoCubeShowsItsNearFaceLit)
{
    Object* cube = glFixtureKeep(entLoadLWO("lwobj/cube.lwo"));
    ASSERT_NE(cube, nullptr);
    EXPECT_STREQ(cube->name, "cube.lwo");
    drawIntoGbuffer(cube);
    expectFacingAndLit(RT_W / 2, RT_H / 2, rtDepthOf(5, 0.1f, 100));
}
