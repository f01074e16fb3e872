// archive_writer.cpp - little-endian header, 280-byte records, data blocks after the directory.
#include "tests/support/archive_writer.h"

#include <stdio.h>
#include <string.h>

// Builds archives as byte strings and writes them to disk. archiveBuild joins the header, one
// record per file and the data blocks, so that a record's offset counts from the start of the
// archive; archiveWrite passes the result to archiveWriteBytes. Numbers are stored byte by byte,
// low byte first, whatever the host's byte order.
static void putU32(std::string& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++) out[at + (size_t)i] = (char)((v >> (8 * i)) & 0xFF);
}

std::string archiveHeader(const char* magic)
{
    std::string out(16, '\0');
    memcpy(&out[0], magic, strnlen(magic, 4));
    return out;
}

std::string archiveRecord(uint32_t more, const std::string& name, uint32_t size, uint32_t offset)
{
    std::string out(280, '\0');
    putU32(out, 0, more);
    memcpy(&out[16], name.data(), name.size() < 256 ? name.size() : 256);
    putU32(out, 272, size);
    putU32(out, 276, offset);
    return out;
}

std::string archiveBuild(const std::vector<ArchiveFile>& files)
{
    std::string out = archiveHeader();
    // Data starts right after the directory: two files give 16 + 2 * 280 = 576, and 10 bytes in
    // the first put the second at 586.
    uint32_t offset = (uint32_t)(16 + 280 * files.size());
    for (size_t i = 0; i < files.size(); i++) {
        out += archiveRecord(i + 1 < files.size() ? 1 : 0, files[i].name, (uint32_t)files[i].data.size(), offset);
        offset += (uint32_t)files[i].data.size();
    }
    for (const ArchiveFile& f : files) out += f.data;
    return out;
}

bool archiveWriteBytes(const std::string& path, const std::string& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so that the file is closed even after a short write; buffered bytes can
    // still fail there.
    return fclose(f) == 0 && ok;
}

bool archiveWrite(const std::string& path, const std::vector<ArchiveFile>& files)
{
    return archiveWriteBytes(path, archiveBuild(files));
}
