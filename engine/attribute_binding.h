// attribute_binding.h - bindings of shader uniforms to attribute-tree nodes (core/attribute), made for each
// uniform whose declaration carries a "bind:" comment. A binding records the node, the uniform and the copy
// function that would move the node's value into the uniform's storage; nothing walks the list to copy.
// It lives here, beside the uniform records, because the core layer knows no shader types.
#pragma once
#include <stdint.h>

#include "core/attribute.h"
#include "engine/uniform_types.h"

struct AttributeBinding {
    AttributeBinding* next;
    AttributeNode* node;
    ShaderUniform* uniform;
    AttributeCopyFunction copy;  // source = node data, destination = the uniform's value storage
};

// Binds the uniform to the node of path, adding a default node (type float, the shared default block) when
// there is none and the uniform's type allows one; the new binding is pushed at the front of the list. Null
// (after an error line) when no node can be found or made or the pair of types has no copy function.
AttributeBinding* attributeBindToShaderProgramUniform(const char* path, ShaderUniform* uniform);
// The copy function for a node type and a uniform type; null for a pair that is not supported.
AttributeCopyFunction attributeCopyFunctionFor(int nodeType, uint32_t uniformType);
// Every binding, newest first.
AttributeBinding* attributeBindings(void);
// Removes and frees every binding of the uniform and clears its binding field; returns how many went.
int attributeRemoveBindingsOfUniform(ShaderUniform* uniform);
