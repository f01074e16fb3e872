// shader_source.cpp - include expansion, source assembly and the uniform scanner of shader stages.
// Lines are held in growing strings, so no line, word or version line can overrun a buffer.
#include "engine/shader_source.h"

#include <stdlib.h>
#include <string.h>

#include "core/data.h"
#include "core/log.h"
#include "engine/attribute_binding.h"
#include "engine/editor_log.h"

// Longest line the expansion reports as fine; longer ones are reported and still passed on whole.
#define SHADER_LINE_LIMIT 8192
// An array size beyond this is taken as unreadable (no storage) rather than allocated.
#define SHADER_ARRAY_LIMIT 65536

void strarraySet(StringArray* array, uint32_t index, char* value)
{
    if (array->capacity < index + 1) {
        uint32_t capacity = index + 11;
        char** items = (char**)calloc(capacity, sizeof(char*));
        if (!items) {
            LOG_E("strarraySet", 1240, "Out of memory for %u strings", capacity);
            return;
        }
        if (array->items) memcpy(items, array->items, (size_t)array->capacity * sizeof(char*));
        free(array->items);
        array->items = items;
        array->capacity = capacity;
    }
    array->items[index] = value;
    if (index >= array->count) array->count = index + 1;
}

void strarrayClear(StringArray* array)
{
    for (uint32_t i = 0; i < array->count; i++) free(array->items[i]);
    free(array->items);
    array->items = nullptr;
    array->count = 0;
    array->capacity = 0;
}

// Logs a failure of the expansion and hands the same text to the editor log. The log writes the line
// break as the two characters of its convention; the editor log gets a real one, as it counts lines.
static void shaderReportIncludeFailure(int line, const std::string& message)
{
    if (line == 187)
        LOG_E("shaderPreprocessInclude", 187, "%s\\n", message.c_str());
    else
        LOG_E("shaderPreprocessInclude", 169, "%s\\n", message.c_str());
    editor_log_append(g_editorLog, "%s\n", message.c_str());
}

char* shaderPreprocessInclude(const char* path, StringArray* includes)
{
    uint8_t* data = path ? dataLoadFile(path) : nullptr;
    if (!data) {
        LOG_E("shaderPreprocessInclude", 112, "Failed to load shader file <%s>", path ? path : "<null>");
        return nullptr;
    }
    const char* slash = strrchr(path, '/');
    std::string folder = slash ? std::string(path, (size_t)(slash - path)) : std::string();
    std::string out;
    const char* p = (const char*)data;
    while (*p) {
        const char* lf = strchr(p, '\n');
        size_t length = lf ? (size_t)(lf - p) : strlen(p);
        const char* next = p + length;
        if (lf) {
            next++;
            if (*next == '\r') next++;  // a CR right after the LF belongs to that line break
        }
        if (length > SHADER_LINE_LIMIT)
            LOG_E("shaderPreprocessInclude", 150, "Line too long!:%lld <%s>\\n", (long long)length, p);
        std::string line(p, length);
        p = next;
        if (line.compare(0, 8, "#include") != 0) {
            out += line;
            out += '\n';
            continue;
        }
        size_t open = line.find('<', 8), close = line.find('>', 8);
        if (open == std::string::npos || close == std::string::npos) {
            shaderReportIncludeFailure(187, "Failed to parse #include line <" + line + ">");
            free(data);
            return nullptr;
        }
        std::string name = close > open ? line.substr(open + 1, close - open - 1) : line.substr(open + 1);
        std::string includePath = folder + "/" + name;
        uint8_t* content = dataLoadFile(includePath.c_str());
        if (!content) {
            shaderReportIncludeFailure(169, "    Failed to load include file <" + name + "> Base file:<" + path + ">");
            free(data);
            return nullptr;
        }
        LOG_I("shaderPreprocessInclude", 174, "  Include file <%s>", name.c_str());
        out += "// -- Include file " + name + " follows:\n";
        out += (const char*)content;
        out += "// -- Include file " + name + " done.\n";
        free(content);
        if (includes) strarraySet(includes, includes->count, strdup(includePath.c_str()));
    }
    free(data);
    return strdup(out.c_str());
}

std::vector<std::string> shaderAssembleSources(char* text, const char* defines)
{
    std::vector<std::string> parts;
    char* version = strstr(text, "#version");
    if (version) {
        // The whole line, however long; a last line without a break gets one, so the defines start a line.
        const char* lf = strchr(version, '\n');
        std::string line = lf ? std::string(version, (size_t)(lf - version) + 1) : std::string(version) + "\n";
        version[0] = '/';
        version[1] = '/';
        parts.push_back(line);
    }
    if (defines) parts.push_back(defines);
    parts.push_back(text);
    return parts;
}

ShaderUniform* shaderCreateUniform(const char* name, uint32_t type, int count, int isArray, uint32_t valueSize)
{
    size_t length = strlen(name);
    ShaderUniform* u = (ShaderUniform*)calloc(1, sizeof(ShaderUniform) + length + 1);
    if (!u) return nullptr;
    memcpy(u->name, name, length + 1);
    u->type = type;
    u->count = count;
    u->isArray = isArray;
    if (valueSize) {
        u->value = calloc(1, valueSize);
        if (!u->value) {
            free(u);
            return nullptr;
        }
        u->valueSize = valueSize;
    }
    return u;
}

void shaderFreeUniform(ShaderUniform* uniform)
{
    if (!uniform) return;
    attributeRemoveBindingsOfUniform(uniform);  // no binding is left pointing at a freed record
    free(uniform->value);
    free(uniform->bindPath);
    free(uniform);
}

void shaderFreeUniformList(ShaderUniform** list)
{
    if (!list) return;
    for (ShaderUniform** u = list; *u; u++) shaderFreeUniform(*u);
    free(list);
}

static uint32_t shaderUniformTypeFromWord(const std::string& word)
{
    static const struct {
        const char* word;
        uint32_t type;
    } table[] = {
        {"float", UNIFORM_FLOAT},
        {"int", UNIFORM_INT},
        {"uint", UNIFORM_UINT},
        {"vec2", UNIFORM_VEC2},
        {"vec3", UNIFORM_VEC3},
        {"vec4", UNIFORM_VEC4},
        {"mat3", UNIFORM_MAT3},
        {"mat4", UNIFORM_MAT4},
        {"sampler2D", UNIFORM_SAMPLER2D},
        {"sampler2DShadow", UNIFORM_SAMPLER2D},
        {"samplerCube", UNIFORM_SAMPLERCUBE},
        {"image2D", UNIFORM_IMAGE2D},
    };
    for (const auto& row : table)
        if (word == row.word) return row.type;
    return 0;
}

// Splits on blanks and tabs, keeping at most max words.
static std::vector<std::string> shaderSplitWords(const std::string& text, size_t max)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size() && words.size() < max) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) i++;
        size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t') i++;
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    return words;
}

// One declaration line (without its line break) into a record, or null when it declares nothing readable.
static ShaderUniform* shaderParseUniformLine(const std::string& line)
{
    std::string d = line.substr(0, line.find(';'));
    if (d.compare(0, 6, "layout") == 0) {
        size_t at = d.find("uniform");
        if (at == std::string::npos) return nullptr;
        d = d.substr(at);
    }
    if (d.compare(0, 7, "uniform") != 0) return nullptr;
    std::vector<std::string> words = shaderSplitWords(d, 4);
    std::string type, name;
    if (words.size() == 3) {
        type = words[1];
        name = words[2];
    } else if (words.size() >= 4) {
        if (words[1] != "lowp" && words[1] != "highp" && words[1] != "mediump") {
            LOG_E("shaderParseUniforms", 1301, "Failed to parse shader with default values for uniforms:%s", d.c_str());
            return nullptr;
        }
        type = words[2];
        name = words[3];
    } else {
        return nullptr;
    }

    int count = 1, isArray = 0;
    size_t open = name.find('['), close = name.find(']');
    if (open != std::string::npos && close != std::string::npos) {
        std::string digits = close > open ? name.substr(open + 1, close - open - 1) : std::string();
        if (digits.size() > 14) digits.clear();
        long long n = atoll(digits.c_str());
        // A size the scanner cannot read (a macro, a huge number) gets no storage; setters then store nothing.
        count = (n > 0 && n <= SHADER_ARRAY_LIMIT) ? (int)n : 0;
        name = name.substr(0, open);
        isArray = 1;
        LOG_I("shaderParseUniforms", 1323, "Uniform is of array type. Array size: %d, name: %s", count, name.c_str());
    }
    uint32_t typeBits = shaderUniformTypeFromWord(type);
    ShaderUniform* u =
        shaderCreateUniform(name.c_str(), typeBits, count, isArray, uniformTypeSize(typeBits) * (uint32_t)count);
    if (!u) return nullptr;
    size_t bind = line.find("bind:");
    if (bind != std::string::npos) {
        // One separator after "bind:", then the attribute path to the end of the line.
        size_t from = bind + 6;
        u->bindPath = strdup(from < line.size() ? line.c_str() + from : "");
        // Null (after its error line) when the path cannot be bound: the uniform is kept without a binding.
        u->binding = u->bindPath ? attributeBindToShaderProgramUniform(u->bindPath, u) : nullptr;
    }
    return u;
}

ShaderUniform** shaderParseUniforms(const char* text, int* count)
{
    // No cap on the number of records: a dropped declaration would silently never reach GL.
    std::vector<ShaderUniform*> records;
    const char* p = text ? text : "";
    for (;;) {
        const char* lf = strchr(p, '\n');
        if (!lf) break;  // text after the last line feed is not scanned
        size_t length = (size_t)(lf - p);
        // Only a carriage return before the line feed is dropped, so LF and CR LF files scan alike.
        if (length > 0 && p[length - 1] == '\r') length--;
        std::string line(p, length);
        p = lf + 1;
        if (*p == '\r') p++;
        if (line.empty()) continue;
        ShaderUniform* u = shaderParseUniformLine(line);
        if (u) records.push_back(u);
    }
    ShaderUniform** list = (ShaderUniform**)calloc(records.size() + 1, sizeof(ShaderUniform*));
    if (!list) {
        for (ShaderUniform* u : records) shaderFreeUniform(u);
        if (count) *count = 0;
        return nullptr;
    }
    for (size_t i = 0; i < records.size(); i++) list[i] = records[i];
    if (count) *count = (int)records.size();
    return list;
}
