// pathdeform.cpp - the tube mesh, the path builder and the dispatch shared by the distort and cables effects.
#include "demo/effects/pathdeform.h"

#include <GL/glew.h>
#include <math.h>
#include <stdlib.h>

#include "core/log.h"
#include "core/math.h"
#include "core/ptrarray.h"
#include "demo/effect.h"
#include "engine/geometry.h"
#include "engine/geometry_build.h"
#include "engine/mox_shader.h"
#include "engine/pass_probe.h"
#include "scene/entity.h"
#include "scene/load_lobj.h"
#include "scene/scene.h"

// Bends straight tubes onto a path wound around a wavy ring. Set-up gives each tube two meshes
// with the same vertices: the undeformed source the shader reads and the drawn mesh it moves. Each
// deform rebuilds the path on the processor for one ring, strand and phase, uploads it and
// dispatches the shader over the tube's vertices. Since it starts from the source each time,
// deformations do not accumulate from frame to frame.
const char* const kPathDeformShader = "zq_demo/shaders/destroy/pathdeform.comp";

ShaderProgram* pathDeformBuildProgram(void) { return effectBuildCompute(kPathDeformShader, nullptr); }

Object* pathDeformTubeObject(void)
{
    uint32_t size = 0;
    uint8_t* image = geomCreateTubeLobj(0.0f, 1000.0f, 1.0f, 15, 1023, &size);
    if (!image) return nullptr;
    Object* tube = entParseLobj(image, size);
    // The image is only the loader's input.
    free(image);
    if (!tube) return nullptr;
    // The pointer is cleared after the mesh is freed, so that the delete does not meet a dangling
    // geometry.
    if (!tube->geometry || !geomSetArrays(tube->geometry, PATHDEFORM_TUBE_ARRAYS)) {
        geomFree(tube->geometry);
        tube->geometry = nullptr;
        delete tube;
        return nullptr;
    }
    geomRotate(tube->geometry, 90.0f, 0.0f, 0.0f);
    return tube;
}

Object* pathDeformCreateTube(Scene* scene, Entity* parent, Material* material, Material* shadowMaterial)
{
    Object* tube = pathDeformTubeObject();
    if (!tube) return nullptr;
    Geometry* geometry = tube->geometry;
    // Cloned after the re-lay and the turn, so both meshes agree in record layout, vertex order
    // and orientation.
    Geometry* source = geomClone(geometry);
    if (!source) {
        geomFree(geometry);
        tube->geometry = nullptr;
        delete tube;
        return nullptr;
    }
    tube->sourceGeometry = source;
    geomUpdateVBO(geometry, 0, geometry->vertexCount);
    geomUpdateVBO(source, 0, source->vertexCount);
    tube->parent = parent;
    if (scene) scnAddEntity(scene, tube);
    geometry->surfaces[0]->material = material;
    geometry->surfaces[0]->shadowMaterial = shadowMaterial;
    return tube;
}

void pathDeformBuildPath(Geometry* path, uint32_t a, uint32_t b, double t)
{
    const float xAxis[3] = {1.0f, 0.0f, 0.0f};
    float prev[3] = {0.0f, 0.0f, 0.0f};
    // Runs 1025 times: i = 0 only seeds prev for the first tangent, and i = 1 to 1024 write
    // vertices 0 to 1023. The angle 2h makes a full turn in 1023 steps, so i = 1024 lands on the
    // angle of i = 1 and the path closes on itself.
    for (uint32_t i = 0; i <= PATHDEFORM_POINTS; i++) {
        double h = (double)((float)i / 1023.0f) * M_PI;
        float p[3] = {(float)(1.5 * sin(2.0 * h)), (float)(1.5 * cos(2.0 * h)), 0.0f};
        double phi = 8.0 * h + t;
        double c = cos(phi);
        float factor = (float)(0.99 + 0.01 * c);
        for (int k = 0; k < 3; k++) p[k] *= factor;
        // Tilts the ring about x by a wave of up to 25 degrees either way; a turns the whole ring
        // by quarter turns, so rings 0 and 1 stand at right angles.
        vec3RotateAxis(p, xAxis, (float)(25.0 * c + 90.0 * a));
        float n[3] = {p[0], p[1], p[2]};
        vec3Normalize(n);
        float tau[3] = {p[0] - prev[0], p[1] - prev[1], p[2] - prev[2]};
        vec3Normalize(tau);
        float beta[3] = {tau[1] * n[2] - tau[2] * n[1], tau[2] * n[0] - tau[0] * n[2], tau[0] * n[1] - tau[1] * n[0]};
        // beta is perpendicular to the tangent, so turning it about tau winds the strand around
        // the ring. Strands sit 120 degrees apart. The integer quotient steps in whole degrees: i
        // = 1 gives 2, i = 512 gives 1440 and i = 1024 gives 2880, which is eight full turns.
        vec3RotateAxis(beta, tau, (float)(120.0 * b + (double)(2880u * i / 1024u)));
        float w = (float)(0.9 + 0.2 * sin(phi));
        if (i >= 1) {
            float* q = geomCoord(path, i - 1);
            float* m = geomNormal(path, i - 1);
            for (int k = 0; k < 3; k++) {
                q[k] = p[k] + 0.05f * beta[k];
                // The stored normal is deliberately not of unit length: w runs from 0.7 to 1.1, so
                // its length runs from 0.21 to 0.33.
                m[k] = n[k] * 0.3f * w;
            }
        }
        for (int k = 0; k < 3; k++) prev[k] = p[k];
    }
    path->dirty = 1;
}

void pathDeformRun(ShaderProgram* program, Geometry** path, Object* tube, uint32_t a, uint32_t b, double t)
{
    if (!*path) *path = geomCreateExpandable(PATHDEFORM_POINTS, PATHDEFORM_POINTS, 1, GEOM_COORDS | GEOM_NORMAL);
    Geometry* geometry = tube ? tube->geometry : nullptr;
    Geometry* source = tube ? tube->sourceGeometry : nullptr;
    if (!*path || !geometry || !source || geometry->surfaces[0]->triangleCount == 0) return;
    pathDeformBuildPath(*path, a, b, t);
    geomUpdateVBO(*path, 0, PATHDEFORM_POINTS);
    // A program that failed to build (or to rebuild) runs nothing; binding it would only raise GL errors.
    if (!shaderUsable(program) || !source->vbo || !geometry->vbo || !(*path)->vbo) return;
    passProbeBegin(PASS_COMPUTE);
    shaderUse(program);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, source->vbo);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, geometry->vbo);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 2, (*path)->vbo);
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
    glDispatchCompute(geometry->vertexCount, 1, 1);
    // Makes the shader's writes visible to whatever uses the buffer next, such as the vertex fetch
    // of the draw.
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
    for (GLuint binding = 0; binding < 3; binding++) glBindBufferBase(GL_SHADER_STORAGE_BUFFER, binding, 0);
    passProbeEnd(PASS_COMPUTE);
    for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError())
        LOG_I("checkGlError", 117, "after %s() glError (0x%x)\n", "compute", e);
}
