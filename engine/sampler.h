// sampler.h - the fixed set of GL sampler objects that passes bind to texture units, made on first use.
// Kinds: 0 linear/repeat, 1 nearest/repeat, 2 linear/clamp, 3 nearest/clamp, 4 trilinear/clamp (S, T and R).
#pragma once
#include <stdint.h>

enum { SAMPLER_KIND_COUNT = 5 };

// The sampler of a kind, created on first use; 0 (nothing created) for a kind outside 0..4.
uint32_t samplerGet(int kind);
