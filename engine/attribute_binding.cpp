// attribute_binding.cpp - the binding list of uniforms to attribute nodes and the copy-function choice.
// Depends on core/attribute and core/log.
#include "engine/attribute_binding.h"

#include <stdlib.h>

#include "core/log.h"

// Head of a singly linked list that owns its records: they are allocated when a uniform is bound
// and freed only in attributeRemoveBindingsOfUniform.
static AttributeBinding* g_bindings = nullptr;

AttributeBinding* attributeBindings(void) { return g_bindings; }

// Uniform types that a missing path may get a default node for: float, int, uint, vec2, vec3, vec4,
// sampler2D and samplerCube.
enum { ATTRIBUTE_DEFAULT_UNIFORM_TYPES = 0x33F };

// A float node spreads over a whole vector, a vec4 loses its w in a vec3, and a vec3 gets w = 1 in
// a vec4. Other uniform types have no copy function here.
AttributeCopyFunction attributeCopyFunctionFor(int nodeType, uint32_t uniformType)
{
    switch (uniformType) {
    case UNIFORM_FLOAT:
        if (nodeType == ATTRIBUTE_FLOAT || nodeType == ATTRIBUTE_VEC3 || nodeType == ATTRIBUTE_VEC4)
            return attributeCopyFloat;
        return nullptr;
    case UNIFORM_VEC3:
        if (nodeType == ATTRIBUTE_FLOAT) return attributeSplatVec3;
        if (nodeType == ATTRIBUTE_VEC3 || nodeType == ATTRIBUTE_VEC4) return attributeCopyVec3;
        return nullptr;
    case UNIFORM_VEC4:
        if (nodeType == ATTRIBUTE_FLOAT) return attributeSplatVec4;
        if (nodeType == ATTRIBUTE_VEC3) return attributeCopyVec3W1;
        if (nodeType == ATTRIBUTE_VEC4) return attributeCopyVec4;
        return nullptr;
    default: return nullptr;
    }
}

// The record joins the list only once node and copy function are known, so a failure leaves the
// list untouched. Uniform->binding is not written here, and binding a uniform twice gives two
// records.
AttributeBinding* attributeBindToShaderProgramUniform(const char* path, ShaderUniform* uniform)
{
    if (!path || !uniform) return nullptr;
    AttributeBinding* binding = (AttributeBinding*)calloc(1, sizeof(AttributeBinding));
    if (!binding) return nullptr;
    AttributeNode* node = attributeFindNode(path);
    if (!node) {
        LOG_I("attributeBindToShaderProgramUniform", 324,
              "Attribute <%s> not found. Creating default for uniform type. ", path);
        // Uniform types are bits, so one test against the mask covers the whole set.
        if (uniform->type & ATTRIBUTE_DEFAULT_UNIFORM_TYPES) {
            node = attributeAddNode(path, ATTRIBUTE_FLOAT, attributeDefaultData);
            if (node) node->flags |= ATTRIBUTE_FLAG_DEFAULT;
        }
        if (!node) {
            LOG_E("attributeBindToShaderProgramUniform", 331,
                  "Failed to find of create attribute node for <%s> and uniform <%s> of type %d", path, uniform->name,
                  (int)uniform->type);
            free(binding);  // nothing points at it
            return nullptr;
        }
    }
    // Runs for a default node too. If the pair is refused, only the record is freed; a node just
    // added stays in the tree.
    AttributeCopyFunction copy = attributeCopyFunctionFor(node->type, uniform->type);
    if (!copy) {
        LOG_E("attributeBindToShaderProgramUniform", 370,
              "Combination of attribute type and uniform type is not supported. <%s> Attribute:%d Uniform:%d", path,
              node->type, (int)uniform->type);
        free(binding);
        return nullptr;
    }
    binding->node = node;
    binding->uniform = uniform;
    binding->copy = copy;
    binding->next = g_bindings;
    g_bindings = binding;
    return binding;
}

// Call it before the uniform is freed, or the list keeps records pointing at it.
int attributeRemoveBindingsOfUniform(ShaderUniform* uniform)
{
    if (!uniform) return 0;
    int removed = 0;
    // Walks the links rather than the records, so removing the head needs no special case.
    for (AttributeBinding** link = &g_bindings; *link;) {
        AttributeBinding* binding = *link;
        if (binding->uniform == uniform) {
            *link = binding->next;
            free(binding);
            removed++;
        } else {
            // Moves on only past a record that stays; after a removal the link already holds the
            // next one.
            link = &binding->next;
        }
    }
    uniform->binding = nullptr;
    return removed;
}
