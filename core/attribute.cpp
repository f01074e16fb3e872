// attribute.cpp - building and searching the attribute tree, and the copy functions of its bindings.
// Depends on core/log and core/ptrarray.
#include "core/attribute.h"

#include <stdlib.h>
#include <string.h>

#include "core/log.h"
#include "core/ptrarray.h"

float attributeDefaultData[4] = {0.0f, 0.0f, 0.0f, 0.0f};

static AttributeNode* g_root = nullptr;
// Nodes that hang from no parent: nothing else points at them, they are kept here so they live on.
static PtrArray g_unattached = {0, 0, nullptr};

AttributeNode* attributeRoot(void) { return g_root; }

void attributeCopyFloat(const void* source, void* destination)
{
    const float* s = (const float*)source;
    float* d = (float*)destination;
    d[0] = s[0];
}

void attributeSplatVec3(const void* source, void* destination)
{
    const float* s = (const float*)source;
    float* d = (float*)destination;
    d[0] = d[1] = d[2] = s[0];
}

void attributeSplatVec4(const void* source, void* destination)
{
    const float* s = (const float*)source;
    float* d = (float*)destination;
    d[0] = d[1] = d[2] = d[3] = s[0];
}

void attributeCopyVec3(const void* source, void* destination)
{
    const float* s = (const float*)source;
    float* d = (float*)destination;
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
}

void attributeCopyVec3W1(const void* source, void* destination)
{
    attributeCopyVec3(source, destination);
    ((float*)destination)[3] = 1.0f;
}

void attributeCopyVec4(const void* source, void* destination)
{
    attributeCopyVec3(source, destination);
    ((float*)destination)[3] = ((const float*)source)[3];
}

static int attributeHash(const char* text)
{
    int hash = 31;
    for (const char* c = text; *c; c++) hash += (signed char)*c;
    return hash;
}

// Index of the '/' that precedes the last component (a family's trailing '/' belongs to its name); -1 when
// there is none.
static long attributeNameSlash(const char* path)
{
    long end = (long)strlen(path);
    if (end > 0 && path[end - 1] == '/') end--;
    for (long i = end - 1; i >= 0; i--)
        if (path[i] == '/') return i;
    return -1;
}

AttributeNode* buildnode(const char* path, int type, void* data)
{
    if (!path) return nullptr;
    AttributeNode* node = (AttributeNode*)calloc(1, sizeof(AttributeNode));
    if (!node) return nullptr;
    node->data = data;
    node->type = type;
    node->path = strdup(path);
    node->name = strdup(strlen(path) == 1 ? "" : path + attributeNameSlash(path) + 1);
    if (!node->path || !node->name) {
        free(node->path);
        free(node->name);
        free(node);
        return nullptr;
    }
    node->nameHash = attributeHash(node->name);
    node->pathHash = attributeHash(node->path);
    LOG_I("buildnode", 59, "Built new node. Path <%s> name <%s>", node->path, node->name);
    return node;
}

AttributeNode* attributeFindNodeFrom(const char* path, AttributeNode* first)
{
    if (!path) return nullptr;
    for (AttributeNode* node = first; node; node = node->nextSibling) {
        if (strcmp(node->path, path) == 0) return node;
        if (node->type == ATTRIBUTE_FAMILY && node->firstChild) {
            AttributeNode* found = attributeFindNodeFrom(path, node->firstChild);
            if (found) return found;
        }
    }
    return nullptr;
}

AttributeNode* attributeFindNode(const char* path)
{
    LOG_I("attributeFindNode", 95, "Node path:<%s>", path ? path : "");
    return attributeFindNodeFrom(path, g_root);
}

// Keeps an unattached node reachable; frees it when even that fails, so nothing is half-registered.
static AttributeNode* attributeKeepUnattached(AttributeNode* node)
{
    if (ptrArrayPush(&g_unattached, node)) return node;
    free(node->path);
    free(node->name);
    free(node);
    return nullptr;
}

// parentsExist: the caller is building the families above a deeper path, shortest first, and has just found
// path missing, so every shorter prefix exists. Looking them up again changes nothing but made a deep path
// cost the cube of its depth (a bind path of a thousand '/' stalled a shader build for seconds).
static AttributeNode* addNode(const char* path, int type, void* data, bool parentsExist)
{
    const size_t length = path ? strlen(path) : 0;
    if (length <= 1) {
        LOG_E("attributeAddNode", 112, "Not allowed to insert new ROOT node");
        return nullptr;
    }
    const bool trailing = path[length - 1] == '/';
    if (type != ATTRIBUTE_FAMILY && trailing) {
        LOG_E("attributeAddNode", 124, "Value nodes' path can not end with trailing /");
        return nullptr;
    }
    if (type == ATTRIBUTE_FAMILY && !trailing) {
        LOG_E("attributeAddNode", 118, "Family nodes' path have to end with trailing /");
        return nullptr;
    }
    // The address is printed in the 32-bit form the text has always shown.
    LOG_I("attributeAddNode", 128, "New node: <%s> type:%d, data:0x%x", path, type, (unsigned)(uintptr_t)data);
    if (!g_root) {
        g_root = buildnode("/", ATTRIBUTE_FAMILY, nullptr);
        if (!g_root) return nullptr;
    }
    AttributeNode* existing = parentsExist ? nullptr : attributeFindNodeFrom(path, g_root);
    if (existing) {
        if (existing->type == ATTRIBUTE_FAMILY) {
            LOG_E("attributeAddNode", 142, "Rewriting family attribute using different type. Name:<%s> newtype:%d",
                  path, type);
            return nullptr;
        }
        existing->flags &= ~(uint32_t)ATTRIBUTE_FLAG_DEFAULT;
        existing->type = type;
        existing->data = data;
        return existing;
    }
    if (strchr(path, '/')) {
        LOG_I("attributeAddNode", 161, "Building parent directory structure for new node");
        // Every prefix up to and including a '/' (a family's own trailing '/' excepted) is a family.
        const size_t end = parentsExist ? 0 : trailing ? length - 1 : length;
        char* prefix = strdup(path);
        if (!prefix) return nullptr;
        for (size_t i = 0; i < end; i++) {
            if (path[i] != '/') continue;
            const char saved = prefix[i + 1];
            prefix[i + 1] = 0;
            const bool ok = attributeFindNodeFrom(prefix, g_root) || addNode(prefix, ATTRIBUTE_FAMILY, nullptr, true);
            prefix[i + 1] = saved;
            if (!ok) {
                free(prefix);
                return nullptr;
            }
        }
        free(prefix);
    }
    AttributeNode* node = buildnode(path, type, data);
    if (!node) return nullptr;
    const long slash = attributeNameSlash(path);
    if (slash < 0) return attributeKeepUnattached(node);
    // The parent path is the path cut after the '/' that precedes the name.
    char* parentPath = strndup(path, (size_t)slash + 1);
    AttributeNode* parent = parentPath ? attributeFindNodeFrom(parentPath, g_root) : nullptr;
    free(parentPath);
    if (!parent) return attributeKeepUnattached(node);
    LOG_I("attributeAddNode", 215, "adding node to parent node child list");
    node->parent = parent;
    node->nextSibling = parent->firstChild;
    parent->firstChild = node;
    return node;
}

AttributeNode* attributeAddNode(const char* path, int type, void* data) { return addNode(path, type, data, false); }
