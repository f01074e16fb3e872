// composite.h - the full-screen pass: a program drawn over a whole framebuffer (or the window) with input
// textures bound to units 0, 1, ... as "s_texture0", "s_texture1", ...; the basic step of every post pass.
#pragma once

struct Framebuffer;
struct ShaderProgram;
struct Texture;
struct Geometry;

// Most inputs one composite binds: the uniform name carries a single digit.
enum { COMPOSITE_MAX_TEXTURES = 10 };

// Draws program over target (null = the default framebuffer at the render size) with the textures given,
// the list ending with a null texture; 1 when drawn, 0 when the target is not complete.
int compositeTextures(Framebuffer* target, ShaderProgram* program, Texture* first, ...);
// The same with a null-terminated texture list.
int composite(Framebuffer* target, ShaderProgram* program, Texture* const* textures);
// The 1 x 1 quad the composite draws (made on first use).
Geometry* compositeQuad(void);
