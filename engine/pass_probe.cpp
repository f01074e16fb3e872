// pass_probe.cpp - the one hook the pass marks call.
#include "engine/pass_probe.h"

#include <stddef.h>

// Forwards each begin or end mark to one installed hook, along with the user pointer stored beside
// it. The names are indexed by PassFamily, so their order must follow the enum.
const char* const passFamilyNames[PASS_FAMILIES] = {"shadow",  "gbuffer", "lights",    "ao_ssr",
                                                    "compute", "post",    "composite", "clear"};

static PassProbeHook s_hook = nullptr;
static void* s_user = nullptr;

void passProbeSetHook(PassProbeHook hook, void* user)
{
    s_hook = hook;
    // Clearing the hook also drops the user pointer.
    s_user = hook ? user : nullptr;
}

void passProbeBegin(PassFamily family)
{
    if (s_hook) s_hook(family, 1, s_user);
}

void passProbeEnd(PassFamily family)
{
    if (s_hook) s_hook(family, 0, s_user);
}
