// mox_shader.h - shader stages and programs built from files, the uniform table by name with cached
// values uploaded while the program is current, attribute binding from a geometry, ortho projection.
//
// Failure rule, used by every caller: a program is never null and never freed. shaderLoadProgram and
// shaderLoadProgramCompute always return the record, registered for hot reload like any other; when a
// stage source is missing, a stage does not compile or the link fails, its `failed` is non-zero (the
// reason is logged when it is built, compile logs also go to the editor log). Callers treat a program
// that shaderUsable() refuses as absent: they neither make it current nor draw or dispatch with it, and
// log nothing more (its failure was logged once). Holders keep the pointer: shaderReloadProgram rebuilds
// the record in place, so a failed program becomes usable once its files are fixed, and a usable program
// whose rebuild fails keeps running. Every function here also takes a null program safely (shaderUse(null) means "none", setters
// and attribute binding do nothing); null only comes from running out of memory.
#pragma once
#include <GL/glew.h>
#include <stdint.h>

#include "core/hashtable.h"
#include "engine/shader_source.h"
#include "engine/uniform_types.h"

struct Geometry;

// One compiled stage.
struct Shader {
    uint32_t glName;           // 0 when the source was not loaded
    char* path;                // owned
    int compileFailed;         // 1 when compilation failed
    char* defines;             // owned, or null
    StringArray includes;      // paths of the included files
    ShaderUniform** uniforms;  // declaration order, null-terminated
};

struct TessellationPair {
    Shader* tes;  // evaluation stage
    Shader* tcs;  // control stage
};

struct ShaderProgram {
    Shader* vs;
    Shader* fs;
    Shader* cs;
    Shader* gs;
    TessellationPair* tess;
    uint32_t glName;
    uint32_t failed;            // OR of the stages' compileFailed, bit 0 also for a failed link or a missing stage
                                // (of the last build: a failed rebuild sets it on a program that keeps running)
    int uniformErrorReported;   // the first upload of a good program has looked for GL errors
    int id;                     // from shaderNextId
    StringHashTable* uniforms;  // name -> ShaderUniform
    int usable;                 // 1 while glName is a program linked from stages that all built; kept by a
                                // failed rebuild, set by a successful one
};

// The program in use (null = none); changed only by shaderUse.
extern ShaderProgram* shaderCurrent;
// Id of the next program built.
extern int shaderNextId;

// 1 when the shader failed to compile (its log is logged and appended to the editor log).
int shaderstatus(uint32_t shader);
// Logs every pending GL error with the formatted text.
void checkGlError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Stage builders: expand, assemble with the defines, compile and scan the uniforms of one file.
Shader* shaderBuildVertexFromFile(const char* path, const char* defines);
Shader* shaderBuildFragmentFromFile(const char* path, const char* defines);
// Any of the six GL stage types; null for another type.
Shader* shaderBuildGenericFromFile(const char* path, GLenum type, const char* defines);

// Links the stages; always returns the record (see `failed`).
ShaderProgram* shaderBuildProgram(Shader* vs, Shader* fs, TessellationPair* tess, Shader* gs);
// Links a compute stage; always returns the record for a stage, null for a null stage.
ShaderProgram* shaderBuildProgramCompute(Shader* cs);
// The usual way to make a program (every path but the vertex one may be null); the record also when the
// build failed (see the failure rule above). Its stage and include files are registered for reload.
ShaderProgram* shaderLoadProgram(const char* vsPath, const char* fsPath, const char* tcsPath, const char* tesPath,
                                 const char* gsPath, const char* defines);
// A compute program from one file, the record also when the build failed; the file is registered for reload.
ShaderProgram* shaderLoadProgramCompute(const char* path, const char* defines);
// 1 when the program can be drawn or dispatched with: the one check every caller makes before use.
static inline int shaderUsable(const ShaderProgram* program) { return program != nullptr && program->usable; }
// The hot-reload callback registered for every stage and include file of a loaded program (nothing polls
// the registry during a run: whoever notices a change calls it on the main thread). Rebuilds the program
// from the same files and the vertex (or compute) stage's defines. When the rebuild fails, the program
// keeps its GL program, stages and uniform table, takes the new `failed`, and watches the attempt's stage
// and include files. When it succeeds, the program keeps its address, `id` and table object and takes
// the new stages and GL program: the old stages' records, registrations and attribute bindings go, the
// table holds the new records (values zeroed), "Shader reloaded successfully" goes to the editor log,
// and a current program is made current again with its new GL program. Replaced GL objects are kept.
void shaderReloadProgram(void* program);

// Refills the name table from the stages (fs, vs, gs, cs, tcs, tes: a later stage's record wins).
void shaderRebuildUniformTable(ShaderProgram* program);
// The record of a name; a missing name is logged once and gets a placeholder record (location -1).
ShaderUniform* shaderFindUniformByName(ShaderProgram* program, const char* name, uint32_t type);

// Setters: store the value in the record (never more than its storage holds) and send it at once only
// when the program is current.
void shaderSetUniformFloat(ShaderProgram* program, const char* name, float value);
void shaderSetUniformInt(ShaderProgram* program, const char* name, int value);
void shaderSetUniformVec2(ShaderProgram* program, const char* name, const float* value);
void shaderSetUniformVec3(ShaderProgram* program, const char* name, const float* value);
void shaderSetUniformVec4(ShaderProgram* program, const char* name, const float* value);
// Three vec4 (twelve floats), for uniforms declared as vec4 NAME[3].
void shaderSetUniformVec4x3(ShaderProgram* program, const char* name, const float* value);
// A row-major matrix, stored transposed so that GL receives it column by column.
void shaderSetUniformMat4(ShaderProgram* program, const char* name, const float* matrix);

// Sends the first n elements of a record's value to GL by its type (never more than it holds).
void shaderUpdateGLUniformValueArray(ShaderProgram* program, ShaderUniform* uniform, int n);
// Makes a program current and sends all its values (null: no program).
void shaderUse(ShaderProgram* program);
// Points the program's vertex attributes at the geometry's arrays in mask, uploading a dirty geometry first.
void shaderSetAttributesFromGeometry(ShaderProgram* program, Geometry* geometry, uint32_t mask);
// Sets "mModelview" and "mProjection" for the box [x, x + width] x [y, y + height] x [near, near + depth].
void shaderSetOrthoProjection(ShaderProgram* program, float x, float y, float near, float width, float height,
                              float depth);

// Frees a stage with its GL shader, texts and uniform records; null is ignored.
void shaderFreeStage(Shader* shader);
// Frees a program with its stages, placeholder records and GL program (clears shaderCurrent if it is); null
// ignored. The loaders never do (programs live until exit); tests release what they built.
void shaderFreeProgram(ShaderProgram* program);
