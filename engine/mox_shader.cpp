// mox_shader.cpp - stage builders, program linking, the uniform table and uploads, attribute binding.
// Values live in the records; GL gets them at once only while the program is current, else at shaderUse.
#include "engine/mox_shader.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <set>
#include <string>

#include "core/log.h"
#include "core/math.h"
#include "core/resource.h"
#include "engine/editor_log.h"
#include "engine/geometry.h"
#include "engine/gl_command.h"
#include "engine/gl_context.h"

// Turns shader files into linked GL programs, stores the values of their uniforms and replaces
// programs in place when a source changes. The stage builders feed shaderBuildProgram, which links
// and locates the uniforms; the load functions also register files so that shaderReloadProgram
// runs for them. A table in each program maps names to uniform records owned by the stages, plus
// placeholders that only the table holds. Setters write to the record and reach GL at once only
// for shaderCurrent; shaderUse sends the table on a switch. A ShaderProgram pointer survives a
// reload, pointers to its stages and uniforms may not.
#define SHADER_SOURCE "engine/mox_shader"

ShaderProgram* shaderCurrent = nullptr;
int shaderNextId = 0;

static const char* orEmpty(const char* text) { return text ? text : "<empty>"; }

// Answers 1 for failure and 0 for success, so that the value can be stored as compileFailed and
// or-ed into a program's failed bits. The compile log goes to both the engine log and the editor.
int shaderstatus(uint32_t shader)
{
    GLint compiled = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled) return 0;
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    if (length > 0) {
        char* log = (char*)calloc((size_t)length + 1, 1);
        if (log) {
            glGetShaderInfoLog(shader, length, nullptr, log);
            LOG_I("shaderstatus", 63, "Could not compile shader:%s", log);
            editor_log_append(g_editorLog, "%s", log);
            free(log);
        }
    }
    return 1;
}

void checkGlError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    glLogErrorsV("checkGlError", 90, format, args);
    va_end(args);
}

// Creates the GL shader, compiles the assembled text and scans its uniforms; frees text.
static void shaderCompileText(Shader* shader, GLenum type, char* text, const char* defines)
{
    // The text is only handed to GL here: each builder calls glCompileShader itself afterwards,
    // and text remains the builder's until shaderScanText frees it.
    shader->glName = glCreateShader(type);
    std::vector<std::string> parts = shaderAssembleSources(text, defines);
    // Room for three pieces, the most that shaderAssembleSources may return. The pointers lead
    // into parts, which can go at the end of the function because glShaderSource copies the
    // strings.
    const GLchar* strings[3];
    for (size_t i = 0; i < parts.size(); i++) strings[i] = parts[i].c_str();
    glShaderSource(shader->glName, (GLsizei)parts.size(), strings, nullptr);
}

// Reads the uniform declarations from the preprocessed text rather than from GL, so it does not
// depend on the compile result. It consumes text, so this must be the last use of it.
static void shaderScanText(Shader* shader, char* text)
{
    int count = 0;
    shader->uniforms = shaderParseUniforms(text, &count);
    free(text);
}

Shader* shaderBuildVertexFromFile(const char* path, const char* defines)
{
    Shader* shader = (Shader*)calloc(1, sizeof(Shader));
    if (!shader) return nullptr;
    char* text = shaderPreprocessInclude(path, &shader->includes);
    if (!text) {
        LOG_E("shaderBuildVertexFromFile", 324, "Failed to load shader source from <%s>", path ? path : "<null>");
        // A missing source still gives a record, with glName 0 and no path; shaderAttach turns
        // that into a failed program. A null return means that memory ran out.
        return shader;
    }
    LOG_I("shaderBuildVertexFromFile", 341, "Loaded vertex shader source from:%s", path);
    shaderCompileText(shader, GL_VERTEX_SHADER, text, defines);
    LOG_I("shaderBuildVertexFromFile", 367, "Compiling shader");
    glCompileShader(shader->glName);
    LOG_I("shaderBuildVertexFromFile", 369, "Shader status");
    shader->compileFailed = shaderstatus(shader->glName);
    shaderScanText(shader, text);
    shader->path = strdup(path);
    // This copy of the defines is what shaderRebuild passes on for all stages of the program.
    shader->defines = defines ? strdup(defines) : nullptr;
    LOG_I("shaderBuildVertexFromFile", 378, "Done");
    return shader;
}

Shader* shaderBuildFragmentFromFile(const char* path, const char* defines)
{
    Shader* shader = (Shader*)calloc(1, sizeof(Shader));
    if (!shader) return nullptr;
    char* text = shaderPreprocessInclude(path, &shader->includes);
    if (!text) {
        LOG_E("shaderBuildFragmentFromFile", 258, "Failed to load shader source from <%s>", path ? path : "<null>");
        return shader;
    }
    LOG_I("shaderBuildFragmentFromFile", 275, "Compiling shader from file:%s", path);
    shaderCompileText(shader, GL_FRAGMENT_SHADER, text, defines);
    glCompileShader(shader->glName);
    shader->compileFailed = shaderstatus(shader->glName);
    shaderScanText(shader, text);
    shader->path = strdup(path);
    LOG_I("shaderBuildFragmentFromFile", 306, "Done");
    return shader;
}

Shader* shaderBuildGenericFromFile(const char* path, GLenum type, const char* defines)
{
    // Checked before anything is allocated; apart from lack of memory, an unsupported type is the
    // one case that returns null.
    switch (type) {
    case GL_FRAGMENT_SHADER:
    case GL_VERTEX_SHADER:
    case GL_GEOMETRY_SHADER:
    case GL_TESS_EVALUATION_SHADER:
    case GL_TESS_CONTROL_SHADER:
    case GL_COMPUTE_SHADER: break;
    default: LOG_E("shaderBuildGenericFromFile", 407, "Incorrect shader type:0x%x", type); return nullptr;
    }
    Shader* shader = (Shader*)calloc(1, sizeof(Shader));
    if (!shader) return nullptr;
    // Stored before the load, unlike in the vertex and fragment builders, so a stage with a
    // missing source still knows its file. A compute program can then still be registered and
    // rebuilt.
    shader->path = path ? strdup(path) : nullptr;
    char* text = shaderPreprocessInclude(path, &shader->includes);
    if (!text) {
        LOG_E("shaderBuildGenericFromFile", 420, "Failed to load shader source from <%s>", path ? path : "<null>");
        return shader;
    }
    LOG_I("shaderBuildGenericFromFile", 424, "Loaded shader source from:%s", path);
    shaderCompileText(shader, type, text, defines);
    LOG_I("shaderBuildGenericFromFile", 450, "Compiling shader");
    glCompileShader(shader->glName);
    LOG_I("shaderBuildGenericFromFile", 452, "Shader status");
    shader->compileFailed = shaderstatus(shader->glName);
    shaderScanText(shader, text);
    shader->defines = defines ? strdup(defines) : nullptr;
    LOG_I("shaderBuildGenericFromFile", 460, "Done");
    return shader;
}

// The zeroed fields are the starting state: no GL name, nothing failed, not usable. The table is
// made here because shaderUse and the setters work on it without a null check.
static ShaderProgram* shaderNewProgram(void)
{
    ShaderProgram* program = (ShaderProgram*)calloc(1, sizeof(ShaderProgram));
    if (!program) return nullptr;
    program->uniforms = hashtableCreate();
    if (!program->uniforms) {
        free(program);
        return nullptr;
    }
    // Each record takes a number, also the temporary one built during a reload; the reloaded
    // program keeps its old id.
    program->id = shaderNextId++;
    return program;
}

static int shaderGlNameOrAbsent(const Shader* shader) { return shader ? (int)shader->glName : -1; }

// A present stage whose source was missing has no GL shader: attaching name 0 would only raise a GL
// error, and a program linked without it would pass for good, so it counts as a failed build instead.
static void shaderAttach(ShaderProgram* program, Shader* shader)
{
    // Failures of the stages add up in the program, whatever the link says later.
    program->failed |= (uint32_t)shader->compileFailed;
    if (shader->glName)
        glAttachShader(program->glName, shader->glName);
    else
        program->failed |= 1;
}

static void shaderLocateUniforms(ShaderProgram* program, Shader* shader)
{
    // Locations belong to one link of one program. A name declared in two stages has a record in
    // each, and both get the same location; a uniform that the linker dropped gets -1 and is
    // skipped on upload.
    if (!shader || !shader->uniforms) return;
    for (ShaderUniform** u = shader->uniforms; *u; u++)
        (*u)->location = glGetUniformLocation(program->glName, (*u)->name);
}

// Reads the link status; on failure logs the link log (function and line of the caller) and sets bit 0.
static bool shaderLinked(ShaderProgram* program, const char* function, int line)
{
    GLint linked = 0;
    glGetProgramiv(program->glName, GL_LINK_STATUS, &linked);
    if (linked == GL_TRUE) return true;
    GLint length = 0;
    glGetProgramiv(program->glName, GL_INFO_LOG_LENGTH, &length);
    if (length > 0) {
        char* log = (char*)calloc((size_t)length + 1, 1);
        if (log) {
            glGetProgramInfoLog(program->glName, length, nullptr, log);
            logPrint(LOG_INFO, function, line, "Could not link program:%s", log);
            free(log);
        }
    }
    program->failed |= 1;
    return false;
}

// Returns null only when no record can be allocated, so callers have to look at failed and usable.
// The program takes over the stages and the pair, which shaderFreeProgram later frees, so a Shader
// must not be shared between programs.
ShaderProgram* shaderBuildProgram(Shader* vs, Shader* fs, TessellationPair* tess, Shader* gs)
{
    ShaderProgram* program = shaderNewProgram();
    if (!program) return nullptr;
    program->vs = vs;
    program->fs = fs;
    program->tess = tess;
    program->gs = gs;
    LOG_I("shaderBuildProgram", 715, "Assembling from VS:%d, FS:%d, GS:%d TS:%d:%d", shaderGlNameOrAbsent(vs),
          shaderGlNameOrAbsent(fs), shaderGlNameOrAbsent(gs), shaderGlNameOrAbsent(tess ? tess->tcs : nullptr),
          shaderGlNameOrAbsent(tess ? tess->tes : nullptr));
    program->glName = glCreateProgram();
    // Stages are attached only when both vertex and fragment are present; tessellation and
    // geometry depend on that pair.
    if (vs && fs) {
        shaderAttach(program, vs);
        shaderAttach(program, fs);
        if (tess) {
            if (tess->tcs) shaderAttach(program, tess->tcs);
            if (tess->tes) shaderAttach(program, tess->tes);
        }
        if (gs) shaderAttach(program, gs);
    }
    glLinkProgram(program->glName);
    if (!shaderLinked(program, "shaderBuildProgram", 755)) {
        // The linker's message names no file: say which sources the program was made of.
        std::string sources;
        for (const Shader* stage : {vs, fs, tess ? tess->tcs : nullptr, tess ? tess->tes : nullptr, gs})
            if (stage && stage->path) sources += (sources.empty() ? "" : ", ") + std::string(stage->path);
        if (!sources.empty()) LOG_W("shaderBuildProgram", 757, "Program of %s is not linked", sources.c_str());
        return program;
    }
    // Linking may succeed with a missing stage left out, so the link status is not enough: failed,
    // which shaderAttach sets, has to be 0 too.
    program->usable = program->failed == 0;
    LOG_I("shaderBuildProgram", 774, "Program linked successfuly:%d. Checking uniform locations...", program->glName);
    shaderLocateUniforms(program, vs);
    shaderLocateUniforms(program, fs);
    shaderLocateUniforms(program, gs);
    if (tess) {
        shaderLocateUniforms(program, tess->tcs);
        shaderLocateUniforms(program, tess->tes);
    }
    shaderRebuildUniformTable(program);
    return program;
}

ShaderProgram* shaderBuildProgramCompute(Shader* cs)
{
    if (!cs) return nullptr;
    ShaderProgram* program = shaderNewProgram();
    if (!program) return nullptr;
    program->cs = cs;
    LOG_I("shaderBuildProgramCompute", 806, "Assembling from:%d", cs->glName);
    program->glName = glCreateProgram();
    shaderAttach(program, cs);
    glLinkProgram(program->glName);
    if (!shaderLinked(program, "shaderBuildProgramCompute", 827)) return program;
    program->usable = program->failed == 0;
    LOG_I("shaderBuildProgramCompute", 839, "Program linked successfuly:%d. Checking uniform locations...",
          program->glName);
    shaderLocateUniforms(program, cs);
    shaderRebuildUniformTable(program);
    return program;
}

static void shaderRegisterStage(ShaderProgram* program, const Shader* shader)
{
    if (shader && shader->path) resRegister(shader->path, shaderReloadProgram, program);
}

static void shaderRegisterIncludes(ShaderProgram* program, const Shader* shader)
{
    if (!shader) return;
    for (uint32_t i = 0; i < shader->includes.count; i++)
        if (shader->includes.items[i]) resRegister(shader->includes.items[i], shaderReloadProgram, program);
}

ShaderProgram* shaderLoadProgram(const char* vsPath, const char* fsPath, const char* tcsPath, const char* tesPath,
                                 const char* gsPath, const char* defines)
{
    Shader* vs = shaderBuildVertexFromFile(vsPath, defines);
    Shader* fs = fsPath ? shaderBuildFragmentFromFile(fsPath, defines) : nullptr;
    TessellationPair* tess = nullptr;
    // Tessellation needs both paths; with only one given the program is built without it.
    if (tcsPath && tesPath) {
        tess = (TessellationPair*)calloc(1, sizeof(TessellationPair));
        if (tess) {
            tess->tcs = shaderBuildGenericFromFile(tcsPath, GL_TESS_CONTROL_SHADER, defines);
            tess->tes = shaderBuildGenericFromFile(tesPath, GL_TESS_EVALUATION_SHADER, defines);
        }
    }
    Shader* gs = gsPath ? shaderBuildGenericFromFile(gsPath, GL_GEOMETRY_SHADER, defines) : nullptr;
    ShaderProgram* program = shaderBuildProgram(vs, fs, tess, gs);
    if (!program) return nullptr;
    // Registered whatever the outcome: a failed build comes back through a reload once its files are fixed.
    // Stages without a path (source missing) and names the archive serves are not registered.
    const Shader* stages[5] = {vs, fs, gs, tess ? tess->tcs : nullptr, tess ? tess->tes : nullptr};
    // The program itself is passed as user data, which is how shaderReloadProgram learns what to
    // rebuild.
    for (const Shader* stage : stages) shaderRegisterStage(program, stage);
    for (const Shader* stage : stages) shaderRegisterIncludes(program, stage);
    return program;
}

ShaderProgram* shaderLoadProgramCompute(const char* path, const char* defines)
{
    ShaderProgram* program = shaderBuildProgramCompute(shaderBuildGenericFromFile(path, GL_COMPUTE_SHADER, defines));
    if (program) shaderRegisterStage(program, program->cs);
    return program;
}

// The six stage slots in the order fragment, vertex, compute, geometry, tessellation control,
// tessellation evaluation.
static void shaderStagesOf(const ShaderProgram* program, Shader* stages[6])
{
    // A reload pairs old and new stages by index, so slot i has to mean the same stage in both
    // arrays.
    stages[0] = program->fs;
    stages[1] = program->vs;
    stages[2] = program->cs;
    stages[3] = program->gs;
    stages[4] = program->tess ? program->tess->tcs : nullptr;
    stages[5] = program->tess ? program->tess->tes : nullptr;
}

static const char* shaderPathOf(const Shader* shader) { return shader ? shader->path : nullptr; }

// Builds the program again from the same files and defines; null when there is nothing to build from.
static ShaderProgram* shaderRebuild(const ShaderProgram* old)
{
    if (old->vs && old->fs) {
        // A stage whose source was missing kept no path: without the vertex path there is nothing to load.
        if (!old->vs->path) {
            LOG_E("shaderReloadProgram", 493, "Program %d has no vertex shader path to rebuild from", old->id);
            return nullptr;
        }
        // All stages were built with the same defines; only the vertex stage keeps them.
        const bool tess = old->tess && old->tess->tcs && old->tess->tes;
        return shaderLoadProgram(old->vs->path, old->fs->path, tess ? old->tess->tcs->path : nullptr,
                                 tess ? old->tess->tes->path : nullptr, shaderPathOf(old->gs), old->vs->defines);
    }
    if (old->cs) {
        if (!old->cs->path) {
            LOG_E("shaderReloadProgram", 499, "Program %d has no compute shader path to rebuild from", old->id);
            return nullptr;
        }
        return shaderLoadProgramCompute(old->cs->path, old->cs->defines);
    }
    return nullptr;
}

static void shaderUnregisterIncludes(ShaderProgram* program, const Shader* shader)
{
    for (uint32_t j = 0; j < shader->includes.count; j++)
        if (shader->includes.items[j]) resUnregister(shader->includes.items[j], shaderReloadProgram, program);
}

// Placeholder records (names the stages lack) live only in the table; frees them and empties the table.
static void shaderFreePlaceholders(ShaderProgram* program)
{
    // Ownership is decided by pointer: a record in no stage's list was made by
    // shaderFindUniformByName. The stage lists must therefore still exist, so callers run this
    // before freeing the stages.
    Shader* stages[6];
    shaderStagesOf(program, stages);
    std::set<ShaderUniform*> owned;
    for (Shader* stage : stages)
        if (stage && stage->uniforms)
            for (ShaderUniform** u = stage->uniforms; *u; u++) owned.insert(*u);
    for (int b = 0; b < HASHTABLE_BUCKETS; b++)
        for (StringHashNode* node = program->uniforms->heads[b]; node; node = node->next)
            if (!owned.count((ShaderUniform*)node->value)) shaderFreeUniform((ShaderUniform*)node->value);
    hashtableClear(program->uniforms);
}

// Frees a stage's record with its texts and uniform records (whose bindings go with them); its GL shader
// is left alone.
static void shaderFreeStageRecord(Shader* shader)
{
    if (!shader) return;
    free(shader->path);
    free(shader->defines);
    strarrayClear(&shader->includes);
    shaderFreeUniformList(shader->uniforms);
    free(shader);
}

// Called with the program as user data for a registered file. It builds a complete second program
// from the stored paths, then either discards it and keeps the old shaders, or moves its contents
// into the old record, so that program pointers held elsewhere stay valid.
void shaderReloadProgram(void* user)
{
    ShaderProgram* old = (ShaderProgram*)user;
    if (!old) return;
    ShaderProgram* fresh = shaderRebuild(old);
    if (!fresh) return;
    Shader* oldStages[6];
    Shader* newStages[6];
    shaderStagesOf(old, oldStages);
    shaderStagesOf(fresh, newStages);

    if (fresh->failed) {
        // The old shaders keep running; they now watch the files of the attempted build, including any
        // include file that the edit added.
        LOG_I("shaderReloadProgram", 507, "Replacing resource for shader id %d with %d. Keeping old shader running",
              old->glName, fresh->glName);
        for (int i = 0; i < 6; i++) {
            Shader* o = oldStages[i];
            Shader* n = newStages[i];
            if (!o) continue;
            // Unregistering reads the names in includes, so it has to come before the clear.
            shaderUnregisterIncludes(old, o);
            strarrayClear(&o->includes);
            if (o->path) resUnregister(o->path, shaderReloadProgram, old);
            if (!n) continue;  // the attempt lacks this stage (its source path was missing)
            for (uint32_t j = 0; j < n->includes.count; j++) strarraySet(&o->includes, j, n->includes.items[j]);
            // Only the pointer array is freed, not the strings now listed in the old stage;
            // zeroing the record keeps shaderFreeProgram from clearing them a second time.
            free(n->includes.items);
            n->includes = StringArray{0, 0, nullptr};
        }
        // The old record reports the failure of the attempt, while its glName and usable stay as
        // they were, so drawing can go on with the old GL program.
        old->failed = fresh->failed;
        old->uniformErrorReported = fresh->uniformErrorReported;
        // Registrations made while loading the attempt carry fresh as user data. They are handed
        // to old before fresh is freed, or a later file change would call back with a dead
        // pointer.
        resRetargetUser(shaderReloadProgram, fresh, old);
        // The attempt is not used again: its records go (with any bindings of its uniforms).
        shaderFreeProgram(fresh);
        return;
    }

    LOG_I("shaderReloadProgram", 565, "Replacing shader id %d with %d", old->glName, fresh->glName);
    // Must come before the loop below frees the stages, whose lists tell placeholders from owned
    // records.
    shaderFreePlaceholders(old);
    for (Shader* o : oldStages) {
        if (!o) continue;
        shaderUnregisterIncludes(old, o);
        if (o->path) resUnregister(o->path, shaderReloadProgram, old);
        // The uniform records are freed with the stage, which removes their attribute bindings. The
        // replaced GL shaders and program are not deleted.
        shaderFreeStageRecord(o);
    }
    // The tessellation stages went in the loop as slots 4 and 5; this releases only the pair that
    // held them.
    free(old->tess);
    old->vs = fresh->vs;
    old->fs = fresh->fs;
    old->cs = fresh->cs;
    old->gs = fresh->gs;
    old->tess = fresh->tess;
    old->glName = fresh->glName;
    old->failed = fresh->failed;
    old->uniformErrorReported = fresh->uniformErrorReported;
    old->usable = fresh->usable;
    resRetargetUser(shaderReloadProgram, fresh, old);
    // The table was emptied along with the placeholders and is now filled from the new stages.
    // Values stored in the old records are not copied.
    shaderRebuildUniformTable(old);
    // The vehicle's stages now belong to old; only its own record and table go.
    hashtableDestroy(fresh->uniforms);
    free(fresh);
    // A current program stays current with its new GL program and values, not the replaced one.
    if (shaderCurrent == old) {
        // shaderUse returns at once for the program that is already current, so the pointer is
        // cleared to force the bind and the upload.
        shaderCurrent = nullptr;
        shaderUse(old);
    }
    editor_log_append(g_editorLog, "%s", "Shader reloaded successfully\n");
}

static void shaderInsertStage(ShaderProgram* program, const Shader* shader)
{
    if (!shader || !shader->uniforms) return;
    for (ShaderUniform** u = shader->uniforms; *u; u++) hashtableInsert(program->uniforms, (*u)->name, *u);
}

// Points the table at the records of the present stages. The clear would lose sight of
// placeholders, so they have to be freed beforehand with shaderFreePlaceholders.
void shaderRebuildUniformTable(ShaderProgram* program)
{
    if (!program) return;
    hashtableClear(program->uniforms);
    shaderInsertStage(program, program->fs);
    shaderInsertStage(program, program->vs);
    shaderInsertStage(program, program->gs);
    shaderInsertStage(program, program->cs);
    if (program->tess) {
        shaderInsertStage(program, program->tess->tcs);
        shaderInsertStage(program, program->tess->tes);
    }
}

static const char* shaderStagePath(const Shader* shader) { return shader ? orEmpty(shader->path) : "<empty>"; }

ShaderUniform* shaderFindUniformByName(ShaderProgram* program, const char* name, uint32_t type)
{
    if (!program || !name) return nullptr;
    StringHashNode* node = hashtableFind(program->uniforms, name);
    if (node) return (ShaderUniform*)node->value;
    LOG_I("shaderFindUniformByName", 1561, "No uniform <%s> in shader program <%d> <%s:%s:%s:%s>", name,
          program->glName, shaderStagePath(program->vs), shaderStagePath(program->fs), shaderStagePath(program->gs),
          shaderStagePath(program->cs));
    // A placeholder takes the values for a name that no stage declares: location -1 stops uploads,
    // and since it is in the table the message above appears once per name, not on every set. A
    // successful reload throws it away, and a name that the new source declares then gets a real
    // record.
    ShaderUniform* u = shaderCreateUniform(name, type, 1, 0, 64);
    if (!u) return nullptr;
    u->location = -1;
    if (!hashtableInsert(program->uniforms, name, u)) {
        shaderFreeUniform(u);
        return nullptr;
    }
    return u;
}

// Stores bytes into the record, cut to its storage, and sends n elements when the program is current.
static void shaderSetValue(ShaderProgram* program, const char* name, uint32_t type, const void* value, size_t bytes,
                           int n)
{
    ShaderUniform* u = shaderFindUniformByName(program, name, type);
    if (!u) return;
    // A value larger than the record (another type, an unread array size) is cut, never written past it.
    size_t stored = bytes < u->valueSize ? bytes : u->valueSize;
    if (stored) memcpy(u->value, value, stored);
    // For a program that is not current the value waits in the record until shaderUse sends it.
    if (program == shaderCurrent) shaderUpdateGLUniformValueArray(program, u, n);
}

void shaderSetUniformFloat(ShaderProgram* program, const char* name, float value)
{
    shaderSetValue(program, name, UNIFORM_FLOAT, &value, sizeof(value), 1);
}

void shaderSetUniformInt(ShaderProgram* program, const char* name, int value)
{
    shaderSetValue(program, name, UNIFORM_INT, &value, sizeof(value), 1);
}

void shaderSetUniformVec2(ShaderProgram* program, const char* name, const float* value)
{
    shaderSetValue(program, name, UNIFORM_VEC2, value, 8, 1);
}

void shaderSetUniformVec3(ShaderProgram* program, const char* name, const float* value)
{
    shaderSetValue(program, name, UNIFORM_VEC3, value, 12, 1);
}

void shaderSetUniformVec4(ShaderProgram* program, const char* name, const float* value)
{
    shaderSetValue(program, name, UNIFORM_VEC4, value, 16, 1);
}

void shaderSetUniformVec4x3(ShaderProgram* program, const char* name, const float* value)
{
    // Three vec4 in one call, 3 x 16 = 48 bytes. If the record holds a single vec4 of 16 bytes,
    // only 16 are stored and the upload lowers n from 3 to 1.
    shaderSetValue(program, name, UNIFORM_VEC4, value, 48, 3);
}

void shaderSetUniformMat4(ShaderProgram* program, const char* name, const float* matrix)
{
    // Callers pass the matrix by rows; the record holds the transposed form, by columns, because
    // the upload passes GL_FALSE for GL's own transposition.
    float transposed[16];
    mat4Transpose(matrix, transposed);
    shaderSetValue(program, name, UNIFORM_MAT4, transposed, sizeof(transposed), 1);
}

// Sends the stored value with the glUniform calls, which act on the GL program in use, so program
// must be bound. n counts array elements, not components.
void shaderUpdateGLUniformValueArray(ShaderProgram* program, ShaderUniform* u, int n)
{
    if (!program || !u || u->location == -1) return;
    // Never more elements than the record holds, so GL reads only inside the storage.
    uint32_t size = uniformTypeSize(u->type);
    // A 64-byte record of 4-byte floats holds 16 elements, so an n of 20 is lowered to 16. A type
    // size of 0 gives 0, and nothing is uploaded.
    int held = size ? (int)(u->valueSize / size) : 0;
    if (n > held) n = held;
    const GLint location = u->location;
    switch (u->type) {
    case UNIFORM_FLOAT:
        if (n > 0) glUniform1fv(location, n, (const GLfloat*)u->value);
        break;
    case UNIFORM_INT:
    case UNIFORM_SAMPLER2D:
    case UNIFORM_SAMPLERCUBE:
        if (n > 0) glUniform1iv(location, n, (const GLint*)u->value);
        break;
    case UNIFORM_UINT:
        if (n > 0) glUniform1uiv(location, n, (const GLuint*)u->value);
        break;
    case UNIFORM_VEC2:
        if (n > 0) glUniform2fv(location, n, (const GLfloat*)u->value);
        break;
    case UNIFORM_VEC3:
        if (n > 0) glUniform3fv(location, n, (const GLfloat*)u->value);
        break;
    case UNIFORM_VEC4:
        if (n > 0) glUniform4fv(location, n, (const GLfloat*)u->value);
        break;
    case UNIFORM_MAT3:
        if (n > 0) glUniformMatrix3fv(location, n, GL_FALSE, (const GLfloat*)u->value);
        break;
    case UNIFORM_MAT4:
        if (n > 0) glUniformMatrix4fv(location, n, GL_FALSE, (const GLfloat*)u->value);
        break;
    case UNIFORM_IMAGE2D: break;  // the callers bind image units themselves
    default:
        LOG_E("shaderUpdateGLUniformValueArray", 1513, "Unknown uniform type:%d for uniform name:<%s>", (int)u->type,
              u->name);
        break;
    }
    if (glGetError() != GL_NO_ERROR) {
        char activeName[1024] = {0};
        GLint activeSize = 0;
        GLenum activeType = 0;
        glGetActiveUniform(program->glName, (GLuint)location, sizeof(activeName), nullptr, &activeSize, &activeType,
                           activeName);
        logPlain("ERROR for uniform SP:%d : Uniform:%s (%s), size:%d, type:0x%x, ID:%d\n", program->glName, activeName,
                 u->name, activeSize, activeType, location);
    }
    // Runs for the first update that gets here in a program without failures; the flag is set
    // whether or not an error was found, so later updates skip the check.
    if (program->failed == 0 && program->uniformErrorReported == 0) {
        checkGlError("UpdateUniformValue:%s (program:%s, %s)", u->name, shaderStagePath(program->vs),
                     shaderStagePath(program->fs));
        program->uniformErrorReported = 1;
    }
}

void shaderUse(ShaderProgram* program)
{
    if (!program) {
        glUseProgram(0);
        shaderCurrent = nullptr;
        return;
    }
    // Nothing needs sending here: while the program is current, the setters upload each change
    // themselves.
    if (program == shaderCurrent) return;
    shaderCurrent = program;
    glUseProgram(program->glName);
    // glUseProgram has to come first, as the uploads go to the bound program. Each record is sent
    // with its full element count, since values set while another program was current exist only
    // in the records.
    for (int b = 0; b < HASHTABLE_BUCKETS; b++)
        for (StringHashNode* node = program->uniforms->heads[b]; node; node = node->next) {
            ShaderUniform* u = (ShaderUniform*)node->value;
            shaderUpdateGLUniformValueArray(program, u, u->count);
        }
}

// Connects the geometry's vertex buffer to the program's inputs by name. mask lets a caller leave
// out arrays that the geometry has. The result is recorded in the geometry's vertex array object,
// which stays bound afterwards.
void shaderSetAttributesFromGeometry(ShaderProgram* program, Geometry* geometry, uint32_t mask)
{
    noxAssertMainThread(SHADER_SOURCE, 1058);
    if (!program || !geometry) {
        LOG_E("shaderSetAttributesFromGeometry", 1060, "No %s to bind attributes from",
              program ? "geometry" : "program");
        return;
    }
    GLint position = glGetAttribLocation(program->glName, "vPosition");
    GLint texcoord = glGetAttribLocation(program->glName, "vTexcoord");
    GLint normal = glGetAttribLocation(program->glName, "vNormal");
    GLint color = glGetAttribLocation(program->glName, "vColor");
    GLint attribute[4];
    char attributeName[] = "vAttributeX";
    for (int i = 0; i < 4; i++) {
        // sizeof counts the terminator and gives 12, so index 10 is the X; replacing it yields
        // vAttribute0 to vAttribute3.
        attributeName[sizeof(attributeName) - 2] = (char)('0' + i);
        attribute[i] = glGetAttribLocation(program->glName, attributeName);
    }
    if (geometry->dirty || geometry->vbo == 0) {
        LOG_W("shaderSetAttributesFromGeometry", 1073,
              "Geometry %d was marked as <dirty>. Allocating GPU buffers...\\n", geometry->vbo);
        // Comes before the binds, since vao and vbo are read afterwards and may be set by this
        // call.
        geomUpdateVBO(geometry, 0, geometry->vertexCount);
    }
    // Array object first, then buffer: glVertexAttribPointer records the buffer bound at that
    // moment in the bound array object.
    glBindVertexArray(geometry->vao);
    glBindBuffer(GL_ARRAY_BUFFER, geometry->vbo);
    mask &= geometry->arrays;
    GeomLayout layout;
    // Offsets follow from all arrays stored in a vertex, not from the masked selection; passing
    // mask here would shift them.
    geomLayout(geometry->arrays, &layout);
    const GLsizei stride = (GLsizei)geometry->stride;
    for (int i = 0; i < 4; i++) {
        if (attribute[i] == -1) continue;
        uint32_t bits = mask & GEOM_ATTR_BITS(i);
        if (!bits) {
            // A disabled input reads GL's constant attribute value instead of a pointer left from
            // an earlier setup.
            glDisableVertexAttribArray((GLuint)attribute[i]);
            continue;
        }
        // Float wins over unsigned int, and any bit that remains means unsigned byte. With
        // GL_FALSE integers arrive as unscaled floats, a byte of 255 as 255.0.
        GLenum type = (bits & (GEOM_ATTR_F32 << i))   ? GL_FLOAT
                      : (bits & (GEOM_ATTR_U32 << i)) ? GL_UNSIGNED_INT
                                                      : GL_UNSIGNED_BYTE;
        glVertexAttribPointer((GLuint)attribute[i], 1, type, GL_FALSE, stride,
                              (const void*)(uintptr_t)layout.attribute[i]);
        glEnableVertexAttribArray((GLuint)attribute[i]);
    }
    const struct {
        GLint location;
        uint32_t bit;
        GLint components;
        uint32_t offset;
    } standard[4] = {{position, GEOM_COORDS, 3, layout.coords},
                     {texcoord, GEOM_TCOORDS0, 2, layout.tcoords0},
                     {normal, GEOM_NORMAL, 3, layout.normal},
                     {color, GEOM_COLOR, 4, layout.color}};
    for (const auto& a : standard) {
        if (a.location == -1) continue;
        if (mask & a.bit) {
            glVertexAttribPointer((GLuint)a.location, a.components, GL_FLOAT, GL_FALSE, stride,
                                  (const void*)(uintptr_t)a.offset);
            glEnableVertexAttribArray((GLuint)a.location);
        } else {
            glDisableVertexAttribArray((GLuint)a.location);
        }
    }
}

void shaderSetOrthoProjection(ShaderProgram* program, float x, float y, float near, float width, float height,
                              float depth)
{
    // The three factors are reciprocals of width, height and depth, so none of these may be 0.
    const float l = 1.0f / ((x + width) - x);
    const float o = 1.0f / ((y + height) - y);
    const float g = 1.0f / ((near + depth) - near);
    // Written by rows with the translation in the fourth column: index 11 moves z by -1.
    // shaderSetUniformMat4 transposes both matrices.
    float modelview[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -1, 0, 0, 0, 1};
    float projection[16] = {0};
    // Maps x to x + width onto -1 to 1: for x = 0 and width = 800 the scale 0.0025 and the offset
    // -1 take 0 to -1 and 800 to 1. The y row works alike.
    projection[0] = 2 * l;
    projection[3] = -((x + width) + x) * l;
    projection[5] = 2 * o;
    projection[7] = -((y + height) + y) * o;
    // Depth is mapped onto 0 to 1, not -1 to 1: near = 1 and depth = 4 give g = 0.25 and an offset
    // of -0.25, so 1 becomes 0 and 5 becomes 1.
    projection[10] = g;
    projection[11] = -g * near;
    projection[15] = 1;
    shaderSetUniformMat4(program, "mModelview", modelview);
    shaderSetUniformMat4(program, "mProjection", projection);
}

// Deletes the GL shader as well, unlike shaderFreeStageRecord. While it is still attached to a
// program, GL only marks it and removes it when that program goes.
void shaderFreeStage(Shader* shader)
{
    if (!shader) return;
    if (shader->glName) glDeleteShader(shader->glName);
    shaderFreeStageRecord(shader);
}

void shaderFreeProgram(ShaderProgram* program)
{
    if (!program) return;
    // Otherwise shaderCurrent would point at freed memory and the deleted GL program would stay in
    // use.
    if (shaderCurrent == program) shaderUse(nullptr);
    Shader* stages[6];
    shaderStagesOf(program, stages);
    // Needs the stage lists and the table, so it precedes the freeing of both.
    shaderFreePlaceholders(program);
    hashtableDestroy(program->uniforms);
    for (Shader* stage : stages) shaderFreeStage(stage);
    free(program->tess);
    if (program->glName) glDeleteProgram(program->glName);
    free(program);
}
