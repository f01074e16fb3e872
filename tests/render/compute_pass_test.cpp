// compute_pass_test.cpp - on llvmpipe the generic compute pass refusing programs without a compute stage,
// unbinding its units, and writing its destination.
#include "render/compute_pass.h"

#include "engine/mox_shader.h"
#include "tests/render/render_fixture.h"
#include "tests/support/log_capture.h"

// Checks the generic compute pass through what it leaves behind: log text, texture unit bindings
// and destination pixels. Each test first clears a framebuffer to a known colour, runs the pass,
// then reads the SSR source texture back on the CPU. One test expects the cleared colour to
// survive; the other expects the light target's colour to arrive there.
class ComputePassGl : public DeferredCameraGl {};

TEST_F(ComputePassGl, ProgramsWithoutAComputeStageDispatchNothing)
{
    fbPush();
    fbSetCurrent(deferredTargets.ssrSource);
    // Marker value: any dispatch that wrote the destination would replace the 0.5 read back below.
    glClearColor(0.5f, 0.5f, 0.5f, 0.5f);
    glClear(GL_COLOR_BUFFER_BIT);
    fbPop();
    ShaderProgram* graphics = deferredState.programs[DEFERRED_COMPOSITE];
    for (ShaderProgram* program : {(ShaderProgram*)nullptr, graphics}) {
        // A fresh capture per program, so the null program's message cannot satisfy the check for
        // the graphics one.
        LogCapture log;
        deferredRenderTexturesCompute(program, nullptr, &camera, deferredTargets.deep, deferredTargets.ssrSource,
                                      (Texture*)nullptr);
        EXPECT_TRUE(log.contains("Invalid shader program. No compute shader bound")) << log.text;
        EXPECT_TRUE(log.contains("deferredRenderTexturesCompute")) << log.text;
    }
    std::vector<float> px = rtReadTexture(deferredTargets.ssrSourceTexture);
    EXPECT_FLOAT_EQ(rtPixel(px, 3, 3)[0], 0.5f);
    EXPECT_EQ(rtGlError(), (GLenum)GL_NO_ERROR);
}

TEST_F(ComputePassGl, GenericPassUnbindsItsUnitsAndWritesTheDestination)
{
    rtFillGbuffer(rtPlainFill(0.5f, 0.5f, 0.5f, 0, 0, -1, rtDepthOf(10, 0.1f, 100)));
    // The light is cleared after the G-buffer fill, because that fill also clears the light
    // target.
    fbPush();
    fbSetCurrent(deferredTargets.deepShadow);
    glClearColor(0.25f, 0.5f, 0.75f, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    fbPop();
    // The pre-pass copies the light of lit pixels into its destination.
    deferredRenderTexturesCompute(deferredState.compute[DEFERRED_CS_SSR_PREPASS], nullptr, &camera,
                                  deferredTargets.deep, deferredTargets.ssrSource, deferredTargets.aoTexture,
                                  deferredTargets.lightTexture, (Texture*)nullptr);
    glFinish();
    rtGlError();  // the pre-pass declares no locations 2 and 3: those raw uploads are refused by GL
    for (int u = 0; u < 4; u++) {
        glActiveTexture(GL_TEXTURE0 + u);
        // Starting at -1 makes a query that writes nothing fail the comparison with 0.
        GLint bound = -1, sampler = -1;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
        EXPECT_EQ(bound, 0) << u;
        EXPECT_EQ(sampler, 0) << u;
    }
    // The loop leaves unit 3 active.
    glActiveTexture(GL_TEXTURE0);
    std::vector<float> px = rtReadTexture(deferredTargets.ssrSourceTexture);
    // The far corner shows that the dispatch reaches the last column and row.
    const float* p = rtPixel(px, RT_W - 1, RT_H - 1);
    EXPECT_NEAR(p[0], 0.25f, 1e-3);
    EXPECT_NEAR(p[1], 0.5f, 1e-3);
    EXPECT_NEAR(p[2], 0.75f, 1e-3);
}
