// sampler.h - the fixed set of GL sampler objects that every pass binds to texture units, made on first use,
// and the one way a pass puts a texture with its sampler on a unit for a program's sampler uniform.
#pragma once
#include <stdint.h>

struct ShaderProgram;
struct Texture;

enum SamplerKind {
    SAMPLER_LINEAR_REPEAT = 0,
    SAMPLER_NEAREST_REPEAT = 1,
    SAMPLER_LINEAR_CLAMP = 2,
    SAMPLER_NEAREST_CLAMP = 3,
    SAMPLER_TRILINEAR_CLAMP = 4,  // mip-mapped; clamps S, T and R (cube maps)
    SAMPLER_SHADOW_COMPARE = 5,   // linear, clamp, depth compare GL_GREATER (shadow maps)
    SAMPLER_KIND_COUNT = 6,
};

// The sampler of a kind, created on first use; 0 (nothing created) for a kind outside the table.
uint32_t samplerGet(int kind);

// Makes unit active and binds the 2D texture (none for null) with sampler (0: the texture's own state) to
// it, then points the program's sampler uniform at the unit. The unit stays active.
void txtBindUnit(ShaderProgram* program, const char* uniform, int unit, const Texture* texture, uint32_t sampler);
// The same for a sampler at a fixed location of the current program (the compute interface).
void txtBindUnitAt(int location, int unit, const Texture* texture, uint32_t sampler);
