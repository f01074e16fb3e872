// temp_dir.h - a scratch directory for one test, removed afterwards.
#pragma once
#include <string>

struct TempDir {
    std::string path;
    TempDir();
    ~TempDir();
    // Full path of a name inside the directory.
    std::string file(const std::string& name) const { return path + "/" + name; }
    // Writes bytes to a file inside the directory (creating parent folders); returns its path.
    std::string write(const std::string& name, const std::string& bytes) const;
    // Reads a file inside the directory; empty when missing.
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;
};

// Reads a whole file; empty when missing.
std::string readFileBytes(const std::string& path);
