// image.cpp - image type table, image records, the PNG reader over a DataFile and the PVR v3 reader.
// Every PNG arrives as 8-bit RGBA rows whatever its colour type, so the row converter never over-reads.
#include "engine/image.h"

#include <GL/glew.h>
#include <png.h>
#include <setjmp.h>
#include <stdlib.h>
#include <string.h>

#include "core/bytes.h"
#include "core/data.h"
#include "core/log.h"

// What a type code means on each side: bytes per pixel for sizing CPU buffers, and the three
// values that describe the data to GL. The lookup functions below check the range before indexing,
// so row 0 is never read and row 13 only by txtGetDataType.
struct ImgTypeInfo {
    int bytes;
    uint32_t internalFormat, format, dataType;
};

// Indexed by type code; 13 has no GL formats (it cannot be uploaded).
static const ImgTypeInfo s_types[14] = {
    {0, 0, 0, 0},
    {4, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE},
    {3, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT},
    {4, GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT},
    {3, GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE},
    {12, GL_RGB32F, GL_RGB, GL_FLOAT},
    {6, GL_RGB16F, GL_RGB, GL_HALF_FLOAT},
    {16, GL_RGBA32F, GL_RGBA, GL_FLOAT},
    {8, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT},
    {1, GL_R8, GL_RED, GL_UNSIGNED_BYTE},
    {2, GL_R16F, GL_RED, GL_HALF_FLOAT},
    {4, GL_R32F, GL_RED, GL_FLOAT},
    {2, GL_RG8, GL_RG, GL_UNSIGNED_BYTE},
    {0, 0, 0, GL_UNSIGNED_BYTE},
};

// An unknown code, 13 included, is logged and counted as 1 byte, so size computations go on with a
// nonzero factor.
int imgBytesForImageType(uint32_t type)
{
    if (type < 1 || type > 12) {
        LOG_E("imgBytesForImageType", 75, "Unknown image type used:0x%x", type);
        return 1;
    }
    return s_types[type].bytes;
}

// Codes outside 1 to 12 are logged and fall back to GL_RGBA8, so the result is always a real GL
// format.
uint32_t txtGetInternalFormat(uint32_t type)
{
    if (type < 1 || type > 12) {
        LOG_E("txtGetInternalFormat", 808, "Invalid image type:0x%x", type);
        return GL_RGBA8;
    }
    return s_types[type].internalFormat;
}

// Unlike its siblings this accepts 13, whose row does carry a data type.
uint32_t txtGetDataType(uint32_t type)
{
    if (type < 1 || type > 13) {
        LOG_E("txtGetDataType", 835, "Invalid image type:0x%x", type);
        return GL_UNSIGNED_BYTE;
    }
    return s_types[type].dataType;
}

// An unknown code gives 0 without a log line, so a caller can use the result as a test.
uint32_t txtGetFormat(uint32_t type) { return type >= 1 && type <= 12 ? s_types[type].format : 0; }

int imgIsDepthType(uint32_t type) { return type == IMG_DEPTH24 || type == IMG_DEPTH32F; }

// Returns a zeroed record with one mip level and zeroed pixels, to be released with imgFree; null
// when a side is too large or memory runs out.
Image* imgCreate(uint32_t width, uint32_t height, uint32_t type)
{
    // Sizes come from file headers: cap them so that the byte count below cannot wrap.
    if (width > IMG_MAX_SIDE || height > IMG_MAX_SIDE) return nullptr;
    Image* image = (Image*)calloc(1, sizeof(Image));
    if (!image) return nullptr;
    image->type = (int)type;
    image->width = (int)width;
    image->height = (int)height;
    image->mipCount = 1;
    // Depth images get no CPU storage: their pixels pointer stays null, which users of the image
    // must expect.
    if (imgIsDepthType(type)) return image;
    // The compressed type takes half a byte per pixel, so 64 x 64 needs 2048 bytes.
    size_t bytes = type == IMG_COMPRESSED_4BPP ? (size_t)width * height / 2
                                               : (size_t)width * height * (size_t)imgBytesForImageType(type);
    // An empty image still gets one byte, because calloc of zero bytes may return null and would
    // look like a failure.
    image->pixels = calloc(bytes ? bytes : 1, 1);
    if (!image->pixels) {
        free(image);
        return nullptr;
    }
    return image;
}

// Accepts null. The loop starts at 1 because imgParsePVR makes levels[0] an alias of pixels, and
// freeing both would release one block twice. Unused levels are null from imgCreate's calloc.
void imgFree(Image* image)
{
    if (!image) return;
    for (int i = 1; i < IMG_MAX_LEVELS; i++) free(image->levels[i]);
    free(image->pixels);
    free(image);
}

// Packs n RGBA pixels into the target type without padding. Grey is the plain average of the three
// colours: (30, 60, 90, 128) becomes 60 as R8 and 60, 128 as RG8. Any other type is logged and
// neither buffer is touched.
void imgConvert(const uint8_t* source, uint8_t* destination, uint32_t type, int n)
{
    switch (type) {
    case IMG_RGBA8: memcpy(destination, source, (size_t)n * 4); break;
    case IMG_RGB8:
        for (int i = 0; i < n; i++, source += 4, destination += 3) {
            destination[0] = source[0];
            destination[1] = source[1];
            destination[2] = source[2];
        }
        break;
    case IMG_R8:
        for (int i = 0; i < n; i++, source += 4) *destination++ = (uint8_t)((source[0] + source[1] + source[2]) / 3);
        break;
    case IMG_RG8:
        for (int i = 0; i < n; i++, source += 4, destination += 2) {
            destination[0] = (uint8_t)((source[0] + source[1] + source[2]) / 3);
            destination[1] = source[3];
        }
        break;
    default: LOG_E("imgConvert", 1067, "Unsupported image format:format:0x%x , dstFormat:%0x\\n", 1u, type); break;
    }
}

// ---- PNG ----

// Where the decoder's bytes come from: an open DataFile or a memory buffer.
struct ImgSource {
    // Null selects the memory buffer; data, size and pos are used only then.
    DataFile* file;
    const uint8_t* data;
    size_t size, pos;
};

// Returns fewer than n bytes only when the source ends or a file read fails, so callers detect a
// short read by comparing the result with n.
static size_t imgSourceRead(ImgSource* src, uint8_t* dst, size_t n)
{
    if (!src->file) {
        size_t left = src->size - src->pos;
        if (n > left) n = left;
        // Leaves before memcpy, since an empty source may have a null data pointer.
        if (n == 0) return 0;
        memcpy(dst, src->data + src->pos, n);
        src->pos += n;
        return n;
    }
    size_t got = 0;
    while (got < n) {
        // The file reader takes an int count, so a larger request is split into pieces that fit;
        // the loop also carries on after a partial read.
        size_t want = n - got > 0x40000000 ? 0x40000000 : n - got;
        int r = dataFileRead(src->file, dst + got, (int)want);
        if (r <= 0) break;
        got += (size_t)r;
    }
    return got;
}

// The read callback for libpng. png_error does not return: it jumps to the setjmp in imgPngDecode.
static void imgPngRead(png_structp png, png_bytep dst, png_size_t n)
{
    // A short read must reach the recovery point, never leave the decoder with stale bytes.
    if (imgSourceRead((ImgSource*)png_get_io_ptr(png), dst, n) != n) png_error(png, "Unexpected end of file");
}

// State of one decode; lives in the caller's frame so that nothing the recovery point needs
// is an automatic variable of the function that called setjmp.
struct PngJob {
    ImgSource* src;
    const char* path;
    uint32_t type;
    // Bytes per pixel of the destination type; the decoded rows have 4 whatever this says.
    int bpp;
    png_structp png;
    png_infop info, endInfo;
    // This and rows stay null until allocated, so the recovery point can free both at any stage.
    Image* image;
    uint8_t* rows;
};

// Takes over the decoder structures and destroys them on every way out, so the caller must not.
// The source must stand just after the signature. The returned image belongs to the caller.
static Image* imgPngDecode(PngJob* job)
{
    // The first pass returns 0 and goes on; any later libpng error lands here again with a nonzero
    // value and cleans up whatever the job holds by then.
    if (setjmp(png_jmpbuf(job->png))) {
        imgFree(job->image);
        free(job->rows);
        LOG_E("imgLoadType", 393, "Error during setjmp : %s", job->path);
        png_destroy_read_struct(&job->png, &job->info, &job->endInfo);
        return nullptr;
    }
    png_structp png = job->png;
    png_set_read_fn(png, job->src, imgPngRead);
    // imgReadPNG has already consumed the 8 signature bytes; unless told, libpng would look for
    // them in the data that follows.
    png_set_sig_bytes(png, 8);
    png_read_info(png, job->info);
    png_uint_32 width, height;
    int depth, colour, interlace, compression, filter;
    png_get_IHDR(png, job->info, &width, &height, &depth, &colour, &interlace, &compression, &filter);

    job->image = imgCreate(width, height, job->type);
    if (!job->image) {
        png_destroy_read_struct(&job->png, &job->info, &job->endInfo);
        LOG_E("imgLoadType", 417, "Unable to allocate image_data while loading %s ", job->path);
        return nullptr;
    }

    // Bring every colour type and depth to 8-bit RGBA; for 8-bit RGB/RGBA only the alpha filler applies,
    // and transparency chunks count only where they define the alpha (palette, grey).
    if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    // Expansion also scales the values, so a 1-bit white of 1 becomes 255.
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if ((colour == PNG_COLOR_TYPE_PALETTE || colour == PNG_COLOR_TYPE_GRAY) &&
        png_get_valid(png, job->info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    // Keeps the high byte of each sample: 0x12FF becomes 0x12.
    if (depth == 16) png_set_strip_16(png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    // Takes effect only on rows that still have no alpha, which become fully opaque.
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    // Must come before the info update. It gives 7 passes for an interlaced image and 1 otherwise.
    int passes = png_set_interlace_handling(png);
    // Applies the conversions requested above to the info, so that the row size read next is that
    // of the converted row.
    png_read_update_info(png, job->info);

    size_t rowBytes = png_get_rowbytes(png, job->info);
    // imgConvert steps 4 bytes per pixel, so any other row size would make it read wrongly. The
    // error goes to the recovery point, which frees the image.
    if (rowBytes != (size_t)width * 4) png_error(png, "Unexpected row layout");
    // Interlaced passes refine rows already decoded, so those images need every row kept.
    size_t keptRows = passes > 1 ? height : 1;
    // A 256 x 256 image needs 1024 bytes when not interlaced and 262144 when it is.
    job->rows = (uint8_t*)calloc(keptRows, rowBytes);
    if (!job->rows) png_error(png, "Out of memory for rows");

    // Null for depth types; the row pointers passed on below are then null too, and imgConvert's
    // default case does not use them.
    uint8_t* dst = (uint8_t*)job->image->pixels;
    size_t dstRow = (size_t)width * (size_t)job->bpp;
    if (passes > 1) {
        // Each pass goes over the full height and fills in only its own pixels, so conversion has
        // to wait until the last pass is done.
        for (int p = 0; p < passes; p++)
            for (png_uint_32 y = 0; y < height; y++) png_read_row(png, job->rows + y * rowBytes, nullptr);
        for (png_uint_32 y = 0; y < height; y++)
            imgConvert(job->rows + y * rowBytes, dst ? dst + y * dstRow : nullptr, job->type, (int)width);
    } else {
        for (png_uint_32 y = 0; y < height; y++) {
            png_read_row(png, job->rows, nullptr);
            imgConvert(job->rows, dst ? dst + y * dstRow : nullptr, job->type, (int)width);
        }
    }
    png_destroy_read_struct(&job->png, &job->info, &job->endInfo);
    free(job->rows);
    LOG_I("imgLoadType", 441, "loaded texture from %s: %d x %d", job->path, (int)width, (int)height);
    return job->image;
}

// Steps after opening: signature, decoder structures, then the decode itself.
static Image* imgReadPNG(ImgSource* src, const char* path, uint32_t type, int bpp)
{
    static const uint8_t signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    // Zeroed so that a file shorter than the signature fails the comparison rather than matching
    // on leftover bytes.
    uint8_t head[8] = {0};
    imgSourceRead(src, head, 8);
    if (memcmp(head, signature, 8) != 0) {
        LOG_E("imgLoadType", 354, "Not a png file : %s", path);
        return nullptr;
    }
    PngJob job = {};
    job.src = src;
    job.path = path;
    job.type = type;
    job.bpp = bpp;
    // With no callbacks given, libpng's own error handler is used, which jumps to the buffer that
    // imgPngDecode sets up before reading anything.
    job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!job.png) {
        LOG_E("imgLoadType", 363, "Unable to create png struct : %s", path);
        return nullptr;
    }
    job.info = png_create_info_struct(job.png);
    if (!job.info) {
        png_destroy_read_struct(&job.png, nullptr, nullptr);
        LOG_E("imgLoadType", 372, "Unable to create png info : %s", path);
        return nullptr;
    }
    job.endInfo = png_create_info_struct(job.png);
    if (!job.endInfo) {
        png_destroy_read_struct(&job.png, &job.info, nullptr);
        LOG_E("imgLoadType", 382, "Unable to create png end info : %s", path);
        return nullptr;
    }
    return imgPngDecode(&job);
}

// The file stays open until the decode has returned, because the read callback pulls from it on
// demand, and is closed whether or not that worked. Returns null on failure.
Image* imgLoadType(const char* path, uint32_t type)
{
    int bpp = imgBytesForImageType(type);
    LOG_I("imgLoadType", 338, "Loading %s", path);
    DataFile* file = dataFileOpen(path);
    if (!file) {
        LOG_E("imgLoadType", 343, "Failed to open image file:%s", path);
        return nullptr;
    }
    ImgSource src = {file, nullptr, 0, 0};
    Image* image = imgReadPNG(&src, path, type, bpp);
    dataFileClose(file);
    return image;
}

// The buffer is only read during the call. Null data counts as empty and fails at the signature;
// name serves the log lines only.
Image* imgDecodePNG(const uint8_t* data, size_t size, uint32_t type, const char* name)
{
    ImgSource src = {nullptr, data, data ? size : 0, 0};
    return imgReadPNG(&src, name, type, imgBytesForImageType(type));
}

// ---- PVR ----

#define PVR_MAGIC 0x03525650u
// The fixed part only; metadata of a length given in the header lies between it and the pixels.
#define PVR_HEADER_SIZE 52

// Reverses the byte order: 0x11223344 becomes 0x44332211.
static uint32_t pvrSwap(uint32_t v) { return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24); }

// Checks the header and the total length before allocating, then copies each level out, so the
// result does not depend on data. All sizes assume 4 bits per pixel.
Image* imgParsePVR(const uint8_t* data, size_t size, const char* name)
{
    if (!data || size < PVR_HEADER_SIZE) {
        LOG_E("imgLoadPVR", 598, "PVR file shorter than its header : %s (%u bytes)", name, (unsigned)size);
        return nullptr;
    }
    uint32_t version = readLE32(data);
    LOG_I("imgLoadPVR", 605, "Version:0x%x : %ld", version, (long)PVR_HEADER_SIZE);
    // Height is stored before width.
    uint32_t height = readLE32(data + 24), width = readLE32(data + 28);
    uint32_t mips = readLE32(data + 44), meta = readLE32(data + 48);
    if (version != PVR_MAGIC) {
        // Written in the other byte order.
        version = pvrSwap(version);
        height = pvrSwap(height);
        width = pvrSwap(width);
        mips = pvrSwap(mips);
        meta = pvrSwap(meta);
    }
    if (version != PVR_MAGIC) {
        LOG_E("imgLoadPVR", 612, "Not a PVR version 3 file : %s", name);
        return nullptr;
    }
    if (width == 0 || height == 0 || width > IMG_MAX_SIDE || height > IMG_MAX_SIDE) {
        LOG_E("imgLoadPVR", 618, "Invalid PVR size %u x %u : %s", width, height, name);
        return nullptr;
    }
    // Keeps the index within the levels array; surplus levels in the file are ignored.
    if (mips > IMG_MAX_LEVELS) {
        LOG_W("imgLoadPVR", 622, "PVR mip count %u cut to %d : %s", mips, IMG_MAX_LEVELS, name);
        mips = IMG_MAX_LEVELS;
    }
    // Summed in 64 bits, as a metadata length near the 32-bit limit would otherwise wrap to a
    // small offset.
    uint64_t offset = (uint64_t)PVR_HEADER_SIZE + meta;
    uint64_t need = offset;
    // A count of 0 is read as one level. Levels after the first round each side up to a multiple
    // of 4: a 16 x 16 image with 5 levels needs 128 + 32 + 8 + 8 + 8 = 184 bytes. The copy loop
    // below repeats this formula, and the two must stay equal or the length check no longer covers
    // the copies.
    for (uint32_t i = 0; i < (mips ? mips : 1); i++) {
        need += i == 0 ? (uint64_t)width * height / 2
                       : (uint64_t)(((width >> i) + 3) & ~3u) * (((height >> i) + 3) & ~3u) / 2;
    }
    if (need > size) {
        LOG_E("imgLoadPVR", 630, "PVR data past the end of the file : %s (%llu of %u bytes)", name,
              (unsigned long long)need, (unsigned)size);
        return nullptr;
    }
    Image* image = imgCreate(width, height, IMG_COMPRESSED_4BPP);
    if (!image) {
        LOG_E("imgLoadPVR", 636, "Unable to allocate PVR image : %s", name);
        return nullptr;
    }
    image->compressed = 1;
    size_t level0 = (size_t)width * height / 2;
    memcpy(image->pixels, data + offset, level0);
    image->levels[0] = image->pixels;
    offset += level0;
    for (uint32_t i = 1; i < mips; i++) {
        size_t bytes = (size_t)(((width >> i) + 3) & ~3u) * (((height >> i) + 3) & ~3u) / 2;
        // A side shifted down to 0 makes the level 0 bytes long; asking for 1 keeps null as the
        // sign of failure.
        void* level = malloc(bytes ? bytes : 1);
        if (!level) {
            // Also releases the levels copied so far; the later ones are still null.
            imgFree(image);
            LOG_E("imgLoadPVR", 636, "Unable to allocate PVR image : %s", name);
            return nullptr;
        }
        memcpy(level, data + offset, bytes);
        image->levels[i] = level;
        offset += bytes;
    }
    return image;
}

// Reads the whole file into a temporary buffer and hands it to imgParsePVR. A path without status,
// or one that cannot be opened, gives null without a log line here.
Image* imgLoadPVR(const char* path)
{
    int64_t mtime;
    uint32_t size, isDirectory;
    // Status exists only for files on disk; archive entries are not read as PVR.
    if (!dataFileStat(path, &mtime, &size, &isDirectory)) return nullptr;
    uint8_t* buffer = (uint8_t*)malloc(size ? size : 1);
    if (!buffer) {
        LOG_E("imgLoadPVR", 636, "Unable to allocate PVR image : %s", path);
        return nullptr;
    }
    DataFile* file = dataFileOpen(path);
    if (!file) {
        free(buffer);
        return nullptr;
    }
    // The reader takes an int count, so a larger file is not read at all and is reported as a
    // short read.
    int got = size <= 0x7FFFFFFFu ? dataFileRead(file, buffer, (int)size) : -1;
    dataFileClose(file);
    // The sign is tested before the cast, since -1 as an unsigned value would equal a size of
    // 0xFFFFFFFF.
    if (got < 0 || (uint32_t)got != size) {
        LOG_E("imgLoadPVR", 594, "Short read of PVR file : %s", path);
        free(buffer);
        return nullptr;
    }
    Image* image = imgParsePVR(buffer, size, path);
    free(buffer);
    return image;
}
