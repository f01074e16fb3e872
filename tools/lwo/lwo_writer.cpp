// lwo_writer.cpp - the LWO2 chunks: TAGS, then per layer LAYR, PNTS, VMAP, POLS and PTAG, then SURF per tag.
// Chunks are padded to even lengths; indices are VX (two bytes below 0xFF00, else four with 0xFF on top).
#include "tools/lwo/lwo_writer.h"

#include <stdio.h>
#include <string.h>

#include "tools/mesh_text.h"

// Builds a whole LWO2 image in memory and saves it in one write. Each chunk's body is assembled as
// a string and then wrapped by putChunk, so its length is known before its header goes out;
// subchunks are wrapped into their SURF body in the same way, and FORM goes around everything
// last. lwoWrite checks each layer's arrays as it goes and drops the image at the first mismatch.
// lwoWriteFile takes an empty string as that failure, so it opens the file only for a complete
// image.
static void putVX(std::string& out, uint32_t index)
{
    if (index < 0xFF00)
        meshPutBE16(out, index);
    else
        meshPutBE32(out, 0xFF000000u | index);
}
// S0: the text, its NUL, and one more NUL when that makes the length odd.
static void putS0(std::string& out, const std::string& text)
{
    // The parity test looks at all of out, not just this text, so out must have an even length on
    // entry. The fields written before each name here keep to that.
    out.append(text);
    out.push_back('\0');
    if (out.size() % 2) out.push_back('\0');
}
// A chunk: four-letter id, 32-bit size (subchunks: 16-bit), body, pad byte.
static void putChunk(std::string& out, const char* id, const std::string& body, bool sub = false)
{
    out.append(id, 4);
    if (sub)
        meshPutBE16(out, (uint32_t)body.size());
    else
        meshPutBE32(out, (uint32_t)body.size());
    // The size written above leaves out the pad byte: a 5-byte body is announced as 5 but takes 6.
    // A parent's size does count its children's pads, since they are already part of its body.
    out.append(body);
    if (body.size() % 2) out.push_back('\0');
}

static std::string fail(std::string* error, const std::string& message)
{
    if (error) *error = message;
    return std::string();
}

std::string lwoWrite(const LwoObject& o, std::string* error)
{
    std::string body("LWO2");
    std::string tags;
    // Tags go out in surface order, so an index into surfaces is also the tag index that PTAG
    // stores.
    for (const LwoSurface& s : o.surfaces) putS0(tags, s.name);
    putChunk(body, "TAGS", tags);

    for (size_t l = 0; l < o.layers.size(); l++) {
        const LwoLayer& layer = o.layers[l];
        if (layer.points.size() % 3) return fail(error, "layer points are not a multiple of three floats");
        const size_t n = layer.points.size() / 3;
        if (layer.polygonSurface.size() != layer.polygons.size())
            return fail(error, "one surface index per polygon is needed");
        if (layer.colorDimension != 3 && layer.colorDimension != 4)
            return fail(error, "colour maps have 3 or 4 values");
        if (layer.colors.size() != layer.colorPoints.size() * (size_t)layer.colorDimension)
            return fail(error, "colour values do not match the coloured points");

        std::string layr;
        meshPutBE16(layr, (uint32_t)l);
        meshPutBE16(layr, 0);
        for (int k = 0; k < 3; k++) meshPutBEFloat(layr, 0.0f);
        putS0(layr, layer.name);
        putChunk(body, "LAYR", layr);

        std::string pnts;
        for (float f : layer.points) meshPutBEFloat(pnts, f);
        putChunk(body, "PNTS", pnts);

        if (!layer.colorPoints.empty()) {
            // The map type is a four-letter id, so RGB needs its trailing space.
            std::string vmap(layer.colorDimension == 4 ? "RGBA" : "RGB ");
            meshPutBE16(vmap, (uint32_t)layer.colorDimension);
            putS0(vmap, layer.colorMapName);
            for (size_t i = 0; i < layer.colorPoints.size(); i++) {
                if (layer.colorPoints[i] >= n) return fail(error, "a colour names a point that does not exist");
                putVX(vmap, layer.colorPoints[i]);
                // Values are packed per entry, not per point index: with 3 values, entry 2 reads
                // colors[6] to colors[8].
                for (int k = 0; k < layer.colorDimension; k++)
                    meshPutBEFloat(vmap, layer.colors[i * layer.colorDimension + k]);
            }
            putChunk(body, "VMAP", vmap);
        }

        std::string pols("FACE"), ptag("SURF");
        for (size_t p = 0; p < layer.polygons.size(); p++) {
            const std::vector<uint32_t>& poly = layer.polygons[p];
            // The count shares its 16 bits with flags in the top six, which leaves ten bits, at
            // most 1023.
            if (poly.empty() || poly.size() > 1023) return fail(error, "a polygon has 1 to 1023 points");
            if (layer.polygonSurface[p] >= o.surfaces.size()) return fail(error, "a polygon names a missing surface");
            meshPutBE16(pols, (uint32_t)poly.size());
            for (uint32_t index : poly) {
                if (index >= n) return fail(error, "a polygon names a point that does not exist");
                putVX(pols, index);
            }
            // Polygon numbers restart at 0 in each layer, matching the POLS chunk just before.
            putVX(ptag, (uint32_t)p);
            meshPutBE16(ptag, layer.polygonSurface[p]);
        }
        putChunk(body, "POLS", pols);
        putChunk(body, "PTAG", ptag);
    }

    for (const LwoSurface& s : o.surfaces) {
        std::string surf;
        putS0(surf, s.name);
        putS0(surf, "");
        std::string colr;
        for (float c : s.color) meshPutBEFloat(colr, c);
        // Envelope index 0 means that the colour is not animated.
        putVX(colr, 0);
        putChunk(surf, "COLR", colr, true);
        std::string diff;
        meshPutBEFloat(diff, s.diffuse);
        putVX(diff, 0);
        putChunk(surf, "DIFF", diff, true);
        putChunk(body, "SURF", surf);
    }

    std::string out;
    putChunk(out, "FORM", body);
    return out;
}

bool lwoWriteFile(const LwoObject& object, const std::string& path, std::string* error)
{
    std::string bytes = lwoWrite(object, error);
    if (bytes.empty()) return false;
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) {
        if (error) *error = "cannot open " + path + " for writing";
        return false;
    }
    bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first in the test so that the file is closed even after a short write; it can
    // also report buffered data that failed to reach the disk.
    ok = fclose(file) == 0 && ok;
    if (!ok && error) *error = "cannot write " + path;
    return ok;
}
