// shader_source_test.cpp - include expansion, source assembly, the uniform scanner and the string array.
#include "engine/shader_source.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/data.h"
#include "engine/editor_log.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace {

// Shader files in a scratch asset directory, the base path pointed at it, and a fresh editor log.
class ShaderFiles : public ::testing::Test {
protected:
    TempDir dir;
    EditorLog* savedLog = nullptr;
    void SetUp() override
    {
        dataSetBasePath((dir.path + "/").c_str());
        // The global log is swapped for a new one so that editorText shows only what this test
        // caused. The old pointer is kept for TearDown to put back.
        savedLog = g_editorLog;
        g_editorLog = editor_log_create();
    }
    void TearDown() override
    {
        // The test's own log is deleted before the saved pointer is restored; in the opposite
        // order the saved log would be the one destroyed.
        IM_DELETE(g_editorLog);
        g_editorLog = savedLog;
        dataSetBasePath("");
    }
    std::string editorText() const { return g_editorLog->text.c_str(); }
};

// One self-contained case: the files to write, the path to load and what must come out. A null
// logLine means the log is not checked, unlike a null editorLine, which demands silence.
struct IncludeCase {
    const char* what;
    std::map<std::string, std::string> files;
    const char* path;
    const char* output;  // null: the load fails
    std::vector<std::string> includes;
    const char* logLine;
    const char* editorLine;  // expected in the editor log (null: the editor log stays empty)
};

// The include line, with its own break, gives way to two marker lines that end in a bare LF even
// in a CR LF file. The log strings hold a literal backslash and n where the editor log has a real
// line feed. In the unterminated case the closing '>' belongs to the message, not to the source
// line. An include from a file without a folder is recorded with a leading slash, as "/b.h".
const IncludeCase kIncludes[] = {
    {"include beside the file, CRLF kept",
     {{"shaders/post/a.fsh", "#version 450\r\n#include <common.glsl>\r\nvoid main(){}\r\n"},
      {"shaders/post/common.glsl", "float f;\r\n"}},
     "shaders/post/a.fsh",
     "#version 450\r\n// -- Include file common.glsl follows:\nfloat f;\r\n// -- Include file common.glsl done.\n"
     "void main(){}\r\n",
     {"shaders/post/common.glsl"},
     "  Include file <common.glsl>",
     nullptr},
    {"a file without a folder includes from the root",
     {{"a.fsh", "#include <b.h>\n"}, {"b.h", "int b;\n"}},
     "a.fsh",
     "// -- Include file b.h follows:\nint b;\n// -- Include file b.h done.\n",
     {"/b.h"},
     nullptr,
     nullptr},
    {"quoted name fails the whole file",
     {{"s/a.vsh", "x\n#include \"c.h\"\ny\n"}, {"s/c.h", "c\n"}},
     "s/a.vsh",
     nullptr,
     {},
     "Failed to parse #include line <#include \"c.h\">\\n",
     "Failed to parse #include line <#include \"c.h\">\n"},
    {"unterminated include fails",
     {{"s/a.vsh", "#include <c.h\n"}, {"s/c.h", "c\n"}},
     "s/a.vsh",
     nullptr,
     {},
     "Failed to parse #include line <#include <c.h>\\n",
     "Failed to parse #include line <#include <c.h>\n"},
    {"missing include fails",
     {{"s/a.vsh", "#include <nope.h>\r\n"}},
     "s/a.vsh",
     nullptr,
     {},
     "    Failed to load include file <nope.h> Base file:<s/a.vsh>\\n",
     "    Failed to load include file <nope.h> Base file:<s/a.vsh>\n"},
    {"indented include passes through",
     {{"s/a.vsh", "  #include <c.h>\n"}},
     "s/a.vsh",
     "  #include <c.h>\n",
     {},
     nullptr,
     nullptr},
    {"nested include is left for the compiler",
     {{"s/a.vsh", "#include <one.h>\nmain\n"}, {"s/one.h", "#include <two.h>\none\n"}, {"s/two.h", "two\n"}},
     "s/a.vsh",
     "// -- Include file one.h follows:\n#include <two.h>\none\n// -- Include file one.h done.\nmain\n",
     {"s/one.h"},
     nullptr,
     nullptr},
    {"two includes in order",
     {{"s/a.vsh", "#include <x>\n#include <y>\n"}, {"s/x", "X\n"}, {"s/y", "Y\n"}},
     "s/a.vsh",
     "// -- Include file x follows:\nX\n// -- Include file x done.\n// -- Include file y follows:\nY\n"
     "// -- Include file y done.\n",
     {"s/x", "s/y"},
     nullptr,
     nullptr},
    {"last line without a break gets one", {{"a.vsh", "one\ntwo"}}, "a.vsh", "one\ntwo\n", {}, nullptr, nullptr},
    {"a CR after the LF belongs to the break",
     {{"a.vsh", "one\n\rtwo\n\r"}},
     "a.vsh",
     "one\ntwo\n",
     {},
     nullptr,
     nullptr},
    {"empty file gives empty text", {{"a.vsh", ""}}, "a.vsh", "", {}, nullptr, nullptr},
    {"missing file fails", {}, "missing.vsh", nullptr, {}, "Failed to load shader file <missing.vsh>", nullptr},
};

TEST_F(ShaderFiles, IncludeExpansion)
{
    for (const IncludeCase& c : kIncludes) {
        SCOPED_TRACE(c.what);
        // Several cases reuse names such as s/a.vsh, so each gets its own directory; a file left
        // from an earlier case could otherwise satisfy an include that is meant to be missing.
        TempDir local;
        dataSetBasePath((local.path + "/").c_str());
        for (const auto& f : c.files) local.write(f.first, f.second);
        // The editor log is compared as a whole at the end of the loop body, so text from the
        // previous case has to go first.
        g_editorLog->text.clear();
        StringArray includes = {};
        LogCapture log;
        char* text = shaderPreprocessInclude(c.path, &includes);
        if (c.output) {
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(std::string(text), c.output);
        } else {
            EXPECT_EQ(text, nullptr);
        }
        std::vector<std::string> got;
        for (uint32_t i = 0; i < includes.count; i++) got.push_back(includes.items[i]);
        // Compared for failing loads too: those cases expect an empty list, even where the include
        // line named a file that exists.
        EXPECT_EQ(got, c.includes);
        if (c.logLine) {
            EXPECT_TRUE(log.contains(c.logLine)) << log.text;
        }
        EXPECT_EQ(editorText(), c.editorLine ? c.editorLine : "");
        // A failed load leaves text null, which free accepts, so both outcomes share this cleanup.
        free(text);
        strarrayClear(&includes);
    }
}

TEST_F(ShaderFiles, OverlongLineIsReportedAndKeptWhole)
{
    std::string line(9000, 'x');
    dir.write("a.vsh", "a\n" + line + "\nb\n");
    LogCapture log;
    // The include list is optional: null is passed here because the file has no includes to
    // report. The length logged, 9000, does not count the line break.
    char* text = shaderPreprocessInclude("a.vsh", nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), "a\n" + line + "\nb\n");
    EXPECT_TRUE(log.contains("Line too long!:9000 <"));
    free(text);
}

// parts is the expected list of source strings in order. textAfter is the input buffer after the
// call, which edits it in place; null skips that comparison.
struct AssemblyCase {
    std::string text;
    const char* defines;
    std::vector<std::string> parts;
    const char* textAfter;
};

TEST(ShaderAssembly, VersionLineMovesAheadOfTheDefines)
{
    // 13 + 300 + 4 characters make a version line of 317, which must be copied whole and not cut
    // to some fixed size.
    std::string longVersion = "#version 450 " + std::string(300, ' ') + "core";
    // The version line is copied to the front, and its first two characters in the text are
    // overwritten with "//", so "#version 450 core" stays behind as "//ersion 450 core" and the
    // text keeps its length and line count. Without a version line the list starts with the
    // defines, and null defines add no part. A version line at the very end gains a line feed in
    // the copy only.
    const AssemblyCase cases[] = {
        {"// x\nint a;\n#version 450 core\nvoid main(){}\n",
         "#define HAS_GEOMETRY_SHADER\n",
         {"#version 450 core\n", "#define HAS_GEOMETRY_SHADER\n", "// x\nint a;\n//ersion 450 core\nvoid main(){}\n"},
         "// x\nint a;\n//ersion 450 core\nvoid main(){}\n"},
        {"int a;\n", "#define A\n", {"#define A\n", "int a;\n"}, "int a;\n"},
        {"#version 450\r\nx\r\n", nullptr, {"#version 450\r\n", "//ersion 450\r\nx\r\n"}, "//ersion 450\r\nx\r\n"},
        {"x\n#version 430", "#define B\n", {"#version 430\n", "#define B\n", "x\n//ersion 430"}, "x\n//ersion 430"},
        {longVersion + "\nx\n", nullptr, {longVersion + "\n", "//" + longVersion.substr(2) + "\nx\n"}, nullptr},
    };
    for (const AssemblyCase& c : cases) {
        SCOPED_TRACE(c.text);
        // The function writes into its input, so it gets a mutable copy with a terminating zero,
        // and c.text stays intact as the trace label.
        std::vector<char> buffer(c.text.begin(), c.text.end());
        buffer.push_back(0);
        EXPECT_EQ(shaderAssembleSources(buffer.data(), c.defines), c.parts);
        if (c.textAfter) {
            EXPECT_STREQ(buffer.data(), c.textAfter);
        }
    }
}

// Expected record for one line of shader text. When name is null the numeric fields are not looked
// at.
struct UniformCase {
    const char* line;
    const char* name;  // null: no record
    uint32_t type;
    int count;
    int isArray;
    uint32_t bytes;
    const char* bindPath;  // null: no binding
};

// Types are single bits, and sampler2DShadow shares 256 with sampler2D. Bytes are element size
// times count: vec4 lights[4] gives 16 * 4 = 64, and a mat3 is nine packed floats, 36. An unknown
// type such as ivec2 still gives a record, with type 0 and no storage, and a size that is not a
// number, such as [N], counts as 0. Default values, an extra qualifier like writeonly and
// indentation give no record.
const UniformCase kUniforms[] = {
    {"uniform mat4 mModelview;", "mModelview", 128, 1, 0, 64, nullptr},
    {"uniform highp vec4 colorDiffuse;", "colorDiffuse", 32, 1, 0, 16, nullptr},
    {"uniform lowp float q;", "q", 1, 1, 0, 4, nullptr},
    {"uniform mediump sampler2D tex;", "tex", 256, 1, 0, 4, nullptr},
    {"uniform vec4 lights[4];", "lights", 32, 4, 1, 64, nullptr},
    {"uniform vec4 vModelview[3];", "vModelview", 32, 3, 1, 48, nullptr},
    {"layout(binding = 0, rgba16f) uniform image2D img;", "img", 1024, 1, 0, 4, nullptr},
    {"uniform float gain; // bind: /fx/gain", "gain", 1, 1, 0, 4, "/fx/gain"},
    {"uniform vec3 sun;//bind: /sky/sun/dir", "sun", 16, 1, 0, 12, "/sky/sun/dir"},
    {"uniform float gainDefault = 1.0;", nullptr, 0, 0, 0, 0, nullptr},
    {"uniform writeonly image2D out;", nullptr, 0, 0, 0, 0, nullptr},
    {"  uniform float indented;", nullptr, 0, 0, 0, 0, nullptr},
    {"uniform ivec2 size;", "size", 0, 1, 0, 0, nullptr},
    {"uniform vec4 macroSized[N];", "macroSized", 32, 0, 1, 0, nullptr},
    {"uniform float;", nullptr, 0, 0, 0, 0, nullptr},
    {"layout(std430, binding = 0) buffer Data { float d[]; };", nullptr, 0, 0, 0, 0, nullptr},
    {"uniform\tvec3\tdir ;", "dir", 16, 1, 0, 12, nullptr},
    {"uniform float f;", "f", 1, 1, 0, 4, nullptr},
    {"uniform int i;", "i", 2, 1, 0, 4, nullptr},
    {"uniform uint u;", "u", 4, 1, 0, 4, nullptr},
    {"uniform vec2 v2;", "v2", 8, 1, 0, 8, nullptr},
    {"uniform vec3 v3;", "v3", 16, 1, 0, 12, nullptr},
    {"uniform vec4 v4;", "v4", 32, 1, 0, 16, nullptr},
    {"uniform mat3 m3;", "m3", 64, 1, 0, 36, nullptr},
    {"uniform mat4 m4;", "m4", 128, 1, 0, 64, nullptr},
    {"uniform sampler2D s2;", "s2", 256, 1, 0, 4, nullptr},
    {"uniform sampler2DShadow sh;", "sh", 256, 1, 0, 4, nullptr},
    {"uniform samplerCube sc;", "sc", 512, 1, 0, 4, nullptr},
    {"uniform image2D im;", "im", 1024, 1, 0, 4, nullptr},
    {"in vec3 vPosition;", nullptr, 0, 0, 0, 0, nullptr},
};

// Scans text and returns a comparable summary of the records.
std::vector<std::string> scan(const std::string& text, int* count = nullptr)
{
    // Starts at -1 so that a count the parser failed to write shows up as a mismatch below, even
    // when no list came back.
    int n = -1;
    ShaderUniform** list = shaderParseUniforms(text.c_str(), &n);
    std::vector<std::string> out;
    for (int i = 0; list && list[i]; i++) {
        const ShaderUniform* u = list[i];
        // Fields in order: name, type, count, isArray, valueSize, bindPath, location. A null path
        // prints as "-", which keeps it apart from an empty path, printed as nothing.
        out.push_back(std::string(u->name) + "|" + std::to_string(u->type) + "|" + std::to_string(u->count) + "|" +
                      std::to_string(u->isArray) + "|" + std::to_string(u->valueSize) + "|" +
                      (u->bindPath ? u->bindPath : "-") + "|" + std::to_string(u->location));
    }
    EXPECT_EQ(n, (int)out.size());
    if (count) *count = n;
    // The summary strings are copies, so the records can be freed before returning.
    shaderFreeUniformList(list);
    return out;
}

TEST(ShaderUniforms, EachDeclarationFormWithBothLineEndings)
{
    for (const UniformCase& c : kUniforms) {
        SCOPED_TRACE(c.line);
        // Stays empty for a null name, so such a line must give no record at all. The closing "|0"
        // is the location, which the scan alone leaves at 0.
        std::vector<std::string> expect;
        if (c.name)
            expect.push_back(std::string(c.name) + "|" + std::to_string(c.type) + "|" + std::to_string(c.count) + "|" +
                             std::to_string(c.isArray) + "|" + std::to_string(c.bytes) + "|" +
                             (c.bindPath ? c.bindPath : "-") + "|0");
        LogCapture log;
        EXPECT_EQ(scan(std::string(c.line) + "\r\n"), expect);
        EXPECT_EQ(scan(std::string(c.line) + "\n"), expect);
    }
}

TEST(ShaderUniforms, ScannerLogLines)
{
    LogCapture log;
    // The rejected first line must not end the scan: the array on the second line still has to be
    // reported. The two lines also end differently, one in CR LF and one in LF.
    scan("uniform float gain = 1.0;\r\nuniform vec4 lights[4];\n");
    EXPECT_TRUE(log.contains("Failed to parse shader with default values for uniforms:uniform float gain = 1.0"));
    EXPECT_TRUE(log.contains("Uniform is of array type. Array size: 4, name: lights"));
}

TEST(ShaderUniforms, WholeFileWithLfAndCrlfGivesTheSameRecords)
{
    std::string lf;
    for (const UniformCase& c : kUniforms) lf += std::string(c.line) + "\n";
    lf += "void main() {}\n";
    std::string crlf;
    // Rebuilds the same text with CR LF breaks, so any difference between the two scans can come
    // only from the line endings.
    for (char ch : lf) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    LogCapture log;
    int count = 0;
    std::vector<std::string> a = scan(lf, &count), b = scan(crlf);
    EXPECT_EQ(a, b);
    // The table has 30 rows, six of them without a record, which leaves 24. Adding a row that
    // yields a record changes this number.
    EXPECT_EQ(count, 24);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a.front(), "mModelview|128|1|0|64|-|0");  // declaration order
}

TEST(ShaderUniforms, EdgeTexts)
{
    LogCapture log;
    // Text without uniforms still has to set the count to 0 and return a list holding just the
    // terminator, which the caller frees like any other.
    int count = -1;
    ShaderUniform** list = shaderParseUniforms("void main() {}\n", &count);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(list[0], nullptr);
    shaderFreeUniformList(list);
    // Text after the last line feed is not scanned.
    EXPECT_EQ(scan("uniform float a;\nuniform float b;").size(), 1u);
    EXPECT_TRUE(scan("").empty());
    // "bind:" at the very end of a line gives an empty path, not a read past the line.
    EXPECT_EQ(scan("uniform float g; // bind:\n"), std::vector<std::string>{"g|1|1|0|4||0"});
    // A huge array size gets no storage instead of a huge allocation.
    EXPECT_EQ(scan("uniform vec4 big[99999999999999];\n"), std::vector<std::string>{"big|32|0|1|0|-|0"});
}

TEST(ShaderUniforms, LongLinesWordsAndManyDeclarations)
{
    LogCapture log;
    // The first line comes to 14 + 300 + 5 + 700 = 1019 characters. Its name must survive uncut,
    // and its long comment must not disturb the hundred declarations after it.
    std::string word(300, 'w');
    std::string text = "uniform float " + word + "; // " + std::string(700, 'c') + "\n";
    for (int i = 0; i < 100; i++) text += "uniform vec4 u" + std::to_string(i) + ";\n";
    int count = 0;
    std::vector<std::string> records = scan(text, &count);
    // An assertion and not an expectation, because records[100] below would be out of range with
    // fewer. The long name sits at index 0, so u99 lands at index 100.
    ASSERT_EQ(count, 101);  // more than any table expects: none dropped
    EXPECT_EQ(records[0], word + "|1|1|0|4|-|0");
    EXPECT_EQ(records[100], "u99|32|1|0|16|-|0");
}

TEST(StringArray, GrowsByElevenBeyondTheIndex)
{
    // A zeroed StringArray is a valid empty one; no other setup call is needed.
    StringArray a = {};
    // The array is handed heap copies, and the test frees none of them itself.
    strarraySet(&a, 0, strdup("a"));
    strarraySet(&a, 1, strdup("b"));
    strarraySet(&a, 2, strdup("c"));
    EXPECT_EQ(a.count, 3u);
    // The first store at index 0 sets the capacity to 0 + 11, and indexes 1 and 2 fit without
    // growing it again.
    EXPECT_EQ(a.capacity, 11u);
    EXPECT_STREQ(a.items[2], "c");
    strarrayClear(&a);
    // Storing far past the end of a cleared array gives capacity 20 + 11 = 31 and count 20 + 1 =
    // 21.
    strarraySet(&a, 20, strdup("t"));
    EXPECT_EQ(a.capacity, 31u);
    EXPECT_EQ(a.count, 21u);
    // The slots skipped by the jump to index 20 must read as null, not as uninitialised memory,
    // since they lie below count.
    for (int i = 0; i < 20; i++) EXPECT_EQ(a.items[i], nullptr);
    strarraySet(&a, 5, strdup("f"));  // below count: count unchanged
    EXPECT_EQ(a.count, 21u);
    strarrayClear(&a);
    // Clearing also resets the pointer, so the array can be filled again, as was done above after
    // the first clear.
    EXPECT_EQ(a.items, nullptr);
}

}  // namespace
