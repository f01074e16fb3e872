// attribute_test.cpp - the attribute tree: families built for a path, siblings newest first, retyping, the
// four refusals, unattached relative paths, names and hashes, the copy functions and the log lines.
#include "core/attribute.h"

#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "tests/support/log_capture.h"

namespace {

// The message part of a log line as the log writes it.
std::string line(const char* func, int number, const std::string& message)
{
    // The number is padded to four places, so buildnode with 59 starts as [buildnode :   59]. Just
    // the prefix passes through the fixed buffer; the message is joined as a string and may have
    // any length. Colour codes are left out, so callers search for the result inside the log
    // instead of comparing whole lines.
    char prefix[128];
    snprintf(prefix, sizeof prefix, "[%s : %4d]\"", func, number);
    return prefix + message + "\"";
}

// Follows firstChild and then nextSibling, so the result shows the order of the list itself, which
// the tests compare exactly. family is read at once and must not be null; a childless family gives
// an empty vector.
std::vector<std::string> childPaths(const AttributeNode* family)
{
    std::vector<std::string> paths;
    for (const AttributeNode* n = family->firstChild; n; n = n->nextSibling) paths.push_back(n->path);
    return paths;
}

// No test here clears the tree, yet this one expects the root to be built and others expect its
// exact child list. Those expectations hold only if the tree is empty when the test starts, so a
// test must not run on nodes left by another.
TEST(AttributeTree, PathBuildsItsFamiliesFromTheRoot)
{
    float value[3] = {1, 2, 3};
    LogCapture log;
    AttributeNode* c = attributeAddNode("/a/b/c", ATTRIBUTE_VEC3, value);
    ASSERT_NE(c, nullptr);
    AttributeNode* root = attributeRoot();
    ASSERT_NE(root, nullptr);

    // One add call must leave all four nodes. A family keeps its closing slash in both path and
    // name, which is what tells the family "/a/b/" from a value "/a/b".
    struct Expected {
        const char* path;
        const char* name;
        int type;
        const char* parent;  // null: none
        std::vector<std::string> children;
    } expected[] = {
        {"/", "", ATTRIBUTE_FAMILY, nullptr, {"/a/"}},
        {"/a/", "a/", ATTRIBUTE_FAMILY, "/", {"/a/b/"}},
        {"/a/b/", "b/", ATTRIBUTE_FAMILY, "/a/", {"/a/b/c"}},
        {"/a/b/c", "c", ATTRIBUTE_VEC3, "/a/b/", {}},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.path);
        AttributeNode* n = attributeFindNode(e.path);
        ASSERT_NE(n, nullptr);
        EXPECT_STREQ(n->path, e.path);
        EXPECT_STREQ(n->name, e.name);
        EXPECT_EQ(n->type, e.type);
        EXPECT_EQ(n->flags, 0u);
        if (e.parent) {
            ASSERT_NE(n->parent, nullptr);
            EXPECT_STREQ(n->parent->path, e.parent);
        } else {
            EXPECT_EQ(n->parent, nullptr);
        }
        EXPECT_EQ(childPaths(n), e.children);
        // 31 plus the bytes taken as signed chars.
        int nameHash = 31, pathHash = 31;
        // For "b/" this gives 31 + 98 + 47 = 176, and the root's empty name stays at 31. The cast
        // fixes the result where plain char is unsigned: a byte 0xE9 counts as -23, not 233. A sum
        // ignores order, so equal hashes do not prove equal names.
        for (const char* p = e.name; *p; p++) nameHash += (signed char)*p;
        for (const char* p = e.path; *p; p++) pathHash += (signed char)*p;
        EXPECT_EQ(n->nameHash, nameHash);
        EXPECT_EQ(n->pathHash, pathHash);
    }
    EXPECT_EQ(attributeFindNode("/a/b/c"), c);
    // The node holds the caller's address, not a copy of the floats, so the array has to live as
    // long as the node's data is used.
    EXPECT_EQ(c->data, value);
    EXPECT_EQ(attributeFindNode("/a/b"), nullptr) << "a value path and a family path differ";

    // The lines in order: the request, the parents, each node built, each attachment.
    char requested[128];
    // The log prints the low 32 bits of the data pointer, so the expected text has to cut the
    // address in the same way on a 64-bit system.
    snprintf(requested, sizeof requested, "New node: </a/b/c> type:3, data:0x%x", (unsigned)(uintptr_t)value);
    const std::string order[] = {
        line("attributeAddNode", 128, requested),
        line("buildnode", 59, "Built new node. Path </> name <>"),
        line("attributeAddNode", 161, "Building parent directory structure for new node"),
        line("attributeAddNode", 128, "New node: </a/> type:0, data:0x0"),
        line("buildnode", 59, "Built new node. Path </a/> name <a/>"),
        line("attributeAddNode", 215, "adding node to parent node child list"),
        line("attributeAddNode", 128, "New node: </a/b/> type:0, data:0x0"),
        line("buildnode", 59, "Built new node. Path </a/b/> name <b/>"),
        line("buildnode", 59, "Built new node. Path </a/b/c> name <c>"),
        line("attributeFindNode", 95, "Node path:</a/b/c>"),
    };
    // The search resumes behind the last match, so the lines must come in this order and one
    // logged line cannot satisfy two entries. Other lines may stand between them.
    size_t at = 0;
    for (const std::string& l : order) {
        size_t found = log.text.find(l, at);
        ASSERT_NE(found, std::string::npos) << l << "\n" << log.text;
        at = found + l.size();
    }
}

TEST(AttributeTree, SiblingsListNewestFirst)
{
    float x = 0, y = 0, z = 0;
    ASSERT_NE(attributeAddNode("/a/x", ATTRIBUTE_FLOAT, &x), nullptr);
    ASSERT_NE(attributeAddNode("/a/y", ATTRIBUTE_FLOAT, &y), nullptr);
    ASSERT_NE(attributeAddNode("/a/z/", ATTRIBUTE_FAMILY, &z), nullptr);
    // Each new child goes to the head of the list: x, then y x, then z/ y x. The family "/a/" is
    // built by the first call and reused by the next two, so the root still has one child.
    EXPECT_EQ(childPaths(attributeFindNode("/a/")), (std::vector<std::string>{"/a/z/", "/a/y", "/a/x"}));
    EXPECT_EQ(childPaths(attributeRoot()), (std::vector<std::string>{"/a/"}));
    // Depth first: a node below a later sibling's family is found too.
    ASSERT_NE(attributeAddNode("/a/z/deep", ATTRIBUTE_VEC4, &z), nullptr);
    EXPECT_STREQ(attributeFindNodeFrom("/a/z/deep", attributeRoot())->name, "deep");
    // From a node on: its children and later siblings, never the siblings before it.
    EXPECT_EQ(attributeFindNodeFrom("/a/x", attributeFindNode("/a/z/")), attributeFindNode("/a/x"));
    // The list is z/, y, x, so x is its last entry and a search starting there has neither
    // children nor later siblings to visit.
    EXPECT_EQ(attributeFindNodeFrom("/a/y", attributeFindNode("/a/x")), nullptr);
}

// A path below existing families, with empty components (as a shader's bind path may hold): each missing
// family is built once, under the one before it, and the existing ones are reused.
TEST(AttributeTree, DeepPathJoinsExistingFamiliesAndBuildsEachMissingOneOnce)
{
    float v = 0;
    ASSERT_NE(attributeAddNode("/p/q", ATTRIBUTE_FLOAT, &v), nullptr);
    // Capturing starts after "/p/q" is added, so the builds of "/", "/p/" and "/p/q" stay out of
    // the count below.
    LogCapture log;
    ASSERT_NE(attributeAddNode("/p//r///s", ATTRIBUTE_FLOAT, &v), nullptr);
    // From the value up to the root. Every slash closes a family, so "//" makes a family of its
    // own below "/p/" and is not folded into one slash.
    const char* chain[] = {"/p//r///s", "/p//r///", "/p//r//", "/p//r/", "/p//", "/p/", "/"};
    const AttributeNode* n = attributeFindNode(chain[0]);
    for (const char* path : chain) {
        ASSERT_NE(n, nullptr) << path;
        EXPECT_STREQ(n->path, path);
        n = n->parent;
    }
    // The root's parent is null, so the walk has used up exactly the seven paths of the chain.
    EXPECT_EQ(n, nullptr);
    EXPECT_EQ(childPaths(attributeFindNode("/p/")), (std::vector<std::string>{"/p//", "/p/q"}));
    // Four families and the value built, nothing built twice.
    size_t built = 0;
    for (size_t at = log.text.find("Built new node"); at != std::string::npos;
         at = log.text.find("Built new node", at + 1))
        built++;
    EXPECT_EQ(built, 5u) << log.text;
}

// Retyping changes the node in place and returns the same pointer, so pointers already held to it
// stay valid and its place in the parent's list does not move.
TEST(AttributeTree, AddingAnExistingValueNodeRetypesIt)
{
    float first[3] = {}, second[4] = {};
    AttributeNode* n = attributeAddNode("/a/b/c", ATTRIBUTE_VEC3, first);
    ASSERT_NE(n, nullptr);
    // Sets a second bit beside the default one, so that a retype that wiped all flags would be
    // noticed.
    n->flags |= ATTRIBUTE_FLAG_DEFAULT | 2;
    LogCapture log;
    EXPECT_EQ(attributeAddNode("/a/b/c", ATTRIBUTE_VEC4, second), n);
    EXPECT_EQ(n->type, ATTRIBUTE_VEC4);
    EXPECT_EQ(n->data, second);
    EXPECT_EQ(n->flags, 2u) << "only the default bit is cleared";
    EXPECT_FALSE(log.contains("Built new node")) << log.text;
    EXPECT_EQ(childPaths(attributeFindNode("/a/b/")), (std::vector<std::string>{"/a/b/c"}));
}

TEST(AttributeTree, FourRefusalsReturnNullWithTheirLines)
{
    // The family must exist before the last case, which is refused because of it. Even the type it
    // already has is refused: newtype:0 is ATTRIBUTE_FAMILY. A value node, by contrast, may be
    // added again.
    ASSERT_NE(attributeAddNode("/a/", ATTRIBUTE_FAMILY, nullptr), nullptr);
    float v = 0;
    struct Case {
        const char* path;
        int type;
        std::string line;
    } cases[] = {
        {"/", ATTRIBUTE_FAMILY, line("attributeAddNode", 112, "Not allowed to insert new ROOT node")},
        {"", ATTRIBUTE_FLOAT, line("attributeAddNode", 112, "Not allowed to insert new ROOT node")},
        {nullptr, ATTRIBUTE_FLOAT, line("attributeAddNode", 112, "Not allowed to insert new ROOT node")},
        {"/b/", ATTRIBUTE_FLOAT, line("attributeAddNode", 124, "Value nodes' path can not end with trailing /")},
        {"/b", ATTRIBUTE_FAMILY, line("attributeAddNode", 118, "Family nodes' path have to end with trailing /")},
        {"/a/", ATTRIBUTE_FAMILY,
         line("attributeAddNode", 142, "Rewriting family attribute using different type. Name:</a/> newtype:0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path ? c.path : "(null)");
        LogCapture log;
        EXPECT_EQ(attributeAddNode(c.path, c.type, &v), nullptr);
        EXPECT_TRUE(log.contains(c.line)) << log.text;
        EXPECT_TRUE(log.contains("\x1b[31m")) << "an error line";
        EXPECT_FALSE(log.contains("Built new node")) << log.text;
    }
    // A refusal has to come before anything is built or attached: no "/b" or "/b/" appears, and
    // "/a/" is still childless.
    EXPECT_EQ(childPaths(attributeRoot()), (std::vector<std::string>{"/a/"}));
    EXPECT_EQ(attributeFindNode("/a/")->firstChild, nullptr);
}

TEST(AttributeTree, RelativePathsAreBuiltUnattached)
{
    EXPECT_EQ(attributeFindNode("light/color"), nullptr) << "no root yet";
    float colour[3] = {};
    AttributeNode* n = attributeAddNode("light/color", ATTRIBUTE_VEC3, colour);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->parent, nullptr);
    EXPECT_STREQ(n->name, "color");
    // Adding a relative path still creates the root as a side effect, although nothing is hung
    // from it.
    ASSERT_NE(attributeRoot(), nullptr);
    EXPECT_EQ(attributeRoot()->firstChild, nullptr) << "neither light/ nor its node hangs from the root";
    EXPECT_EQ(attributeFindNode("light/color"), nullptr);
    EXPECT_EQ(attributeFindNode("light/"), nullptr);
    // Never found, so adding it again builds a fresh node.
    AttributeNode* again = attributeAddNode("light/color", ATTRIBUTE_VEC3, colour);
    ASSERT_NE(again, nullptr);
    // Lookups start at the root and cannot reach an unattached node, so a second add does not
    // retype the first one. The returned pointer is the way to get at it.
    EXPECT_NE(again, n);
    // Without any '/' the node stays alone too.
    AttributeNode* plain = attributeAddNode("gain", ATTRIBUTE_FLOAT, colour);
    ASSERT_NE(plain, nullptr);
    EXPECT_STREQ(plain->name, "gain");
    EXPECT_EQ(plain->parent, nullptr);
}

TEST(AttributeTree, BuildnodeNamesTheLastComponent)
{
    // The name starts behind the last slash that is not the final character: "/a/b/" gives "b/"
    // and "//" gives "/". Without such a slash it is the whole path, except that a path of one
    // character gets an empty name.
    struct Case {
        const char* path;
        const char* name;
    } cases[] = {{"/", ""}, {"/a/b/c", "c"}, {"/a/b/", "b/"}, {"x/", "x/"}, {"xy", "xy"}, {"x", ""}, {"//", "/"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        LogCapture log;
        // Called directly, buildnode attaches nothing, so the test owns the node. Name and path
        // are separate allocations and each is freed before the node that points to them.
        AttributeNode* n = buildnode(c.path, ATTRIBUTE_FLOAT, nullptr);
        ASSERT_NE(n, nullptr);
        EXPECT_STREQ(n->name, c.name);
        EXPECT_NE(n->path, c.path) << "an owned copy";
        EXPECT_EQ(n->parent, nullptr);
        EXPECT_TRUE(log.contains(
            line("buildnode", 59, std::string("Built new node. Path <") + c.path + "> name <" + c.name + ">")))
            << log.text;
        free(n->name);
        free(n->path);
        free(n);
    }
    EXPECT_EQ(buildnode(nullptr, 0, nullptr), nullptr);
}

TEST(AttributeCopy, EachFunctionMovesItsFloats)
{
    // Four different values show which source float was taken. The splats repeat the first one,
    // and attributeCopyVec3W1 writes a constant 1 in fourth place, where the source has 4.
    const float s[4] = {1, 2, 3, 4};
    struct Case {
        const char* name;
        AttributeCopyFunction copy;
        float expected[4];  // the destination starts as -1 everywhere
    } cases[] = {
        {"attributeCopyFloat", attributeCopyFloat, {1, -1, -1, -1}},
        {"attributeSplatVec3", attributeSplatVec3, {1, 1, 1, -1}},
        {"attributeSplatVec4", attributeSplatVec4, {1, 1, 1, 1}},
        {"attributeCopyVec3", attributeCopyVec3, {1, 2, 3, -1}},
        {"attributeCopyVec3W1", attributeCopyVec3W1, {1, 2, 3, 1}},
        {"attributeCopyVec4", attributeCopyVec4, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fifth float is a guard: the widest copy writes four, so it must keep its -1.
        float d[5] = {-1, -1, -1, -1, -1};
        c.copy(s, d);
        for (int i = 0; i < 4; i++) EXPECT_EQ(d[i], c.expected[i]) << i;
        EXPECT_EQ(d[4], -1) << "nothing past the value";
    }
    for (float f : attributeDefaultData) EXPECT_EQ(f, 0.0f);
}

}  // namespace
