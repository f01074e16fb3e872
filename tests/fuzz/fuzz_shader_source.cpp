// fuzz_shader_source.cpp - arbitrary bytes as a shader file and its include file, through the include
// expansion, the source assembly and the uniform scanner: no input may read or write past a buffer.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "core/data.h"
#include "core/log.h"
#include "engine/shader_source.h"
#include "platform/plat_fs.h"

static std::string g_dir;

static void quietSink(const char*, size_t, void*) {}

static void removeScratch() { platRemoveTree(g_dir.c_str()); }

static void writeFile(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) abort();
    if (size) fwrite(data, 1, size, f);
    fclose(f);
}

static void setUp()
{
    if (!g_dir.empty()) return;
    char buffer[512];
    if (!platMakeTempDir(buffer, sizeof(buffer))) abort();
    g_dir = buffer;
    atexit(removeScratch);
    platMakeDir((g_dir + "/s").c_str());
    dataSetBasePath((g_dir + "/").c_str());
    logSetSink(quietSink, nullptr);
    logSetSinkOnly(1);
}

static void checkUniforms(const char* text)
{
    int count = -1;
    ShaderUniform** list = shaderParseUniforms(text, &count);
    if (!list) return;
    int n = 0;
    for (; list[n]; n++) {
        ShaderUniform* u = list[n];
        // Every byte the record claims must be its own.
        if (u->valueSize) memset(u->value, 0xAB, u->valueSize);
        if ((u->value == nullptr) != (u->valueSize == 0)) abort();
        (void)strlen(u->name);
        if (u->bindPath) (void)strlen(u->bindPath);
    }
    if (n != count) abort();
    shaderFreeUniformList(list);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setUp();
    // The input splits at its first 0xFF byte: the main file before, the include file "s/i" after.
    const uint8_t* split = (const uint8_t*)memchr(data, 0xFF, size);
    size_t mainSize = split ? (size_t)(split - data) : size;
    writeFile(g_dir + "/s/m", data, mainSize);
    writeFile(g_dir + "/s/i", split ? split + 1 : data, split ? size - mainSize - 1 : 0);

    std::string raw((const char*)data, mainSize);
    checkUniforms(raw.c_str());

    StringArray includes = {};
    char* text = shaderPreprocessInclude("s/m", &includes);
    if (text) {
        checkUniforms(text);
        std::vector<std::string> parts = shaderAssembleSources(text, (size & 1) ? "#define FUZZ\n" : nullptr);
        if (parts.empty()) abort();
        free(text);
    }
    strarrayClear(&includes);
    return 0;
}
