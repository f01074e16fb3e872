// lobj_writer.cpp - the ".lobj" layout written field by field, most significant byte first.
#include "tools/lobj/lobj_writer.h"

#include <stdio.h>
#include <string.h>

#include "tools/mesh_text.h"

// Checks a mesh, builds its whole file image in memory and only then touches the disk. An empty
// string is the failure signal throughout: fail stores the message, if the caller wants one, and
// returns it, and lobjWriteFile stops on it before opening the file. That is unambiguous because a
// valid image holds at least its header and counts, 20 bytes even for an empty mesh.
static std::string fail(std::string* error, const std::string& message)
{
    if (error) *error = message;
    return std::string();
}

std::string lobjWrite(const LobjMesh& m, std::string* error)
{
    if (m.positions.size() % 3) return fail(error, "positions are not a multiple of three floats");
    const size_t n = m.positions.size() / 3;
    if (!m.tcoords.empty() && m.tcoords.size() != 2 * n)
        return fail(error, "texture coordinates for some vertices only");
    if (!m.colors.empty() && m.colors.size() != 4 * n) return fail(error, "colours for some vertices only");
    if (m.faces.size() % 4) return fail(error, "faces are not a multiple of four indices");
    for (const LobjSurfaceRecord& s : m.surfaces)
        for (const std::string& t : s.texture)
            if (t.size() >= 64 || t.find('\0') != std::string::npos)
                return fail(error, "texture name \"" + t + "\" does not fit its 64-byte field");

    // The flags follow from which arrays are filled: texture coordinates and colours with short
    // records give 0x24.
    uint32_t flags = (m.tcoords.empty() ? 0 : 0x04) | (m.colors.empty() ? 0 : 0x20) | (m.longRecords ? 0x40 : 0);
    // The explicit length keeps the two zero bytes, which a plain C string would lose.
    std::string out("LOBJ\0\0", 6);
    meshPutBE16(out, flags);
    meshPutBE32(out, (uint32_t)n);
    for (float f : m.positions) meshPutBEFloat(out, f);
    meshPutBE32(out, (uint32_t)(m.faces.size() / 4));
    for (uint16_t v : m.faces) meshPutBE16(out, v);
    meshPutBE32(out, (uint32_t)m.surfaces.size());
    for (const LobjSurfaceRecord& s : m.surfaces) {
        // The zeros lead the two 64-byte names: 16 + 128 makes the 144-byte record, 8 + 128 the
        // short one of 136. One triangle with one short surface and no optional arrays comes to
        // 200 bytes.
        out.append(m.longRecords ? 16 : 8, '\0');
        for (const std::string& t : s.texture) {
            out.append(t);
            out.append(64 - t.size(), '\0');
        }
    }
    for (float f : m.tcoords) meshPutBEFloat(out, f);
    out.append(m.colors.begin(), m.colors.end());
    return out;
}

bool lobjWriteFile(const LobjMesh& mesh, const std::string& path, std::string* error)
{
    std::string bytes = lobjWrite(mesh, error);
    if (bytes.empty()) return false;
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) {
        if (error) *error = "cannot open " + path + " for writing";
        return false;
    }
    bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands first so that the file is closed even after a short write; its result counts
    // because buffered bytes may only fail to reach the disk here.
    ok = fclose(file) == 0 && ok;
    if (!ok && error) *error = "cannot write " + path;
    return ok;
}
