// attribute_binding_test.cpp - binding uniforms to attribute nodes: the matrix of node types by uniform
// types, default nodes for missing paths, the list newest first, removal by uniform and the scanner's
// "bind:" comments.
#include "engine/attribute_binding.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "engine/shader_source.h"
#include "tests/support/log_capture.h"

namespace {

// Builds the text a log line should contain, with the function, a number padded to four columns
// and the quoted message: 370 becomes "[func :  370]" followed by the message in quotes. The tests
// search the log for this exact text, so the function name and number passed in must match what
// the engine logs. Only the prefix is limited to 128 bytes; the message is appended outside the
// buffer.
std::string line(const char* func, int number, const std::string& message)
{
    char prefix[128];
    snprintf(prefix, sizeof prefix, "[%s : %4d]\"", func, number);
    return prefix + message + "\"";
}

// Walks the global list from its head. Most checks compare against a count taken just before the
// bind, so they hold whatever the list already contains.
int bindingCount()
{
    int n = 0;
    for (AttributeBinding* b = attributeBindings(); b; b = b->next) n++;
    return n;
}

// Makes a standalone uniform record, falling back to 4 bytes for a type whose uniformTypeSize is
// zero. The caller must release it with shaderFreeUniform, which also takes its bindings off the
// list; a leftover would upset the tests that expect an exact count or an empty list.
ShaderUniform* uniform(const char* name, uint32_t type)
{
    return shaderCreateUniform(name, type, 1, 0, uniformTypeSize(type) ? uniformTypeSize(type) : 4);
}

struct UniformKind {
    const char* word;
    uint32_t type;
};
// The order here is the column order of Node::copy in the matrix test, since one index k reads
// both. A new type needs an entry here, a column in every row there and a larger loop bound.
const UniformKind kUniforms[] = {{"float", UNIFORM_FLOAT},
                                 {"vec3", UNIFORM_VEC3},
                                 {"vec4", UNIFORM_VEC4},
                                 {"int", UNIFORM_INT},
                                 {"mat4", UNIFORM_MAT4}};

TEST(AttributeBinding, NodeTypesByUniformTypes)
{
    float data[4] = {1, 2, 3, 4};
    // One row of the matrix: a node to create, and what binding it to each entry of kUniforms
    // should select.
    struct Node {
        const char* path;
        int type;
        // The copy function for float, vec3, vec4, int and mat4 uniforms (null: refused).
        AttributeCopyFunction copy[5];
    } nodes[] = {
        {"/m/one", ATTRIBUTE_FLOAT, {attributeCopyFloat, attributeSplatVec3, attributeSplatVec4, nullptr, nullptr}},
        {"/m/three", ATTRIBUTE_VEC3, {attributeCopyFloat, attributeCopyVec3, attributeCopyVec3W1, nullptr, nullptr}},
        {"/m/four", ATTRIBUTE_VEC4, {attributeCopyFloat, attributeCopyVec3, attributeCopyVec4, nullptr, nullptr}},
        {"/m/family/", ATTRIBUTE_FAMILY, {nullptr, nullptr, nullptr, nullptr, nullptr}},
    };
    for (const Node& n : nodes) {
        // A node whose type value is zero gets no data pointer; the others share one array, as
        // this test compares function pointers and never runs a copy.
        AttributeNode* node = attributeAddNode(n.path, n.type, n.type ? data : nullptr);
        ASSERT_NE(node, nullptr) << n.path;
        for (int k = 0; k < 5; k++) {
            SCOPED_TRACE(std::string(n.path) + " x " + kUniforms[k].word);
            EXPECT_EQ(attributeCopyFunctionFor(n.type, kUniforms[k].type), n.copy[k]);
            ShaderUniform* u = uniform(kUniforms[k].word, kUniforms[k].type);
            const int before = bindingCount();
            // A fresh capture for each combination, so a message logged by an earlier one cannot
            // satisfy or spoil the checks here.
            LogCapture log;
            AttributeBinding* b = attributeBindToShaderProgramUniform(n.path, u);
            EXPECT_FALSE(log.contains("not found")) << log.text;
            if (n.copy[k]) {
                ASSERT_NE(b, nullptr);
                EXPECT_EQ(attributeBindings(), b) << "pushed at the front";
                EXPECT_EQ(b->node, node);
                EXPECT_EQ(b->uniform, u);
                EXPECT_EQ(b->copy, n.copy[k]);
                EXPECT_EQ(bindingCount(), before + 1);
            } else {
                // The node exists, so refusal comes from the type pair alone: the bind returns
                // null, logs both type numbers and leaves the list as it was.
                EXPECT_EQ(b, nullptr);
                char text[256];
                snprintf(
                    text, sizeof text,
                    "Combination of attribute type and uniform type is not supported. <%s> Attribute:%d Uniform:%d",
                    n.path, n.type, (int)kUniforms[k].type);
                EXPECT_TRUE(log.contains(line("attributeBindToShaderProgramUniform", 370, text))) << log.text;
                EXPECT_EQ(bindingCount(), before);
            }
            EXPECT_EQ(node->flags & ATTRIBUTE_FLAG_DEFAULT, 0u) << "an existing node is not a default";
            shaderFreeUniform(u);
            EXPECT_EQ(bindingCount(), before) << "freeing the uniform removes its binding";
        }
    }
}

// Making the node and making the binding are separate outcomes. For "/d/int" a default float node
// is created, then float into int is refused, so the node stays without a binding; for "/d/mat4"
// no node is made at all and a different error is logged.
TEST(AttributeBinding, MissingPathsGetADefaultNodeWhereTheTypeAllows)
{
    struct Case {
        const char* path;
        uint32_t type;
        bool nodeMade;               // a default node stands at the path afterwards
        AttributeCopyFunction copy;  // null: no binding
        const char* error;           // the error line's text, or null
    } cases[] = {
        {"/d/float", UNIFORM_FLOAT, true, attributeCopyFloat, nullptr},
        {"/d/vec3", UNIFORM_VEC3, true, attributeSplatVec3, nullptr},
        {"/d/vec4", UNIFORM_VEC4, true, attributeSplatVec4, nullptr},
        {"/d/int", UNIFORM_INT, true, nullptr,
         "Combination of attribute type and uniform type is not supported. </d/int> Attribute:1 Uniform:2"},
        {"/d/vec2", UNIFORM_VEC2, true, nullptr,
         "Combination of attribute type and uniform type is not supported. </d/vec2> Attribute:1 Uniform:8"},
        {"/d/sampler", UNIFORM_SAMPLER2D, true, nullptr,
         "Combination of attribute type and uniform type is not supported. </d/sampler> Attribute:1 Uniform:256"},
        {"/d/mat4", UNIFORM_MAT4, false, nullptr,
         "Failed to find of create attribute node for </d/mat4> and uniform <u> of type 128"},
        {"/d/mat3", UNIFORM_MAT3, false, nullptr,
         "Failed to find of create attribute node for </d/mat3> and uniform <u> of type 64"},
        {"/d/image", UNIFORM_IMAGE2D, false, nullptr,
         "Failed to find of create attribute node for </d/image> and uniform <u> of type 1024"},
        // The type allows a default, but the path cannot hold a value node.
        {"/d/trailing/", UNIFORM_FLOAT, false, nullptr,
         "Failed to find of create attribute node for </d/trailing/> and uniform <u> of type 1"},
        {"", UNIFORM_FLOAT, false, nullptr, "Failed to find of create attribute node for <> and uniform <u> of type 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ShaderUniform* u = uniform("u", c.type);
        const int before = bindingCount();
        LogCapture log;
        AttributeBinding* b = attributeBindToShaderProgramUniform(c.path, u);
        // This line is expected in every case, even where no default can follow, because the
        // failed lookup is reported first.
        EXPECT_TRUE(log.contains(
            line("attributeBindToShaderProgramUniform", 324,
                 std::string("Attribute <") + c.path + "> not found. Creating default for uniform type. ")))
            << log.text;
        AttributeNode* node = attributeFindNode(c.path);
        EXPECT_EQ(node != nullptr, c.nodeMade);
        if (node) {
            // A default is a float node whatever the uniform's type, which is why vec3 and vec4
            // uniforms get the splat copies above.
            EXPECT_EQ(node->type, ATTRIBUTE_FLOAT);
            EXPECT_EQ(node->data, (void*)attributeDefaultData) << "the shared default block";
            EXPECT_EQ(node->flags & ATTRIBUTE_FLAG_DEFAULT, (uint32_t)ATTRIBUTE_FLAG_DEFAULT);
        }
        if (c.copy) {
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->node, node);
            EXPECT_EQ(b->copy, c.copy);
            EXPECT_EQ(bindingCount(), before + 1);
        } else {
            EXPECT_EQ(b, nullptr);
            EXPECT_EQ(bindingCount(), before);
        }
        if (c.error) {
            EXPECT_TRUE(log.contains(c.error)) << log.text;
            EXPECT_TRUE(log.contains("\x1b[31m")) << "an error line";
        }
        if (!b) {
            EXPECT_EQ(u->binding, nullptr);
        }
        // Frees the uniform and its binding but not the node; the rebinding of "/d/float" below
        // depends on that.
        shaderFreeUniform(u);
    }
    // A second binding of a path finds the default made by the first one.
    ShaderUniform* again = uniform("again", UNIFORM_VEC3);
    LogCapture log;
    AttributeBinding* b = attributeBindToShaderProgramUniform("/d/float", again);
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(log.contains("not found")) << log.text;
    EXPECT_EQ(b->copy, attributeSplatVec3);
    shaderFreeUniform(again);
}

TEST(AttributeBinding, ThreeFloatsIntoAVec4SetWToOne)
{
    float colour[3] = {0.25f, 0.5f, 0.75f};
    ASSERT_NE(attributeAddNode("/light/colour", ATTRIBUTE_VEC3, colour), nullptr);
    ShaderUniform* u = uniform("colorDiffuse", UNIFORM_VEC4);
    AttributeBinding* b = attributeBindToShaderProgramUniform("/light/colour", u);
    ASSERT_NE(b, nullptr);
    // The test runs the chosen copy itself, from the node's data into the uniform's value storage.
    // Three floats go in, and the fourth component must come out as 1.
    b->copy(b->node->data, u->value);
    const float* v = (const float*)u->value;
    EXPECT_EQ(v[0], 0.25f);
    EXPECT_EQ(v[1], 0.5f);
    EXPECT_EQ(v[2], 0.75f);
    EXPECT_EQ(v[3], 1.0f);
    shaderFreeUniform(u);
}

TEST(AttributeBinding, RemovalTakesEveryBindingOfOneUniformOnly)
{
    ShaderUniform* a = uniform("a", UNIFORM_FLOAT);
    ShaderUniform* b = uniform("b", UNIFORM_FLOAT);
    AttributeBinding* a1 = attributeBindToShaderProgramUniform("/r/x", a);
    AttributeBinding* b1 = attributeBindToShaderProgramUniform("/r/x", b);
    AttributeBinding* a2 = attributeBindToShaderProgramUniform("/r/y", a);
    ASSERT_TRUE(a1 && b1 && a2);
    // Set by hand so that the null check after the removal has a pointer to see cleared.
    a->binding = a2;
    // An absolute count, so the list must be empty when this test starts. Newest first it reads
    // a2, b1, a1: removing a's bindings takes both the head and the tail, and b1 must be left
    // alone with a null next.
    EXPECT_EQ(bindingCount(), 3);
    EXPECT_EQ(attributeRemoveBindingsOfUniform(a), 2);
    EXPECT_EQ(a->binding, nullptr);
    EXPECT_EQ(attributeBindings(), b1);
    EXPECT_EQ(b1->next, nullptr);
    // Removing again, or passing null, is harmless and returns 0.
    EXPECT_EQ(attributeRemoveBindingsOfUniform(a), 0);
    EXPECT_EQ(attributeRemoveBindingsOfUniform(nullptr), 0);
    shaderFreeUniform(a);
    shaderFreeUniform(b);
    EXPECT_EQ(attributeBindings(), nullptr);
}

// The scanner binds each uniform whose line carries "bind:" and keeps the rest unbound; freeing the
// records takes their bindings with them.
TEST(AttributeBinding, ScannerBindsMarkedUniforms)
{
    // The lines end in CR LF, and the path check below expects "/fx/gain" with neither the space
    // after "bind:" nor the carriage return.
    const char* text = "uniform float gain; // bind: /fx/gain\r\n"
                       "uniform vec4 tint; // bind: /fx/tint\r\n"
                       "uniform mat4 m; // bind: /fx/m\r\n"
                       "uniform float plain;\r\n";
    int count = 0;
    ShaderUniform** list = shaderParseUniforms(text, &count);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(count, 4);
    ASSERT_NE(list[0]->binding, nullptr);
    EXPECT_STREQ(list[0]->binding->node->path, "/fx/gain");
    EXPECT_EQ(list[0]->binding->uniform, list[0]);
    EXPECT_EQ(list[0]->binding->copy, attributeCopyFloat);
    ASSERT_NE(list[1]->binding, nullptr);
    EXPECT_EQ(list[1]->binding->copy, attributeSplatVec4);
    EXPECT_EQ(attributeBindings(), list[1]->binding) << "newest first";
    EXPECT_EQ(list[2]->binding, nullptr) << "a mat4 gets no default node";
    // The path from the comment is kept on the record even though the bind failed, so a null
    // binding does not mean the line was unmarked.
    EXPECT_STREQ(list[2]->bindPath, "/fx/m");
    EXPECT_EQ(list[3]->binding, nullptr);
    // Three of the four uniforms are marked, but the mat4 is refused, which leaves gain and tint.
    EXPECT_EQ(bindingCount(), 2);
    shaderFreeUniformList(list);
    EXPECT_EQ(attributeBindings(), nullptr);
    EXPECT_NE(attributeFindNode("/fx/gain"), nullptr) << "nodes stay";
}

}  // namespace
