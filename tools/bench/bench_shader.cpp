// bench_shader.cpp - CPU cost of uniform updates and program switches per frame: 1 000 programs of
// 20 uniforms each, set while not current (stored only) and while current (stored and sent at once).
#include <GL/glew.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "core/log.h"
#include "engine/gl_context.h"
#include "engine/mox_shader.h"

static const int kPrograms = 1000;
static const int kUniforms = 20;

static void quiet(const char*, size_t, void*) {}

// The 20 declarations every program carries: vec4 and float uniforms, all active in the shader.
static std::string declarations()
{
    std::string text;
    for (int u = 0; u < kUniforms; u++)
        text += (u % 2 ? "uniform vec4 u" : "uniform float u") + std::to_string(u) + ";\n";
    return text;
}

static std::vector<std::string> s_names;
static std::vector<ShaderProgram*> s_programs;
static bool s_gl = false;

// A hidden window and one real program; the 1 000 records share its GL name and locations, so every
// upload is a real GL call without linking 1 000 programs on a software rasteriser.
static bool openGl(GLuint* name)
{
    if (!getenv("DISPLAY") || glOpenContext(64, 64, 1) != 0) return false;
    std::string fs = "#version 450 core\nout vec4 c;\n" + declarations() + "void main() { c = vec4(0.0)";
    for (int u = 0; u < kUniforms; u++) fs += (u % 2 ? " + u" : " + vec4(u") + std::to_string(u) + (u % 2 ? "" : ")");
    fs += "; }\n";
    const char* vs = "#version 450 core\nvoid main() { gl_Position = vec4(0.0); }\n";
    GLuint v = glCreateShader(GL_VERTEX_SHADER), f = glCreateShader(GL_FRAGMENT_SHADER);
    const char* fsText = fs.c_str();
    glShaderSource(v, 1, &vs, nullptr);
    glShaderSource(f, 1, &fsText, nullptr);
    glCompileShader(v);
    glCompileShader(f);
    *name = glCreateProgram();
    glAttachShader(*name, v);
    glAttachShader(*name, f);
    glLinkProgram(*name);
    GLint linked = 0;
    glGetProgramiv(*name, GL_LINK_STATUS, &linked);
    return linked == GL_TRUE;
}

static void setUp()
{
    if (!s_programs.empty()) return;
    logSetSink(quiet, nullptr);
    logSetSinkOnly(1);
    GLuint name = 0;
    s_gl = openGl(&name);
    std::string text = declarations();
    for (int u = 0; u < kUniforms; u++) s_names.push_back("u" + std::to_string(u));
    for (int p = 0; p < kPrograms; p++) {
        ShaderProgram* program = (ShaderProgram*)calloc(1, sizeof(ShaderProgram));
        program->uniforms = hashtableCreate();
        program->fs = (Shader*)calloc(1, sizeof(Shader));
        program->fs->uniforms = shaderParseUniforms(text.c_str(), nullptr);
        program->glName = name;
        program->uniformErrorReported = 1;
        for (ShaderUniform** u = program->fs->uniforms; *u; u++)
            (*u)->location = s_gl ? glGetUniformLocation(name, (*u)->name) : -1;
        shaderRebuildUniformTable(program);
        s_programs.push_back(program);
    }
}

static void setAll(ShaderProgram* program, float t)
{
    const float v[4] = {t, t, t, 1};
    for (int u = 0; u < kUniforms; u++) {
        if (u % 2)
            shaderSetUniformVec4(program, s_names[u].c_str(), v);
        else
            shaderSetUniformFloat(program, s_names[u].c_str(), t);
    }
}

// 20 000 setter calls on programs that are not current: lookups and stores only.
static void BM_SetUniformsNotCurrent(benchmark::State& state)
{
    setUp();
    if (s_gl) shaderUse(nullptr);
    float t = 0;
    for (auto _ : state) {
        for (ShaderProgram* p : s_programs) setAll(p, t);
        t += 0.001f;
    }
    state.SetItemsProcessed(state.iterations() * kPrograms * kUniforms);
}
BENCHMARK(BM_SetUniformsNotCurrent)->Unit(benchmark::kMillisecond);

// One frame: each program made current (all 20 values sent) and then its 20 values set and sent again.
static void BM_FrameSwitchAndUpdate(benchmark::State& state)
{
    setUp();
    if (!s_gl) {
        state.SkipWithError("no GL context (run under xvfb-run)");
        return;
    }
    float t = 0;
    for (auto _ : state) {
        for (ShaderProgram* p : s_programs) {
            shaderUse(p);
            setAll(p, t);
        }
        shaderUse(nullptr);
        t += 0.001f;
    }
    state.SetItemsProcessed(state.iterations() * kPrograms);
}
BENCHMARK(BM_FrameSwitchAndUpdate)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
