// material.cpp - the template table (8192 buckets, the string hash of core/hashtable), template building,
// the noise textures and the texture-unit plan of matBind (units 7 and down; the caller owns 0 and up).
#include "scene/material.h"

#include <GL/glew.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "core/hashtable.h"
#include "core/log.h"
#include "core/random.h"
#include "core/resource.h"
#include "engine/image.h"
#include "engine/mox_shader.h"
#include "engine/mox_texture.h"
#include "engine/sampler.h"

// Keeps named prototypes of materials and hands out private copies of them, then turns a copy into
// GL state at draw time. matInitMaterials has to run first: it creates and fills the noise
// textures, builds the shader programs and registers each under a name. getMaterial then looks a
// name up and returns a copy that shares the template's program but has its own cube map slot.
// matBind makes that program current and attaches the shared noise textures and the copy's cube
// map, working from what the program's uniform table declares.
struct MaterialTemplateNode {
    char* name;
    Material* material;
    MaterialTemplateNode* next;
};

// Zeroed by static initialisation; the nodes and their current templates are freed at exit (copies belong to
// whoever asked for them).
static MaterialTemplateNode* matTemplateTable[HASHTABLE_BUCKETS];

namespace {
// Its destructor runs at program exit. The table is a plain pointer array with no destructor of
// its own, so its storage is still valid then. Shader programs are left alone, since several
// materials can point at one.
struct MaterialTableReleaser {
    ~MaterialTableReleaser()
    {
        // head is a reference to the bucket slot, so each step moves the table itself forward and
        // the bucket ends up null.
        for (MaterialTemplateNode*& head : matTemplateTable) {
            while (head) {
                MaterialTemplateNode* next = head->next;
                if (head->material) free(head->material->name);
                free(head->material);
                free(head->name);
                free(head);
                head = next;
            }
        }
    }
} materialTableReleaser;
}  // namespace

// Both stay null until matInitMaterials runs, and remain null afterwards if creation failed.
Texture* noiseR;
Texture* noiseRGBA;

// Seeding first makes the pixels the same on every run, whatever was drawn earlier. The order of
// draws within a pixel (r, then red, blue, alpha) is part of the result: reordering these lines
// changes both textures and everything drawn from the generator afterwards.
void matFillNoise(uint8_t* r, uint8_t* rgba)
{
    xorshiftSeed(1249219, 880833023, 363685288);
    const int pixels = MAT_NOISE_SIZE * MAT_NOISE_SIZE;
    for (int p = 0; p < pixels; p++) {
        r[p] = (uint8_t)xorshiftNext();
        rgba[p * 4 + 0] = (uint8_t)xorshiftNext();
        rgba[p * 4 + 2] = (uint8_t)xorshiftNext();
        rgba[p * 4 + 3] = (uint8_t)xorshiftNext();
    }
    // Green is not drawn but copied from red, 37 columns right and 17 rows down with wraparound.
    // The red of u = 250, v = 0 goes to column 287 % 256 = 31, row 17, which is texel 4383 and
    // byte 17533. The shift reaches every texel exactly once, and reading only red while writing
    // only green lets it work in place.
    for (int v = 0; v < MAT_NOISE_SIZE; v++) {
        for (int u = 0; u < MAT_NOISE_SIZE; u++) {
            int to = ((v + 17) % MAT_NOISE_SIZE) * MAT_NOISE_SIZE + (u + 37) % MAT_NOISE_SIZE;
            rgba[to * 4 + 1] = rgba[(v * MAT_NOISE_SIZE + u) * 4 + 0];
        }
    }
}

Material* matRegisterTemplate(const char* name, uint32_t flags, ShaderProgram* program)
{
    Material* m = (Material*)calloc(1, sizeof(Material));
    if (!m) return nullptr;
    m->flags = flags;
    m->name = strdup(name);
    m->program = program;
    uint32_t bucket = hashtableBucket(name);
    for (MaterialTemplateNode* n = matTemplateTable[bucket]; n; n = n->next) {
        // The node keeps its key and its place in the chain; only the template it points at
        // changes, so later getMaterial calls copy the new one.
        if (strcmp(n->name, name) == 0) {
            // The old template stays allocated: earlier copies still point at it.
            n->material = m;
            return m;
        }
    }
    MaterialTemplateNode* node = (MaterialTemplateNode*)calloc(1, sizeof(MaterialTemplateNode));
    if (!node) return m;
    // The key is a separate copy from the material's name because the node outlives a replaced
    // template, and the two are freed separately at exit.
    node->name = strdup(name);
    node->material = m;
    node->next = matTemplateTable[bucket];
    matTemplateTable[bucket] = node;
    return m;
}

// The zeroed allocation leaves the cube map null and the report flag clear, so the caller sets its
// own cube map before drawing. Null also comes back when the allocation fails.
Material* MaterialManager::getMaterial(const char* name)
{
    MaterialTemplateNode* found = nullptr;
    // A null name skips the hash and the comparison, and is reported like an unknown one.
    if (name) {
        for (MaterialTemplateNode* n = matTemplateTable[hashtableBucket(name)]; n; n = n->next) {
            if (strcmp(n->name, name) == 0) {
                found = n;
                break;
            }
        }
    }
    if (!found || !found->material) {
        LOG_E("getMaterial", 39, "Failed to acquire maternal <%s>\\n", name ? name : "(null)");
        return nullptr;
    }
    const Material* t = found->material;
    Material* m = (Material*)calloc(1, sizeof(Material));
    if (!m) return nullptr;
    m->flags = t->flags;
    m->name = strdup(t->name);
    m->program = t->program;
    // Points at the template current at this moment; registering the name again later changes
    // neither this pointer nor the copied program.
    m->templ = found->material;
    return m;
}

// A declared sampler whose location GL knows; looked up in the program's own table, so a program without it
// neither logs a missing uniform nor gains a placeholder.
static bool matProgramSamples(ShaderProgram* program, const char* name, bool needLocation)
{
    if (!program || !program->uniforms) return false;
    StringHashNode* node = hashtableFind(program->uniforms, name);
    if (!node || !node->value) return false;
    return !needLocation || ((ShaderUniform*)node->value)->location >= 0;
}

// Units are handed out only to samplers that are present, so there are no gaps. With both, R gets
// 7, RGBA gets 6 and the result is 2; with RGBA alone it gets 7 and the result is 1.
int matBindNoiseTextures(ShaderProgram* program)
{
    int unit = 7;
    if (matProgramSamples(program, "s_NoiseR", true)) {
        txtBindUnit(program, "s_NoiseR", unit, noiseR, samplerGet(SAMPLER_LINEAR_REPEAT));
        unit--;
    }
    if (matProgramSamples(program, "s_NoiseRGBA", true)) {
        txtBindUnit(program, "s_NoiseRGBA", unit, noiseRGBA, samplerGet(SAMPLER_LINEAR_REPEAT));
        unit--;
    }
    // Texture unit 0 is made active again, so a caller's next plain glBindTexture does not replace
    // a noise texture.
    glActiveTexture(GL_TEXTURE0);
    return 7 - unit;
}

// A null material returns before any GL call, so the previously current program stays in use.
void matBind(Material* material)
{
    if (!material) return;
    ShaderProgram* program = material->program;
    // A program whose build failed is absent: nothing is made current for the material's draws.
    if (!shaderUsable(program)) {
        shaderUse(nullptr);
        return;
    }
    shaderUse(program);
    int used = matBindNoiseTextures(program);
    if (matProgramSamples(program, "s_TextureReflectionCubemap", false)) {
        // The cube map takes the next unit below the noise: 5 after two noise textures, 7 after
        // none.
        int unit = 7 - used;
        Texture* cube = material->reflectionCubemap;
        // Without a cube map the unit gets none (reads give black) instead of a null dereference.
        if (!cube && !material->missingCubemapReported) {
            LOG_W("matBind", 151, "Material <%s> samples a reflection cube map but has none",
                  material->name ? material->name : "");
            // The flag lives in the material, so the warning appears once per copy rather than
            // once per draw.
            material->missingCubemapReported = 1;
        }
        shaderSetUniformInt(program, "s_TextureReflectionCubemap", unit);
        // glBindTexture acts on the active unit, so the unit is selected first; glBindSampler
        // takes the unit number directly.
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_CUBE_MAP, txtGLName(cube));
        glBindSampler(unit, samplerGet(SAMPLER_TRILINEAR_CLAMP));
        glActiveTexture(GL_TEXTURE0);
    }
}

// The five-stage terrain programs: built stage by stage, linked, and registered without a reload callback so
// that file changes do not rebuild them. A failed build is kept as the failed record (never null).
static ShaderProgram* matBuildTessellatedProgram(const char* folder, const char* defines)
{
    std::string base = std::string("shaders/materials/") + folder + "flatterrain";
    Shader* vs = shaderBuildVertexFromFile((base + ".vsh").c_str(), defines);
    Shader* fs = shaderBuildFragmentFromFile((base + ".fsh").c_str(), defines);
    TessellationPair* tess = (TessellationPair*)calloc(1, sizeof(TessellationPair));
    if (tess) {
        tess->tcs = shaderBuildGenericFromFile((base + ".tcsh").c_str(), GL_TESS_CONTROL_SHADER, defines);
        tess->tes = shaderBuildGenericFromFile((base + ".tesh").c_str(), GL_TESS_EVALUATION_SHADER, defines);
    }
    Shader* gs = shaderBuildGenericFromFile((base + ".gsh").c_str(), GL_GEOMETRY_SHADER, defines);
    ShaderProgram* program = shaderBuildProgram(vs, fs, tess, gs);
    if (!program) return nullptr;
    // Entries may be null, for instance both tessellation stages when their pair could not be
    // allocated, so the loops below test each one.
    Shader* stages[5] = {program->vs, program->fs, program->gs, tess ? tess->tcs : nullptr, tess ? tess->tes : nullptr};
    for (Shader* s : stages) {
        if (s && s->path) resRegister(s->path, nullptr, program);
    }
    for (Shader* s : stages) {
        if (!s) continue;
        for (uint32_t i = 0; i < s->includes.count; i++) {
            if (s->includes.items[i]) resRegister(s->includes.items[i], nullptr, program);
        }
    }
    return program;
}

static ShaderProgram* matLoadTwoStage(const char* vsFile, const char* fsFile, const char* defines)
{
    std::string vs = std::string("shaders/materials/") + vsFile;
    std::string fs = std::string("shaders/materials/") + fsFile;
    return shaderLoadProgram(vs.c_str(), fs.c_str(), nullptr, nullptr, nullptr, defines);
}

static Texture* matCreateNoiseTexture(uint32_t type)
{
    Texture* t = txtCreate(MAT_NOISE_SIZE, MAT_NOISE_SIZE, type);
    if (!t) LOG_E("matInitMaterials", 200, "Failed to create a noise texture");
    return t;
}

void matInitMaterials(void)
{
    // Lets linear filtering blend across cube face edges instead of showing a seam there.
    glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);

    noiseR = matCreateNoiseTexture(IMG_R8);
    noiseRGBA = matCreateNoiseTexture(IMG_RGBA8);
    // Both images are needed together, because one matFillNoise call interleaves its draws between
    // them.
    if (noiseR && noiseRGBA && noiseR->images[0] && noiseRGBA->images[0]) {
        matFillNoise((uint8_t*)noiseR->images[0]->pixels, (uint8_t*)noiseRGBA->images[0]->pixels);
    } else {
        // The generator still advances as it would, so later users draw the same values.
        uint8_t* r = (uint8_t*)malloc(MAT_NOISE_SIZE * MAT_NOISE_SIZE);
        uint8_t* rgba = (uint8_t*)malloc(MAT_NOISE_SIZE * MAT_NOISE_SIZE * 4);
        if (r && rgba) matFillNoise(r, rgba);
        free(r);
        free(rgba);
    }
    // Has to follow the fill, which writes to the image pixels in memory.
    if (noiseR) txtSetupForGL(noiseR);
    if (noiseRGBA) txtSetupForGL(noiseRGBA);

    // Each define ends in a newline because a preprocessor directive takes up its whole line.
    static const char* const shadow = "#define SHADOWMAP_PASS\n";
    static const char* const geometry = "#define HAS_GEOMETRY_SHADER\n";
    static const char* const geometryShadow = "#define HAS_GEOMETRY_SHADER\n#define SHADOWMAP_PASS\n";

    matRegisterTemplate("flat", 0, matLoadTwoStage("0texture.vsh", "0texture.fsh", nullptr));
    matRegisterTemplate("cubemap", 1, matLoadTwoStage("cubemap.vsh", "cubemap.fsh", nullptr));
    matRegisterTemplate("shadowmap", 0, matLoadTwoStage("shadowmap.vsh", "shadowmap.fsh", shadow));
    matRegisterTemplate("flatterrain", 2, matBuildTessellatedProgram("", geometry));
    matRegisterTemplate("flatterrain_shadowmap", 2, matBuildTessellatedProgram("", geometryShadow));
    // Loads the same files as "flat", also without defines; the id 3 instead of 0 sets the two
    // templates apart.
    matRegisterTemplate("flat_pathdeform", 3, matLoadTwoStage("0texture.vsh", "0texture.fsh", nullptr));
    matRegisterTemplate("flat_pathdeform_shadowmap", 3, matLoadTwoStage("0texture.vsh", "0texture.fsh", shadow));
    static const char* const instanced[4] = {"cube_instancing", "line_particle", "ribbon_particle", "quad_instancing"};
    // Each kind yields two templates from one vertex file: "line_particle" loads
    // 0texture_line_particle.vsh for flat_line_particle and flat_line_particle_shadowmap. The
    // names may be temporaries, since matRegisterTemplate duplicates them.
    for (const char* kind : instanced) {
        std::string vs = std::string("0texture_") + kind + ".vsh";
        std::string name = std::string("flat_") + kind;
        matRegisterTemplate(name.c_str(), 0, matLoadTwoStage(vs.c_str(), "0texture.fsh", nullptr));
        matRegisterTemplate((name + "_shadowmap").c_str(), 0, matLoadTwoStage(vs.c_str(), "0texture.fsh", shadow));
    }
    matRegisterTemplate("zq2018_screendeform", 2, matBuildTessellatedProgram("zq2018/", geometry));
    matRegisterTemplate("zq2018_screendeform_shadowmap", 2, matBuildTessellatedProgram("zq2018/", geometryShadow));
}
