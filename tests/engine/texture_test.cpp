// texture_test.cpp - texture records, CPU mip chains, cube faces from PNG files, and (on llvmpipe)
// the upload of every format the system uses with its levels, filters and wrap modes.
#include "engine/mox_texture.h"

#include <gtest/gtest.h>
#include <png.h>
#include <string.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/data.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/log_capture.h"

namespace {

namespace fs = std::filesystem;

// Exercises the texture layer from records to GPU storage. CPU checks cover power-of-two sizes,
// record creation, mip chains compared with a reference box filter, and cube faces read from PNG
// files that the fixture writes itself. GL checks upload a record with txtSetupForGL, then read
// pixels or texture parameters back and compare them with values kept on the CPU side. A record
// normally goes through create, optional mip generation, upload, optional release of its CPU data,
// and free. A zero glName marks a record that has not been uploaded or was refused.
TEST(Texture, NpotTable)
{
    // The odd rows matter most: one bad side is enough (256x3), zero counts as a power of two, and
    // 0x80000000 has just the top bit set, so the sides must be treated as unsigned.
    struct Case {
        uint32_t w, h;
        int npot;
    } cases[] = {{256, 128, 0}, {300, 256, 1}, {0, 0, 0}, {1, 1, 0}, {256, 3, 1}, {2048, 2048, 0}, {0x80000000u, 2, 0}};
    for (const Case& c : cases) EXPECT_EQ(txtIsNPOT(c.w, c.h), c.npot) << c.w << "x" << c.h;
}

TEST(Texture, CreateAndCreateFailure)
{
    Texture* t = txtCreate(3, 5, IMG_RGBA8);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->kind, TXT_2D);
    EXPECT_EQ(t->glName, 0u);
    ASSERT_NE(t->images[0], nullptr);
    // A 2D texture keeps its image in slot 0; the other five slots are for cube faces and must
    // start null.
    for (int i = 1; i < 6; i++) EXPECT_EQ(t->images[i], nullptr);
    txtFree(t);
    LogCapture log;
    EXPECT_EQ(txtCreate(20000, 20000, IMG_RGBA8), nullptr);
    // The comparison covers the whole message, including the function tag and the number in
    // brackets, so a change to either in the log output fails this test.
    EXPECT_TRUE(log.contains("[txtCreate :  271]\"Not enough memory for texture: 1 20000 x 20000 1\""));
}

// Fills a texture's image with bytes that differ per pixel and channel.
Texture* patterned(int w, int h, uint32_t type)
{
    Texture* t = txtCreate(w, h, type);
    size_t bytes = (size_t)w * h * imgBytesForImageType(type);
    uint8_t* p = (uint8_t*)t->images[0]->pixels;
    // The sequence starts 7, 36, 65, 94. As 29 is odd, it runs through all 256 byte values before
    // repeating, so swapped channels or neighbouring pixels show up in a comparison.
    for (size_t i = 0; i < bytes; i++) p[i] = (uint8_t)(i * 29 + 7);
    return t;
}

// The reference box filter over bpp-byte pixels.
std::vector<uint8_t> halve(const std::vector<uint8_t>& src, int w, int h, int bpp, int* ow, int* oh)
{
    // A side of 1 stays 1, and an odd side drops its last column or row: 5 becomes 2, built from
    // columns 0 to 3, and column 4 is never sampled.
    int lw = w >= 2 ? w / 2 : w, lh = h >= 2 ? h / 2 : h;
    std::vector<uint8_t> out((size_t)lw * lh * bpp);
    for (int y = 0; y < lh; y++)
        for (int x = 0; x < lw; x++)
            for (int c = 0; c < bpp; c++) {
                auto at = [&](int sx, int sy) { return (int)src[((size_t)sy * w + sx) * bpp + c]; };
                int v;
                // The caller must not pass 1x1: it would fall to the last branch, which reads row
                // 1. Sums are taken in int, since four bytes can reach 1020, and the shift rounds
                // down: 1, 2, 2, 2 add up to 7 and give 1.
                if (w >= 2 && h >= 2)
                    v = (at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1)) >>
                        2;
                else if (w >= 2)
                    v = (at(2 * x, y) + at(2 * x + 1, y)) >> 1;
                else
                    v = (at(x, 2 * y) + at(x, 2 * y + 1)) >> 1;
                out[((size_t)y * lw + x) * bpp + c] = (uint8_t)v;
            }
    *ow = lw;
    *oh = lh;
    return out;
}

TEST(Texture, MipChainsOfOddSizesAndTypes)
{
    // mipCount is the number of halvings until both sides are 1: 7x3 goes to 3x1 and then 1x1, so
    // 2. A 1x1 image has nothing to halve, yet its count is 1.
    struct Case {
        int w, h;
        uint32_t type;
        int mipCount;
    } cases[] = {
        {2, 2, IMG_RGBA8, 1}, {4, 4, IMG_RGBA8, 2}, {1, 1, IMG_RGBA8, 1},     {4, 1, IMG_RGBA8, 2},
        {5, 5, IMG_RGBA8, 2}, {8, 2, IMG_RGBA8, 3}, {7, 3, IMG_RGBA8, 2},     {13, 6, IMG_RGB8, 3},
        {5, 1, IMG_R8, 2},    {1, 9, IMG_RG8, 3},   {300, 200, IMG_RGBA8, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " type " + std::to_string(c.type));
        Texture* t = patterned(c.w, c.h, c.type);
        int bpp = imgBytesForImageType(c.type);
        // A copy of level 0 seeds the reference chain, so expected levels are derived from each
        // other and not from the levels under test.
        std::vector<uint8_t> level((uint8_t*)t->images[0]->pixels,
                                   (uint8_t*)t->images[0]->pixels + (size_t)c.w * c.h * bpp);
        EXPECT_EQ(txtGenerateMipmaps(t), 1);
        Image* image = t->images[0];
        EXPECT_EQ(image->mipCount, c.mipCount);
        // Level 0 is the same buffer as pixels, not a second copy, so whoever releases one must
        // not release the other again.
        EXPECT_EQ(image->levels[0], image->pixels);
        int w = c.w, h = c.h;
        for (int j = 1; j <= image->mipCount; j++) {
            // Needed for the 1x1 row: its mipCount of 1 enters the loop, but there is no level 1
            // to compare and halve cannot take that size.
            if (w <= 1 && h <= 1) break;
            // The sizes go in by value and come back through the pointers, so w and h can serve as
            // both input and output here.
            level = halve(level, w, h, bpp, &w, &h);
            ASSERT_NE(image->levels[j], nullptr) << j;
            EXPECT_EQ(std::vector<uint8_t>((uint8_t*)image->levels[j], (uint8_t*)image->levels[j] + level.size()),
                      level)
                << "level " << j;
        }
        // The slot after the last level must be null, which shows that the chain ends where
        // mipCount says.
        EXPECT_EQ(image->levels[image->mipCount + 1], nullptr);
        txtFree(t);  // frees the levels of a texture that was never uploaded (leak-checked under ASan)
    }
}

TEST(Texture, MipChainLimitsAndRefusals)
{
    // Sides above 2048 need more levels than an image holds: the chain stops at level 11.
    Texture* wide = patterned(4096, 1, IMG_RGBA8);
    EXPECT_EQ(txtGenerateMipmaps(wide), 1);
    // Reaching 1x1 from 4096x1 takes 12 halvings, so this chain ends with level 11 at 2x1.
    EXPECT_EQ(wide->images[0]->mipCount, 11);
    txtFree(wide);
    // Averaging bytes of float pixels is meaningless: refused, nothing built.
    Texture* f = txtCreate(4, 4, IMG_RGBA16F);
    LogCapture log;
    EXPECT_EQ(txtGenerateMipmaps(f), 0);
    EXPECT_TRUE(log.contains("[txtGenerateMipmaps :  930]\"Mip generation needs 8-bit pixels, image type:0x8\""));
    // A refusal leaves the record as a plain single-level image, which can still be freed
    // normally.
    EXPECT_EQ(f->images[0]->mipCount, 1);
    EXPECT_EQ(f->images[0]->levels[1], nullptr);
    txtFree(f);
    Texture bad = {};
    // This zeroed record lives on the stack and owns no images, so it is not passed to txtFree.
    bad.kind = 3;
    EXPECT_EQ(txtGenerateMipmaps(&bad), 0);
}

TEST(Texture, EmptyCubeMapRecords)
{
    for (bool mips : {false, true}) {
        Texture* t = txtCreateCubeMap(mips);
        EXPECT_EQ(t->kind, TXT_CUBEMAP);
        for (int i = 0; i < 6; i++) {
            Image* face = t->images[i];
            ASSERT_NE(face, nullptr);
            EXPECT_EQ(face->width, 512);
            EXPECT_EQ(face->height, 512);
            EXPECT_EQ(face->type, IMG_RGBA16F);
            EXPECT_EQ(face->pixels, nullptr);
            // 512 halves nine times to reach 1. The count is set although no level has CPU memory:
            // these faces describe storage to be made at upload.
            EXPECT_EQ(face->mipCount, mips ? 9 : 0);
            for (int j = 0; j < IMG_MAX_LEVELS; j++) EXPECT_EQ(face->levels[j], nullptr);
        }
        txtFreeImageData(t);  // before the upload: nothing happens
        txtFree(t);
    }
}

// Six (or fewer) RGBA faces of a 4x4 cube, each a different flat colour, in a temp folder.
class CubeFiles : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override
    {
        // The clock value in the name gives each test its own folder, so faces left out by one
        // test are not found from another.
        dir = fs::temp_directory_path() /
              ("texture_test_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directories(dir / "sky");
        LogCapture quiet;
        // Makes the relative name "sky" used by the tests resolve to the folder created above.
        dataSetBasePath((dir.string() + "/").c_str());
    }
    void TearDown() override { fs::remove_all(dir); }
    // Faces are 40 apart and channels spread over at most 27, so no two face and channel pairs
    // share a value. The largest is 5 * 40 + 3 * 9 + 1 = 228, which fits a byte.
    static uint8_t faceColour(int face, int c) { return (uint8_t)(face * 40 + c * 9 + 1); }
    void writeFace(int face, int size)
    {
        fs::path path = dir / "sky" / (std::string(txtCubeFaceNames[face]) + ".png");
        FILE* file = fopen(path.c_str(), "wb");
        // A failed assertion returns from this helper alone; the calling test goes on with its
        // next statement.
        ASSERT_NE(file, nullptr);
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, file);
        png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // The face is one flat colour, so a single row serves for all of them.
        std::vector<uint8_t> row((size_t)size * 4);
        for (int x = 0; x < size; x++)
            for (int c = 0; c < 4; c++) row[(size_t)x * 4 + c] = faceColour(face, c);
        for (int y = 0; y < size; y++) png_write_row(png, row.data());
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        // libpng does not own the stream passed to png_init_io, so it is closed here, which also
        // flushes the data before the test loads the file.
        fclose(file);
    }
};

TEST_F(CubeFiles, FacesLoadInSlotOrderAndAMissingFaceStaysNull)
{
    for (int face = 0; face < 6; face++)
        if (face != 3) writeFace(face, 4);
    LogCapture log;
    Texture* t = txtLoadCubeMap("sky");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->kind, TXT_CUBEMAP);
    for (int face = 0; face < 6; face++) {
        SCOPED_TRACE(face);
        if (face == 3) {
            EXPECT_EQ(t->images[face], nullptr);
            continue;
        }
        ASSERT_NE(t->images[face], nullptr);
        EXPECT_EQ(t->images[face]->type, IMG_RGBA8);
        // Byte 2 is the third channel of the first pixel, so this catches both a face in the wrong
        // slot and red exchanged with blue.
        EXPECT_EQ(((uint8_t*)t->images[face]->pixels)[2], faceColour(face, 2));
    }
    EXPECT_TRUE(log.contains("Failed to open image file:sky/dn.png"));
    // The skybox path: mips, then upload, with one face missing.
    EXPECT_EQ(txtGenerateMipmaps(t), 1);
    EXPECT_EQ(t->images[0]->mipCount, 2);
    // The checks above need no GL; the upload part runs only where a context exists.
    if (glFixtureContext()) {
        txtSetupForGL(t);
        EXPECT_NE(t->glName, 0u);
        // Level 1 of a 4x4 face is 2x2, hence 16 bytes. Averaging a flat colour leaves it
        // unchanged, so slot 1 must still read 1 * 40 + 1 = 41 in red.
        std::vector<uint8_t> lf = glReadTextureRGBA8(t->glName, GL_TEXTURE_CUBE_MAP_NEGATIVE_X, 1);
        ASSERT_EQ(lf.size(), 16u);
        EXPECT_EQ(lf[0], faceColour(1, 0));
    }
    txtFree(t);
}

TEST_F(CubeFiles, MissingFirstFaceIsRefusedAtUpload)
{
    for (int face = 1; face < 6; face++) writeFace(face, 4);
    LogCapture log;
    Texture* t = txtLoadCubeMap("sky");
    // Loading still returns a record when the first face is absent; it is the upload that refuses
    // it. Slot 0 is required, unlike slot 3 in the test above.
    EXPECT_EQ(t->images[0], nullptr);
    txtSetupForGL(t);
    EXPECT_EQ(t->glName, 0u);
    EXPECT_TRUE(log.contains("[txtSetupForGL :  880]\"Texture has no image in slot 0\""));
    txtFree(t);
}

// ---- upload (GL) ----

class TextureGl : public GlTest {};

TEST_F(TextureGl, EveryFormatRoundTrips)
{
    // Odd widths make rows of 1-, 2-, 3- and 6-byte pixels end off a 4-byte boundary.
    struct Case {
        uint32_t type;
        GLenum format, dataType;
    } cases[] = {
        {IMG_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE}, {IMG_RGB8, GL_RGB, GL_UNSIGNED_BYTE},
        {IMG_R8, GL_RED, GL_UNSIGNED_BYTE},     {IMG_RG8, GL_RG, GL_UNSIGNED_BYTE},
        {IMG_RGB16F, GL_RGB, GL_HALF_FLOAT},    {IMG_RGBA16F, GL_RGBA, GL_HALF_FLOAT},
        {IMG_R16F, GL_RED, GL_HALF_FLOAT},      {IMG_RGB32F, GL_RGB, GL_FLOAT},
        {IMG_RGBA32F, GL_RGBA, GL_FLOAT},       {IMG_R32F, GL_RED, GL_FLOAT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const int w = 5, h = 3;
        Texture* t = txtCreate(w, h, c.type);
        int bpp = imgBytesForImageType(c.type);
        uint8_t* p = (uint8_t*)t->images[0]->pixels;
        size_t bytes = (size_t)w * h * bpp;
        // Values every format stores exactly: bytes, halves of small integers, floats of small integers.
        for (size_t i = 0; i < bytes; i++) {
            if (c.dataType == GL_UNSIGNED_BYTE) p[i] = (uint8_t)(i * 13 + 1);
        }
        // The largest index is 59, for RGBA16F, giving 0x3FB0. That stays below 0x4000, so the
        // exponent never changes and no value becomes infinite or not a number.
        if (c.dataType == GL_HALF_FLOAT)
            for (size_t i = 0; i < bytes / 2; i++) ((uint16_t*)p)[i] = (uint16_t)(0x3C00 + (i << 4));  // 1.0 + i/64
        if (c.dataType == GL_FLOAT)
            for (size_t i = 0; i < bytes / 4; i++) ((float*)p)[i] = (float)i * 0.5f;
        std::vector<uint8_t> sent(p, p + bytes);
        LogCapture log;
        txtSetupForGL(t);
        ASSERT_NE(t->glName, 0u);
        EXPECT_EQ(t->images[0]->glFormat, c.format);
        EXPECT_EQ(t->images[0]->glType, c.dataType);
        // Reading back in the upload's own format and type allows a byte-for-byte comparison, with
        // no conversion to allow for.
        EXPECT_EQ(glReadTextureRaw(t->glName, GL_TEXTURE_2D, 0, c.format, c.dataType, (size_t)bpp), sent);
        EXPECT_FALSE(log.contains("glError")) << log.text;
        txtFree(t);
    }
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(TextureGl, TargetsHoldNoPixelsAndAreClearedToZeroOnTheGpu)
{
    struct Case {
        uint32_t type;
        GLenum format, dataType;
        int bpp;
    } cases[] = {{IMG_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4},
                 {IMG_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8},
                 {IMG_R32F, GL_RED, GL_FLOAT, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const int w = 7, h = 5;
        Texture* t = txtCreateTarget(w, h, c.type);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->images[0]->pixels, nullptr);
        EXPECT_EQ(t->images[0]->width, w);
        EXPECT_EQ(t->images[0]->height, h);
        EXPECT_EQ(t->images[0]->type, (int)c.type);
        txtSetupForGL(t);
        ASSERT_NE(t->glName, 0u);
        // New GL storage has undefined contents and there are no CPU pixels to send, so zeros here
        // depend on the upload clearing the texture.
        EXPECT_EQ(glReadTextureRaw(t->glName, GL_TEXTURE_2D, 0, c.format, c.dataType, (size_t)c.bpp),
                  std::vector<uint8_t>((size_t)w * h * c.bpp, 0));
        txtFree(t);
    }
    EXPECT_EQ(txtCreateTarget(IMG_MAX_SIDE + 1, 4, IMG_RGBA8), nullptr);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

struct UploadState {
    GLint levels, minFilter, magFilter, wrapS, wrapT;
};

// Takes the 2D or the cube target; any other value would query the cube binding. The previous
// binding is put back, so the query leaves the GL state as it found it.
UploadState uploadState(GLenum target, GLuint name)
{
    GLenum binding = target == GL_TEXTURE_2D ? GL_TEXTURE_BINDING_2D : GL_TEXTURE_BINDING_CUBE_MAP;
    GLint old = 0;
    glGetIntegerv(binding, &old);
    glBindTexture(target, name);
    UploadState s;
    // This counts the levels of immutable storage and is 0 for a texture allocated any other way.
    glGetTexParameteriv(target, GL_TEXTURE_IMMUTABLE_LEVELS, &s.levels);
    glGetTexParameteriv(target, GL_TEXTURE_MIN_FILTER, &s.minFilter);
    glGetTexParameteriv(target, GL_TEXTURE_MAG_FILTER, &s.magFilter);
    glGetTexParameteriv(target, GL_TEXTURE_WRAP_S, &s.wrapS);
    glGetTexParameteriv(target, GL_TEXTURE_WRAP_T, &s.wrapT);
    glBindTexture(target, (GLuint)old);
    return s;
}

// The search resumes one character after each match start, so overlapping matches count too: "aa"
// occurs twice in "aaa".
int countOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

TEST_F(TextureGl, StorageFiltersAndWrapTable)
{
    struct Case {
        const char* name;
        int w, h;
        uint32_t type;
        int cube;  // 0 2D, 1 cube without mips, 2 cube with mips
        bool mips;
        // Repeat wrapping needs a 2D colour texture with power-of-two sides; odd sizes, depth and
        // cubes clamp. A mipCount of 1 uploads as a single level with plain linear filtering, so
        // the 2x2 row expects 1 level although a 1x1 level was built. Cubes get all 10 levels
        // either way, and just the filter differs.
        GLint levels, minFilter, wrap;
        // A 2D texture logs one line if a side is not a power of two. Cube maps are expected to
        // log six, even at 512x512.
        int npotLines;
    } cases[] = {
        {"256x128", 256, 128, IMG_RGBA8, 0, false, 1, GL_LINEAR, GL_REPEAT, 0},
        {"300x200", 300, 200, IMG_RGBA8, 0, false, 1, GL_LINEAR, GL_CLAMP_TO_EDGE, 1},
        {"depth32f", 2048, 2048, IMG_DEPTH32F, 0, false, 1, GL_LINEAR, GL_CLAMP_TO_EDGE, 0},
        {"depth24", 64, 64, IMG_DEPTH24, 0, false, 1, GL_LINEAR, GL_CLAMP_TO_EDGE, 0},
        {"4x4 mips", 4, 4, IMG_RGBA8, 0, true, 3, GL_LINEAR_MIPMAP_LINEAR, GL_REPEAT, 0},
        {"2x2 mips", 2, 2, IMG_RGBA8, 0, true, 1, GL_LINEAR, GL_REPEAT, 0},
        {"300x200 mips", 300, 200, IMG_RGBA8, 0, true, 9, GL_LINEAR_MIPMAP_LINEAR, GL_CLAMP_TO_EDGE, 1},
        {"cube", 512, 512, IMG_RGBA16F, 1, false, 10, GL_LINEAR, GL_CLAMP_TO_EDGE, 6},
        {"cube mips", 512, 512, IMG_RGBA16F, 2, false, 10, GL_LINEAR_MIPMAP_LINEAR, GL_CLAMP_TO_EDGE, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Texture* t = c.cube ? txtCreateCubeMap(c.cube == 2) : txtCreate(c.w, c.h, c.type);
        // Set for 2D rows alone: cube records from txtCreateCubeMap hold no pixels to average and
        // choose their mips at creation.
        if (c.mips) txtGenerateMipmaps(t);
        LogCapture log;
        txtSetupForGL(t);
        ASSERT_NE(t->glName, 0u);
        UploadState s = uploadState(c.cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, t->glName);
        EXPECT_EQ(s.levels, c.levels);
        EXPECT_EQ(s.minFilter, c.minFilter);
        EXPECT_EQ(s.magFilter, GL_LINEAR);
        EXPECT_EQ(s.wrapS, c.wrap);
        EXPECT_EQ(s.wrapT, c.wrap);
        // Built after the upload because the expected text contains the GL name.
        char npot[96];
        snprintf(npot, sizeof(npot), "[txtSetupForGL : 1013]\"Created NPOT texture for ID:%u : %d x %d\"", t->glName,
                 c.w, c.h);
        EXPECT_EQ(countOf(log.text, npot), c.npotLines) << log.text;
        EXPECT_FALSE(log.contains("glError")) << log.text;
        txtFree(t);
    }
}

TEST_F(TextureGl, MipLevelsReadBackAsBuilt)
{
    Texture* t = patterned(4, 4, IMG_RGBA8);
    txtGenerateMipmaps(t);
    // Both levels are copied while the record still owns them: 2x2 pixels take 16 bytes and 1x1
    // takes 4.
    std::vector<uint8_t> l1((uint8_t*)t->images[0]->levels[1], (uint8_t*)t->images[0]->levels[1] + 16);
    std::vector<uint8_t> l2((uint8_t*)t->images[0]->levels[2], (uint8_t*)t->images[0]->levels[2] + 4);
    txtSetupForGL(t);
    EXPECT_EQ(glReadTextureRGBA8(t->glName, GL_TEXTURE_2D, 1), l1);
    EXPECT_EQ(glReadTextureRGBA8(t->glName, GL_TEXTURE_2D, 2), l2);
    txtFreeImageData(t);
    EXPECT_EQ(t->images[0]->pixels, nullptr);
    // Starts at 0 because levels[0] shares its buffer with pixels and must not be left pointing at
    // released memory.
    for (int j = 0; j < IMG_MAX_LEVELS; j++) EXPECT_EQ(t->images[0]->levels[j], nullptr) << j;
    txtFree(t);
}

TEST_F(TextureGl, CubeFacesReadBackInSlotOrder)
{
    Texture* t = txtCreateCubeMap(false);
    // Give the faces RGBA8 pixels of their own colour (a loaded cube map looks like this).
    for (int i = 0; i < 6; i++) {
        // The record owns its faces, so the half-float one is freed before its slot is reused;
        // txtFree later releases the replacement.
        imgFree(t->images[i]);
        t->images[i] = imgCreate(8, 8, IMG_RGBA8);
        uint8_t* p = (uint8_t*)t->images[i]->pixels;
        const uint8_t colour[4] = {(uint8_t)(i * 30), 1, 2, 255};
        for (int k = 0; k < 64; k++) memcpy(p + 4 * k, colour, 4);
    }
    txtSetupForGL(t);
    for (int i = 0; i < 6; i++) {
        // GL numbers the six face targets consecutively from positive X, so slot i maps to the
        // target by addition.
        std::vector<uint8_t> face = glReadTextureRGBA8(t->glName, GL_TEXTURE_CUBE_MAP_POSITIVE_X + i, 0);
        ASSERT_EQ(face.size(), 256u);
        EXPECT_EQ(face[0], i * 30) << i;
        // The last of the 8 * 8 * 4 = 256 bytes is the alpha of the last pixel, so the check
        // reaches the end of the face.
        EXPECT_EQ(face[255], 255) << i;
    }
    txtFree(t);
}

TEST_F(TextureGl, LifecycleAndRefusals)
{
    Texture* t = patterned(4, 2, IMG_RGBA8);
    void* pixels = t->images[0]->pixels;
    txtFreeImageData(t);  // not uploaded yet: the data is still needed
    EXPECT_EQ(t->images[0]->pixels, pixels);
    txtSetupForGL(t);
    GLuint name = t->glName;
    // A second upload must keep the existing GL name; a new one would leave the first texture
    // without an owner.
    txtSetupForGL(t);
    EXPECT_EQ(t->glName, name);
    // Re-sending modified pixels.
    memset(t->images[0]->pixels, 0x42, 32);
    txtUpdate(t);
    EXPECT_EQ(glReadTextureRGBA8(t->glName, GL_TEXTURE_2D, 0), std::vector<uint8_t>(32, 0x42));
    txtFreeImageData(t);
    txtUpdate(t);  // nothing left to send: no crash, contents kept
    EXPECT_EQ(glReadTextureRGBA8(t->glName, GL_TEXTURE_2D, 0), std::vector<uint8_t>(32, 0x42));
    txtFree(t);

    Texture* packed = txtCreate(8, 8, IMG_COMPRESSED_4BPP);
    LogCapture log;
    txtSetupForGL(packed);
    // Creating a record of this type succeeds and the upload rejects it, so the name stays 0 and
    // the record still has to be freed.
    EXPECT_EQ(packed->glName, 0u);
    EXPECT_TRUE(log.contains("[txtSetupForGL :  886]\"Invalid image type:0xd\""));
    txtFree(packed);
}

}  // namespace
