// archive_writer.h - writes "demo.dat"-format archives so that each test builds the archive it needs.
// Well-formed archives from a file list, plus the raw pieces (header, record) for malformed ones.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

struct ArchiveFile {
    std::string name;
    std::string data;
};

// The 16-byte header: the magic, then twelve zero bytes.
std::string archiveHeader(const char* magic = "DATA");
// One 280-byte directory record; a name of 256 characters or more fills the field without a zero.
std::string archiveRecord(uint32_t more, const std::string& name, uint32_t size, uint32_t offset);
// A whole archive: header, directory (more = 0 on the last record), then the data blocks in order.
std::string archiveBuild(const std::vector<ArchiveFile>& files);
// Writes bytes to path; returns true when every byte was written.
bool archiveWriteBytes(const std::string& path, const std::string& bytes);
// archiveBuild written to path.
bool archiveWrite(const std::string& path, const std::vector<ArchiveFile>& files);
