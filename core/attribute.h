// attribute.h - the attribute tree: named values addressed by '/'-separated paths, to which shader
// uniforms are bound ("bind:" comments). Families are directories (their paths end with '/'); the root
// is the family "/", made on first use. Only paths that begin with "/" hang from the root; others are
// built unattached. Nodes are never removed. The binding of uniforms to nodes is engine/attribute_binding.
#pragma once
#include <stdint.h>

enum AttributeType {
    ATTRIBUTE_FAMILY = 0,
    ATTRIBUTE_FLOAT = 1,
    ATTRIBUTE_VEC3 = 3,
    ATTRIBUTE_VEC4 = 4,
};

// flags bit 0: the node was created as a default by a binding.
enum { ATTRIBUTE_FLAG_DEFAULT = 1 };

struct AttributeNode {
    AttributeNode* parent;       // null for the root and for unattached nodes
    AttributeNode* nextSibling;  // next node in the parent's child list
    AttributeNode* firstChild;   // head of the child list, newest first (families only)
    char* name;                  // owned; last path component, a family keeps its trailing '/'; "" for the root
    char* path;                  // owned copy of the full path
    int nameHash;                // 31 + the sum of the name's bytes as signed chars
    int pathHash;                // 31 + the sum of the path's bytes as signed chars
    uint32_t flags;
    void* data;  // the value storage, owned by whoever added the node
    int type;    // AttributeType
};

// Moves a node's floats into a uniform's value storage.
typedef void (*AttributeCopyFunction)(const void* source, void* destination);
void attributeCopyFloat(const void* source, void* destination);   // d[0] := s[0]
void attributeSplatVec3(const void* source, void* destination);   // d[0..2] := s[0]
void attributeSplatVec4(const void* source, void* destination);   // d[0..3] := s[0]
void attributeCopyVec3(const void* source, void* destination);    // d[0..2] := s[0..2]
void attributeCopyVec3W1(const void* source, void* destination);  // d[0..2] := s[0..2], d[3] := 1
void attributeCopyVec4(const void* source, void* destination);    // d[0..3] := s[0..3]

// The shared, zeroed block of four floats that every default node points at.
extern float attributeDefaultData[4];

// A new unattached node with a copy of path; null when path is null or memory runs out.
AttributeNode* buildnode(const char* path, int type, void* data);
// Depth first over the sibling chain from first (children before the next sibling); null when no
// node's path equals path.
AttributeNode* attributeFindNodeFrom(const char* path, AttributeNode* first);
// Searches from the root; null when nothing matches or there is no root yet.
AttributeNode* attributeFindNode(const char* path);
// Adds (or retypes) the node of path, building its missing parent families; null when refused: the root
// or an empty path, a value path ending in '/', a family path not ending in '/', a family that exists.
AttributeNode* attributeAddNode(const char* path, int type, void* data);
// The root family, or null before the first node was added.
AttributeNode* attributeRoot(void);
