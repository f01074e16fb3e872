// temp_dir.cpp - scratch directories on the platform layer.
#include "tests/support/temp_dir.h"

#include <stdio.h>

#include "platform/plat_fs.h"

// Owns a scratch directory from construction to destruction and gives file access by names
// relative to it. If the directory cannot be made, path stays empty, which also tells the
// destructor to remove nothing.
TempDir::TempDir()
{
    char buffer[512];
    if (platMakeTempDir(buffer, sizeof(buffer))) path = buffer;
}

TempDir::~TempDir()
{
    if (!path.empty()) platRemoveTree(path.c_str());
}

std::string TempDir::write(const std::string& name, const std::string& bytes) const
{
    // Parents are made from the outside in: "a/b/c.txt" makes "a", then "a/b". A folder that
    // already exists is no obstacle, as the result is not checked.
    for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1))
        platMakeDir(file(name.substr(0, slash)).c_str());
    std::string full = file(name);
    FILE* f = fopen(full.c_str(), "wb");
    if (f) {
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    return full;
}

std::string readFileBytes(const std::string& path)
{
    std::string out;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return out;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0) out.append(buffer, n);
    fclose(f);
    return out;
}

std::string TempDir::read(const std::string& name) const { return readFileBytes(file(name)); }

bool TempDir::exists(const std::string& name) const
{
    PlatFileStat st;
    return platStat(file(name).c_str(), &st) != 0;
}
