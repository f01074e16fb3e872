// shader_lint_test.cpp - every shader file under assets/ checked against the scanner rules of
// docs/rendering.md: each declaration code could set must be seen, typed and accepted by the uniform scan.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/data.h"
#include "engine/shader_source.h"
#include "tests/support/log_capture.h"

namespace fs = std::filesystem;

namespace {

const std::set<std::string> kShaderExtensions = {".vsh", ".fsh", ".gsh", ".tcsh", ".tesh", ".comp", ".glsl"};
// Type names the uniform scan is expected to store. A declaration at column zero with a type
// outside this set fails the lint.
const std::set<std::string> kScannerTypes = {"float",       "int",    "uint", "vec2",      "vec3",
                                             "vec4",        "mat3",   "mat4", "sampler2D", "sampler2DShadow",
                                             "samplerCube", "image2D"};

// Returns paths relative to the assets directory with forward slashes. They are sorted because
// directory iteration has no fixed order and the result sets the order of the test parameters.
std::vector<std::string> shaderFiles()
{
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(DEMO_ASSETS_DIR)) {
        if (entry.is_regular_file() && kShaderExtensions.count(entry.path().extension().string()))
            files.push_back(fs::relative(entry.path(), DEMO_ASSETS_DIR).generic_string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string readAll(const std::string& path)
{
    // Binary mode keeps CR bytes as they are on disk, which the line-ending checks need. A file
    // that cannot be opened yields an empty string, which the caller asserts against.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Lines without their CR LF (or LF) ending.
std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // A final line feed adds no empty line, because start then equals the text size: "a\r\nb\n"
    // gives "a" and "b".
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// One uniform line as the test itself reads it, for comparison with the scanner's records. Type
// and name are empty strings if the line has too few words.
struct Declaration {
    int line;
    bool indented;
    std::string type, name, text;
    std::string rest;  // the text after "uniform" up to the ';'
};

// Every line that declares a uniform in any spelling the compiler accepts.
std::vector<Declaration> findDeclarations(const std::string& text)
{
    // Group 1 is the indentation, group 2 an optional layout(...) and group 3 what follows
    // "uniform". Commas and equal signs inside the layout therefore never reach the checks on the
    // rest.
    static const std::regex decl(R"(^(\s*)(layout\s*\([^)]*\)\s*)?uniform\s+(.*))");
    std::vector<Declaration> out;
    std::vector<std::string> lines = splitLines(text);
    for (size_t i = 0; i < lines.size(); i++) {
        std::smatch m;
        if (!std::regex_search(lines[i], m, decl)) continue;
        std::string rest = m[3].str();
        std::istringstream words(rest.substr(0, rest.find(';')));
        std::vector<std::string> w;
        for (std::string s; words >> s;) w.push_back(s);
        // Drops a precision word so that the type comes first: "highp vec4 c" becomes type vec4,
        // name c.
        if (!w.empty() && (w[0] == "lowp" || w[0] == "mediump" || w[0] == "highp")) w.erase(w.begin());
        // Lines count from 1 within the text passed in, which for the lint is the include-expanded
        // text. The rest is cut at the semicolon so that a trailing comment holding '=' or ','
        // breaks no rule.
        Declaration d{(int)i + 1, !m[1].str().empty(),           w.size() > 0 ? w[0] : "", w.size() > 1 ? w[1] : "",
                      lines[i],   rest.substr(0, rest.find(';'))};
        // The scanner's records name an array without its size, so "lights[4]" is looked up as
        // "lights".
        size_t bracket = d.name.find('[');
        if (bracket != std::string::npos) d.name = d.name.substr(0, bracket);
        out.push_back(d);
    }
    return out;
}

class ShaderLint : public ::testing::TestWithParam<std::string> {
protected:
    // shaderPreprocessInclude is given a path relative to the assets directory, so the base path
    // has to point there.
    void SetUp() override { dataSetBasePath(DEMO_ASSETS_DIR "/"); }
    void TearDown() override { dataSetBasePath(""); }
};

TEST(ShaderLintSet, FindsTheShippedShaders)
{
    std::vector<std::string> files = shaderFiles();
    // A lower bound guards against a wrong assets directory, where the parameterised tests would
    // have few or no files to check.
    EXPECT_GE(files.size(), 22u);
    for (const char* must :
         {"shaders/materials/0texture.vsh", "shaders/materials/zq2018/flatterrain.tesh", "shaders/font/render.fsh"})
        EXPECT_NE(std::find(files.begin(), files.end(), must), files.end()) << must;
}

TEST_P(ShaderLint, FollowsTheSourceRules)
{
    const std::string path = GetParam();
    const std::string raw = readAll(std::string(DEMO_ASSETS_DIR) + "/" + path);
    ASSERT_FALSE(raw.empty());
    // 0xEF is the first byte of a UTF-8 byte-order mark. The cast matters where char is signed,
    // since the byte would then compare as a negative number.
    EXPECT_NE((unsigned char)raw[0], 0xEF) << "byte-order mark";
    // A lone CR would hide the end of a line from the scanner.
    for (size_t i = 0; i < raw.size(); i++) {
        // The end-of-file test comes first so that raw[i + 1] is not read past the last byte. One
        // report per file is enough, hence the break.
        if (raw[i] == '\r' && (i + 1 == raw.size() || raw[i + 1] != '\n')) {
            ADD_FAILURE() << path << ": lone CR at byte " << i;
            break;
        }
    }
    EXPECT_EQ(raw.back(), '\n') << path << ": no final line break";
    size_t version = raw.find("#version");
    // The subtraction cannot wrap: shaderFiles admits only names with an extension of at least
    // four characters behind a non-empty stem, so a path has five or more. Includes are pasted
    // into the middle of other files, where a #version line would be illegal.
    if (path.substr(path.size() - 5) != ".glsl") {
        ASSERT_EQ(version, 0u) << path << ": the #version line must come first";
        EXPECT_EQ(raw.find("#version", version + 1), std::string::npos) << path << ": a second #version";
    } else {
        EXPECT_EQ(version, std::string::npos) << path << ": an include must not carry #version";
    }
}

TEST_P(ShaderLint, ScannerSeesEveryDeclaration)
{
    const std::string path = GetParam();
    StringArray includes = {};
    LogCapture log;
    // The scan runs on the expanded text, so uniforms declared in an include are also checked
    // together with those of the file that includes it.
    char* text = shaderPreprocessInclude(path.c_str(), &includes);
    ASSERT_NE(text, nullptr) << path;
    int count = 0;
    ShaderUniform** records = shaderParseUniforms(text, &count);
    ASSERT_NE(records, nullptr);
    EXPECT_FALSE(log.contains("Failed to parse")) << path << ":\n" << log.text;
    EXPECT_LE(count, 63) << path;

    std::set<std::string> seen;
    // The list ends with a null pointer. The names gathered here also serve the lookup of
    // declarations below.
    for (int i = 0; records[i]; i++) {
        EXPECT_NE(records[i]->type, 0u) << path << ": uniform " << records[i]->name << " has no known type";
        EXPECT_TRUE(seen.insert(records[i]->name).second) << path << ": " << records[i]->name << " twice";
    }
    for (const Declaration& d : findDeclarations(text)) {
        bool settable = kScannerTypes.count(d.type) > 0;
        // Indentation is tolerated only for types the scan could not store anyway: an indented
        // ivec2 passes, an indented vec2 fails. The remaining rules concern lines at column zero.
        if (d.indented) {
            EXPECT_FALSE(settable) << path << ":" << d.line << ": indented, so the scanner misses it: " << d.text;
            continue;
        }
        EXPECT_TRUE(settable) << path << ":" << d.line << ": type the scanner cannot store: " << d.text;
        EXPECT_EQ(d.rest.find('='), std::string::npos) << path << ":" << d.line << ": default value: " << d.text;
        EXPECT_EQ(d.rest.find(','), std::string::npos) << path << ":" << d.line << ": two names on a line: " << d.text;
        EXPECT_TRUE(seen.count(d.name)) << path << ":" << d.line << ": missed by the scanner: " << d.text;
    }
    // One level of includes only: the expanded text holds no further include line.
    EXPECT_EQ(std::string(text).find("\n#include"), std::string::npos) << path << ": nested include";
    shaderFreeUniformList(records);
    free(text);
    strarrayClear(&includes);
}

// The parameters are generated before any SetUp has run, which works because shaderFiles uses
// DEMO_ASSETS_DIR directly and not the base path.
INSTANTIATE_TEST_SUITE_P(Assets, ShaderLint, ::testing::ValuesIn(shaderFiles()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             // Test names cannot hold slashes or dots, so "font/render.fsh"
                             // becomes "font_render_fsh". Two paths differing only in such
                             // characters would collide, and names within a suite must be unique.
                             for (char& c : name)
                                 if (!isalnum((unsigned char)c)) c = '_';
                             return name;
                         });

}  // namespace
