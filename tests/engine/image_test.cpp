// image_test.cpp - image type table, image records, PNG decoding of every colour type libpng can give,
// PVR v3 parsing, and damaged files; fixtures are written into a temp dir by the test itself.
#include "engine/image.h"

#include <GL/glew.h>
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/data.h"
#include "tests/support/log_capture.h"

namespace {

namespace fs = std::filesystem;

// ---- type table ----

struct TypeRow {
    // Raw numbers are used instead of the IMG_ constants so that values outside the valid range,
    // such as 0 and 14, can have rows too.
    uint32_t type;
    int bytes;
    GLenum internalFormat, format, dataType;
    // Whether each lookup must log its error line. The three are separate because the functions
    // differ in what they accept: type 13 has a data type, but no byte size and no internal
    // format.
    bool bytesError, internalError, dataTypeError;
};

// Rows with an error flag also pin the fallback values: 1 byte, GL_RGBA8, format 0 and
// GL_UNSIGNED_BYTE.
const TypeRow kTypes[] = {
    {0, 1, GL_RGBA8, 0, GL_UNSIGNED_BYTE, true, true, true},
    {1, 4, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, false, false, false},
    {2, 3, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, false, false, false},
    {3, 4, GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, false, false, false},
    {4, 3, GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, false, false, false},
    {5, 12, GL_RGB32F, GL_RGB, GL_FLOAT, false, false, false},
    {6, 6, GL_RGB16F, GL_RGB, GL_HALF_FLOAT, false, false, false},
    {7, 16, GL_RGBA32F, GL_RGBA, GL_FLOAT, false, false, false},
    {8, 8, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, false, false, false},
    {9, 1, GL_R8, GL_RED, GL_UNSIGNED_BYTE, false, false, false},
    {10, 2, GL_R16F, GL_RED, GL_HALF_FLOAT, false, false, false},
    {11, 4, GL_R32F, GL_RED, GL_FLOAT, false, false, false},
    {12, 2, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, false, false, false},
    {13, 1, GL_RGBA8, 0, GL_UNSIGNED_BYTE, true, true, false},
    {14, 1, GL_RGBA8, 0, GL_UNSIGNED_BYTE, true, true, true},
};

TEST(ImageTypes, TableOfSizesAndFormats)
{
    for (const TypeRow& row : kTypes) {
        SCOPED_TRACE(row.type);
        char code[16];
        // The closing quote of the log message is part of the pattern, so 0x1 cannot match a
        // longer number that merely begins with it. Type 13 gives 0xd followed by the quote.
        snprintf(code, sizeof(code), "0x%x\"", row.type);
        {
            // Each lookup gets its own capture, so the text searched comes from that one call.
            // Comparing contains() with the flag also proves that accepted types do not log the
            // error.
            LogCapture log;
            EXPECT_EQ(imgBytesForImageType(row.type), row.bytes);
            EXPECT_EQ(log.contains(std::string("[imgBytesForImageType :   75]\"Unknown image type used:") + code),
                      row.bytesError);
        }
        {
            LogCapture log;
            EXPECT_EQ(txtGetInternalFormat(row.type), row.internalFormat);
            EXPECT_EQ(log.contains(std::string("[txtGetInternalFormat :  808]\"Invalid image type:") + code),
                      row.internalError);
        }
        {
            LogCapture log;
            EXPECT_EQ(txtGetDataType(row.type), row.dataType);
            EXPECT_EQ(log.contains(std::string("[txtGetDataType :  835]\"Invalid image type:") + code),
                      row.dataTypeError);
        }
        // The format lookup is checked by value alone; 0 stands for a type without a format.
        EXPECT_EQ(txtGetFormat(row.type), row.format);
    }
}

TEST(ImageTypes, CreateRecords)
{
    struct Case {
        uint32_t w, h, type;
        // Expected buffer size, worked out by hand: 3 x 5 RGBA8 is 15 * 4 = 60 and 5 x 3 RGB16F is
        // 15 * 6 = 90. The 4 bit type takes half a byte per pixel rounded down, so 3 x 3 gives 9 /
        // 2 = 4.
        size_t bytes;  // 0: no buffer
    } cases[] = {{4, 4, IMG_DEPTH32F, 0},
                 {4, 4, IMG_DEPTH24, 0},
                 {4, 4, IMG_COMPRESSED_4BPP, 8},
                 {3, 3, IMG_COMPRESSED_4BPP, 4},
                 {3, 5, IMG_RGBA8, 60},
                 {5, 3, IMG_RGB16F, 90},
                 {7, 1, IMG_RG8, 14}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Image* image = imgCreate(c.w, c.h, c.type);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width, (int)c.w);
        EXPECT_EQ(image->height, (int)c.h);
        EXPECT_EQ(image->type, (int)c.type);
        EXPECT_EQ(image->mipCount, 1);
        // The flag stays 0 even for IMG_COMPRESSED_4BPP here; expectPvrLevels wants 1 for the same
        // type when the image comes from a PVR file.
        EXPECT_EQ(image->compressed, 0);
        if (c.bytes == 0) {
            EXPECT_EQ(image->pixels, nullptr);
        } else {
            ASSERT_NE(image->pixels, nullptr);
            const uint8_t* p = (const uint8_t*)image->pixels;
            for (size_t i = 0; i < c.bytes; i++) ASSERT_EQ(p[i], 0) << i;  // ASan checks the size too
        }
        imgFree(image);
    }
    // Sides past the cap never reach a size product.
    EXPECT_EQ(imgCreate(IMG_MAX_SIDE + 1, 1, IMG_RGBA8), nullptr);
    // At 16 bytes per pixel this would be 2^31 * 2^31 * 2^4 = 2^66 bytes, which wraps to 0 in 64
    // bits. A check made on the product alone could therefore let it through.
    EXPECT_EQ(imgCreate(0x80000000u, 0x80000000u, IMG_RGBA32F), nullptr);
}

TEST(ImageTypes, ConvertRows)
{
    // Two RGBA pixels with distinct values, so that a channel taken from the wrong place changes
    // the result. The alpha values 128 and 0 would also show up if they were replaced by 255.
    const uint8_t src[8] = {10, 20, 31, 128, 255, 254, 253, 0};
    uint8_t out[8];
    // The 0xEE filling marks bytes that the conversion must not touch; the checks below read one
    // byte past the expected output to catch an overrun.
    memset(out, 0xEE, sizeof(out));
    imgConvert(src, out, IMG_RGBA8, 2);
    EXPECT_EQ(0, memcmp(out, src, 8));
    memset(out, 0xEE, sizeof(out));
    imgConvert(src, out, IMG_RGB8, 2);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 7), (std::vector<uint8_t>{10, 20, 31, 255, 254, 253, 0xEE}));
    memset(out, 0xEE, sizeof(out));
    imgConvert(src, out, IMG_R8, 2);
    // The single channel comes from green (20 and 254), not from red or from an average.
    EXPECT_EQ(std::vector<uint8_t>(out, out + 3), (std::vector<uint8_t>{20, 254, 0xEE}));
    memset(out, 0xEE, sizeof(out));
    imgConvert(src, out, IMG_RG8, 2);
    // Two channel output is green followed by alpha, so the pairs are 20, 128 and 254, 0.
    EXPECT_EQ(std::vector<uint8_t>(out, out + 5), (std::vector<uint8_t>{20, 128, 254, 0, 0xEE}));
    LogCapture log;
    memset(out, 0xEE, sizeof(out));
    imgConvert(src, out, IMG_RGBA16F, 2);
    // An unsupported target leaves the output as it was, and the untouched marker in the first
    // byte shows it.
    EXPECT_EQ(out[0], 0xEE);
    EXPECT_TRUE(log.contains("[imgConvert : 1067]\"Unsupported image format:format:0x1 , dstFormat:8\\n\""));
}

// ---- files ----

class ImageFiles : public ::testing::Test {
protected:
    // One folder serves the whole suite. It is static because the suite setup and teardown run
    // without a test object.
    static fs::path dir;
    static void SetUpTestSuite()
    {
        dir = fs::temp_directory_path() /
              ("image_test_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        // The clock count in the folder name keeps separate runs from sharing files.
        fs::create_directories(dir);
    }
    static void TearDownTestSuite() { fs::remove_all(dir); }
    void SetUp() override
    {
        // Swallows whatever setting the base path logs, and ends with SetUp, so it does not
        // overlap the captures that the tests open.
        LogCapture quiet;
        // The base path is set again before each test, and it is what lets the tests load files by
        // bare name.
        dataSetBasePath((dir.string() + "/").c_str());
    }
    static void writeBytes(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        // Binary mode keeps the bytes exact. An empty vector still creates the file, which the
        // empty.png and empty.pvr cases rely on.
        std::ofstream out(dir / name, std::ios::binary);
        out.write((const char*)bytes.data(), (std::streamsize)bytes.size());
    }
    static std::vector<uint8_t> readBytes(const std::string& name)
    {
        std::ifstream in(dir / name, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};
fs::path ImageFiles::dir;

// Describes the header and the optional chunks for writePng. The defaults give a plain 8 bit RGB
// file.
struct PngOptions {
    int colour = PNG_COLOR_TYPE_RGB;
    int depth = 8;
    int interlace = PNG_INTERLACE_NONE;
    std::vector<png_color> palette;
    std::vector<uint8_t> trnsAlpha;  // palette
    // Selects the other form of tRNS, one colour that counts as transparent, held in trns.
    // writePng looks at it only when trnsAlpha is empty.
    bool trnsColour = false;
    png_color_16 trns = {};
};

// Writes rows already packed for the colour type and depth (16-bit samples big-endian).
bool writePng(const fs::path& path, int w, int h, const PngOptions& o, const std::vector<std::vector<uint8_t>>& rows)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) return false;
    // The null handlers keep libpng's default error handling, which jumps back to the setjmp
    // below.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // A libpng error in any later call lands here a second time with a nonzero value; the write
    // struct and the file are then released and the caller gets false.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, (png_uint_32)w, (png_uint_32)h, o.depth, o.colour, o.interlace,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The palette and transparency must be set before png_write_info, because that call writes the
    // chunks that come ahead of the image data.
    if (!o.palette.empty()) png_set_PLTE(png, info, o.palette.data(), (int)o.palette.size());
    if (!o.trnsAlpha.empty())
        png_set_tRNS(png, info, o.trnsAlpha.data(), (int)o.trnsAlpha.size(), nullptr);
    else if (o.trnsColour)
        png_set_tRNS(png, info, nullptr, 0, &o.trns);
    png_write_info(png, info);
    std::vector<png_bytep> pointers;
    for (const std::vector<uint8_t>& row : rows) pointers.push_back((png_bytep)row.data());
    // Takes whole rows for interlaced files as well; libpng picks the pixels of each Adam7 pass
    // itself, so buildCase needs no separate row layout.
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    fclose(file);
    return true;
}

// Samples stored per pixel in the file, not colour channels after decoding: a palette pixel is a
// single index. The default covers RGBA.
int channelsOf(int colour)
{
    switch (colour) {
    case PNG_COLOR_TYPE_GRAY: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_PALETTE: return 1;
    case PNG_COLOR_TYPE_RGB: return 3;
    default: return 4;
    }
}

struct PngCase {
    const char* name;
    int colour, depth, interlace, w, h;
    // Asks for a tRNS chunk. Palette files get alpha for their first three entries, grey and RGB
    // files get one transparent colour.
    bool trns;
};

// Many widths leave a packed row ending inside a byte: 13 pixels of 1 bit need 2 bytes with 3 bits
// unused. The small interlaced sizes leave some Adam7 passes empty; at width 1, passes 2, 4 and 6
// have no pixels.
const PngCase kPngCases[] = {
    {"grey1", PNG_COLOR_TYPE_GRAY, 1, PNG_INTERLACE_NONE, 13, 3, false},
    {"grey2", PNG_COLOR_TYPE_GRAY, 2, PNG_INTERLACE_NONE, 7, 5, false},
    {"grey4", PNG_COLOR_TYPE_GRAY, 4, PNG_INTERLACE_NONE, 5, 4, false},
    {"grey8", PNG_COLOR_TYPE_GRAY, 8, PNG_INTERLACE_NONE, 9, 7, false},
    {"grey8_trns", PNG_COLOR_TYPE_GRAY, 8, PNG_INTERLACE_NONE, 9, 7, true},
    {"grey16", PNG_COLOR_TYPE_GRAY, 16, PNG_INTERLACE_NONE, 3, 9, false},
    {"grey2_interlaced", PNG_COLOR_TYPE_GRAY, 2, PNG_INTERLACE_ADAM7, 11, 10, false},
    {"greyalpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, PNG_INTERLACE_NONE, 7, 3, false},
    {"greyalpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, PNG_INTERLACE_NONE, 5, 5, false},
    {"palette1", PNG_COLOR_TYPE_PALETTE, 1, PNG_INTERLACE_NONE, 17, 2, false},
    {"palette2", PNG_COLOR_TYPE_PALETTE, 2, PNG_INTERLACE_NONE, 7, 3, false},
    {"palette4", PNG_COLOR_TYPE_PALETTE, 4, PNG_INTERLACE_NONE, 9, 4, true},
    {"palette8", PNG_COLOR_TYPE_PALETTE, 8, PNG_INTERLACE_NONE, 33, 17, false},
    {"palette8_trns", PNG_COLOR_TYPE_PALETTE, 8, PNG_INTERLACE_NONE, 15, 6, true},
    {"palette4_interlaced", PNG_COLOR_TYPE_PALETTE, 4, PNG_INTERLACE_ADAM7, 9, 9, true},
    {"rgb8", PNG_COLOR_TYPE_RGB, 8, PNG_INTERLACE_NONE, 7, 5, false},
    {"rgb8_trns_ignored", PNG_COLOR_TYPE_RGB, 8, PNG_INTERLACE_NONE, 7, 5, true},
    {"rgb16", PNG_COLOR_TYPE_RGB, 16, PNG_INTERLACE_NONE, 5, 3, false},
    {"rgb8_interlaced", PNG_COLOR_TYPE_RGB, 8, PNG_INTERLACE_ADAM7, 13, 11, false},
    {"rgba8", PNG_COLOR_TYPE_RGBA, 8, PNG_INTERLACE_NONE, 1, 1, false},
    {"rgba8_odd", PNG_COLOR_TYPE_RGBA, 8, PNG_INTERLACE_NONE, 31, 3, false},
    {"rgba16", PNG_COLOR_TYPE_RGBA, 16, PNG_INTERLACE_NONE, 3, 7, false},
    {"rgba8_interlaced", PNG_COLOR_TYPE_RGBA, 8, PNG_INTERLACE_ADAM7, 1, 9, false},
    {"rgba16_interlaced", PNG_COLOR_TYPE_RGBA, 16, PNG_INTERLACE_ADAM7, 10, 3, false},
};

// A sample of pixel (x, y), channel c, within 'bits' bits.
unsigned sampleAt(int x, int y, int c, int bits)
{
    // The product wraps modulo 2^32 and is then shifted, which scatters neighbouring pixels while
    // giving the same sample on each call. For x = 2, y = 1, c = 0 the sum is 146, the wrapped
    // product is 1000564466, and shifting by 7 gives 7816909.
    unsigned v = (unsigned)(x * 37 + y * 59 + c * 101 + 13) * 2654435761u >> 7;
    // Keeps the low bits only: 7816909 masked to 8 bits is 205. The shift limits bits to less than
    // 32; the cases use at most 16.
    return v & ((1u << bits) - 1);
}

// Builds the file rows of a case and the RGBA8 pixels the reader must give for them.
void buildCase(const PngCase& c, PngOptions* o, std::vector<std::vector<uint8_t>>* rows, std::vector<uint8_t>* expect)
{
    o->colour = c.colour;
    o->depth = c.depth;
    o->interlace = c.interlace;
    // Largest sample at this depth, 3 for 2 bits and 255 for 8. It serves both as the last palette
    // index and as the divisor when scaling to 8 bits.
    int maxValue = (1 << c.depth) - 1;
    if (c.colour == PNG_COLOR_TYPE_PALETTE) {
        // The palette gets an entry for each possible index, so no sample can point past it. The
        // colour products wrap at 8 bits: entry 40 has red 280 - 256 = 24.
        for (int i = 0; i <= maxValue; i++)
            o->palette.push_back({(uint8_t)(i * 7), (uint8_t)(i * 13), (uint8_t)(255 - i)});
        // Shorter than the palette on purpose: entries from index 3 on have no alpha of their own
        // and must come out opaque.
        if (c.trns) o->trnsAlpha = {0, 60, 120};
    } else if (c.trns) {
        o->trnsColour = true;
        o->trns.gray = (png_uint_16)sampleAt(2, 1, 0, c.depth);  // pixel (2,1) becomes transparent
        // Set for grey and RGB files alike; libpng uses the member that fits the colour type. The
        // samples come from sampleAt, so the key is sure to occur in an image that contains pixel
        // (2,1).
        o->trns.red = (png_uint_16)sampleAt(2, 1, 0, c.depth);
        o->trns.green = (png_uint_16)sampleAt(2, 1, 1, c.depth);
        o->trns.blue = (png_uint_16)sampleAt(2, 1, 2, c.depth);
    }
    int channels = channelsOf(c.colour);
    // Rows are padded to whole bytes. 17 pixels of 1 bit give (17 + 7) / 8 = 3 bytes.
    size_t rowBytes = ((size_t)c.w * channels * c.depth + 7) / 8;
    for (int y = 0; y < c.h; y++) {
        // Must start as zeros, because samples below 8 bits are merged in with OR.
        std::vector<uint8_t> row(rowBytes, 0);
        for (int x = 0; x < c.w; x++) {
            uint8_t rgba[4] = {0, 0, 0, 255};
            unsigned s[4];
            for (int ch = 0; ch < channels; ch++) {
                s[ch] = sampleAt(x, y, ch, c.depth);
                // Position of the sample counted in bits from the start of the row. PNG depths
                // below 8 divide 8 evenly, so a sample never straddles two bytes.
                size_t bit = ((size_t)x * channels + ch) * c.depth;
                if (c.depth == 16) {
                    row[bit / 8] = (uint8_t)(s[ch] >> 8);
                    row[bit / 8 + 1] = (uint8_t)s[ch];
                } else {
                    // The leftmost pixel goes into the highest bits. At depth 2, pixel 1 starts at
                    // bit 2 and is shifted by 8 - 2 - 2 = 4; at depth 8 the shift is 0.
                    row[bit / 8] |= (uint8_t)(s[ch] << (8 - c.depth - bit % 8));
                }
            }
            // 16 bit samples keep their high byte without rounding. Others are stretched to the
            // full range: the 2 bit value 2 becomes 2 * 255 / 3 = 170.
            auto to8 = [&](unsigned v) { return (uint8_t)(c.depth == 16 ? v >> 8 : v * 255 / maxValue); };
            switch (c.colour) {
            case PNG_COLOR_TYPE_GRAY:
                rgba[0] = rgba[1] = rgba[2] = to8(s[0]);
                // The raw sample is compared, before scaling, so another pixel that happens to
                // hold the same value turns transparent as well.
                if (c.trns && s[0] == o->trns.gray) rgba[3] = 0;
                break;
            case PNG_COLOR_TYPE_GRAY_ALPHA:
                rgba[0] = rgba[1] = rgba[2] = to8(s[0]);
                rgba[3] = to8(s[1]);
                break;
            case PNG_COLOR_TYPE_PALETTE:
                rgba[0] = o->palette[s[0]].red;
                rgba[1] = o->palette[s[0]].green;
                rgba[2] = o->palette[s[0]].blue;
                // Indices past the end of the tRNS list keep the alpha of 255 set above.
                if (s[0] < o->trnsAlpha.size()) rgba[3] = o->trnsAlpha[s[0]];
                break;
            case PNG_COLOR_TYPE_RGB:  // tRNS of RGB files is not applied: alpha stays 255
                for (int ch = 0; ch < 3; ch++) rgba[ch] = to8(s[ch]);
                break;
            default:
                for (int ch = 0; ch < 4; ch++) rgba[ch] = to8(s[ch]);
                break;
            }
            // Pixels are appended row by row without padding, the layout in which the decoded
            // buffer is compared.
            expect->insert(expect->end(), rgba, rgba + 4);
        }
        rows->push_back(row);
    }
}

TEST_F(ImageFiles, EveryColourTypeArrivesAsRgba8)
{
    for (const PngCase& c : kPngCases) {
        SCOPED_TRACE(c.name);
        PngOptions options;
        std::vector<std::vector<uint8_t>> rows;
        std::vector<uint8_t> expect;
        // File rows and expected pixels come from the same samples, so the expectation does not
        // depend on the decoder under test.
        buildCase(c, &options, &rows, &expect);
        std::string name = std::string(c.name) + ".png";
        ASSERT_TRUE(writePng(dir / name, c.w, c.h, options, rows));
        LogCapture log;
        Image* image = imgLoadType(name.c_str(), IMG_RGBA8);
        ASSERT_NE(image, nullptr) << log.text;
        EXPECT_EQ(image->width, c.w);
        EXPECT_EQ(image->height, c.h);
        EXPECT_EQ(image->type, IMG_RGBA8);
        // The length is taken from the expectation, w * h * 4 bytes, since the size of the pixel
        // buffer is not read from the image.
        std::vector<uint8_t> got((uint8_t*)image->pixels, (uint8_t*)image->pixels + expect.size());
        EXPECT_EQ(got, expect);
        EXPECT_TRUE(log.contains("[imgLoadType :  338]\"Loading " + name + "\""));
        char loaded[128];
        // The format puts width before height, so cases with unequal sides would reveal a swap in
        // the log line.
        snprintf(loaded, sizeof(loaded), "[imgLoadType :  441]\"loaded texture from %s: %d x %d\"", name.c_str(), c.w,
                 c.h);
        EXPECT_TRUE(log.contains(loaded)) << log.text;
        imgFree(image);
    }
}

TEST_F(ImageFiles, ConversionsOfOnePixel)
{
    PngOptions rgb;
    ASSERT_TRUE(writePng(dir / "one_rgb.png", 1, 1, rgb, {{10, 20, 31}}));
    PngOptions rgba;
    rgba.colour = PNG_COLOR_TYPE_RGBA;
    ASSERT_TRUE(writePng(dir / "one_rgba.png", 1, 1, rgba, {{10, 20, 31, 128}}));
    // The single pixel shows the channel rules through the whole file path: a file without alpha
    // gives 255, one channel output takes green, and two channel output takes green and alpha.
    struct Case {
        const char* file;
        uint32_t type;
        std::vector<uint8_t> expect;
    } cases[] = {
        {"one_rgb.png", IMG_RGBA8, {10, 20, 31, 255}},  {"one_rgb.png", IMG_R8, {20}},
        {"one_rgba.png", IMG_RG8, {20, 128}},           {"one_rgba.png", IMG_RGB8, {10, 20, 31}},
        {"one_rgba.png", IMG_RGBA8, {10, 20, 31, 128}},
    };
    LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Image* image = imgLoadType(c.file, c.type);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(std::vector<uint8_t>((uint8_t*)image->pixels, (uint8_t*)image->pixels + c.expect.size()), c.expect);
        imgFree(image);
    }
}

TEST_F(ImageFiles, UnsupportedTargetTypeLogsPerRowAndLeavesZeros)
{
    PngOptions rgb;
    // Two rows are needed to tell a message per row from a message per image.
    ASSERT_TRUE(writePng(dir / "two_rows.png", 2, 2, rgb, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}));
    LogCapture log;
    Image* image = imgLoadType("two_rows.png", IMG_R32F);
    ASSERT_NE(image, nullptr);
    const uint8_t* p = (const uint8_t*)image->pixels;
    // 2 x 2 pixels of 4 bytes each make the 16 bytes, which must still hold the zeros the image
    // was created with.
    for (int i = 0; i < 16; i++) EXPECT_EQ(p[i], 0);
    std::string line = "[imgConvert : 1067]\"Unsupported image format:format:0x1 , dstFormat:b\\n\"";
    // The second search starts one character after the first hit, so it succeeds only if the line
    // was logged at least twice.
    size_t first = log.text.find(line);
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(log.text.find(line, first + 1), std::string::npos);
    imgFree(image);
    // A depth type has no buffer to write into.
    image = imgLoadType("two_rows.png", IMG_DEPTH32F);
    ASSERT_NE(image, nullptr);
    // Loading still succeeds here: the caller gets a record without pixels, not a null image.
    EXPECT_EQ(image->pixels, nullptr);
    imgFree(image);
}

// A PNG of noise, so that cutting it anywhere leaves IDAT data short.
std::vector<uint8_t> noisePng(const fs::path& path, int w, int h)
{
    PngOptions o;
    o.colour = PNG_COLOR_TYPE_RGBA;
    std::vector<std::vector<uint8_t>> rows(h, std::vector<uint8_t>((size_t)w * 4));
    // A fixed seed makes the same noise on each run, so the damage done by the tests falls on the
    // same pixel data.
    unsigned s = 12345;
    // A linear congruential generator that wraps modulo 2^32. The byte is taken from bits 16 to 23
    // because the low bits of such a generator repeat after short periods.
    for (auto& row : rows)
        for (uint8_t& b : row) b = (uint8_t)((s = s * 1103515245u + 12345u) >> 16);
    writePng(path, w, h, o, rows);
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Overwrites four bytes in place in the big-endian order PNG uses; the vector must already reach
// at + 3.
void putBE32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    b[at] = (uint8_t)(v >> 24);
    b[at + 1] = (uint8_t)(v >> 16);
    b[at + 2] = (uint8_t)(v >> 8);
    b[at + 3] = (uint8_t)v;
}

// Rewrites the IHDR size and its CRC so that only the declared size is wrong.
std::vector<uint8_t> withDeclaredSize(std::vector<uint8_t> png, uint32_t w, uint32_t h)
{
    // The signature takes 8 bytes, then the chunk length 4 and the chunk type 4, which puts the
    // width at offset 16 and the height at 20.
    putBE32(png, 16, w);
    putBE32(png, 20, h);
    // The CRC follows the 13 data bytes, at 16 + 13 = 29, and covers type and data, 17 bytes from
    // offset 12. It has to be computed after both sizes are in place, or the file would fail on
    // its CRC instead of its size.
    putBE32(png, 29, (uint32_t)crc32(0, png.data() + 12, 17));
    return png;
}

TEST_F(ImageFiles, DamagedFilesFailWithALogLine)
{
    std::vector<uint8_t> good = noisePng(dir / "noise.png", 64, 64);
    // 64 x 64 RGBA is 16384 bytes of noise that hardly compresses. The size check makes sure that
    // half the file still ends inside the image data.
    ASSERT_GT(good.size(), 4000u);
    std::vector<uint8_t> badCrc = good;
    // Changes a byte in the middle of the image data and leaves the stored CRC alone, so the two
    // no longer agree.
    badCrc[good.size() / 2] ^= 0x55;
    const std::vector<uint8_t> sig = {137, 80, 78, 71, 13, 10, 26, 10};
    // The expected line tells where each file is stopped. Fewer than 8 signature bytes is not a
    // PNG; 33 bytes hold the signature and the 25 byte IHDR chunk, so reading fails later inside
    // libpng. A side of 0x80000000 is over the PNG limit of 2^31 - 1 and libpng rejects it, while
    // 100000 is refused only when the image is created.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* line;
    } cases[] = {
        {"truncated.png", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2),
         "[imgLoadType :  393]\"Error during setjmp : truncated.png\""},
        {"header_only.png", std::vector<uint8_t>(good.begin(), good.begin() + 33),
         "[imgLoadType :  393]\"Error during setjmp : header_only.png\""},
        {"signature_only.png", sig, "[imgLoadType :  393]\"Error during setjmp : signature_only.png\""},
        {"bad_crc.png", badCrc, "[imgLoadType :  393]\"Error during setjmp : bad_crc.png\""},
        {"huge.png", withDeclaredSize(good, 100000, 100000),
         "[imgLoadType :  417]\"Unable to allocate image_data while loading huge.png \""},
        {"wide.png", withDeclaredSize(good, IMG_MAX_SIDE + 1, 1),
         "[imgLoadType :  417]\"Unable to allocate image_data while loading wide.png \""},
        {"invalid_size.png", withDeclaredSize(good, 0x80000000u, 2),
         "[imgLoadType :  393]\"Error during setjmp : invalid_size.png\""},
        {"seven.png", std::vector<uint8_t>(sig.begin(), sig.begin() + 7),
         "[imgLoadType :  354]\"Not a png file : seven.png\""},
        {"empty.png", {}, "[imgLoadType :  354]\"Not a png file : empty.png\""},
        {"photo.jpg",
         {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1},
         "[imgLoadType :  354]\"Not a png file : photo.jpg\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(c.name, c.bytes);
        LogCapture log;
        EXPECT_EQ(imgLoadType(c.name, IMG_RGBA8), nullptr);
        EXPECT_TRUE(log.contains(c.line)) << log.text;
        // A file that fails late, as the truncated one does, must not have announced success
        // before that.
        EXPECT_FALSE(log.contains("loaded texture from"));
        // The same bytes from memory take the same path.
        EXPECT_EQ(imgDecodePNG(c.bytes.data(), c.bytes.size(), IMG_RGBA8, c.name), nullptr);
    }
    LogCapture log;
    EXPECT_EQ(imgLoadType("missing.png", IMG_RGBA8), nullptr);
    EXPECT_TRUE(log.contains("[imgLoadType :  343]\"Failed to open image file:missing.png\""));
}

// ---- PVR ----

struct PvrSpec {
    // The defaults describe a 16 x 16 file with three levels and 8 bytes of metadata; the tests
    // change single fields from there.
    uint32_t w = 16, h = 16, mips = 3, meta = 8;
    uint64_t pixelFormat = 3;
    // Writes each 32 bit header word with its bytes reversed, as a machine of the other byte order
    // would.
    bool swapped = false;
    size_t cut = 0;  // bytes removed from the end
};

size_t pvrLevelBytes(uint32_t w, uint32_t h, uint32_t i)
{
    // The top level is not rounded up to blocks: 5 x 3 gives 15 / 2 = 7 bytes.
    if (i == 0) return (size_t)w * h / 2;
    // Smaller levels round each side up to a multiple of 4, so 16 x 16 at level 2 is 4 * 4 / 2 = 8
    // bytes. A side shifted down to 0 stays 0: 32 x 8 has no bytes at level 4.
    return (size_t)(((w >> i) + 3) & ~3u) * (((h >> i) + 3) & ~3u) / 2;
}

// Neighbouring levels start 64 apart, so a level pointer that is off by one level gives wrong
// bytes at once. The step of 7 shows shifts within a level.
uint8_t pvrByte(uint32_t level, size_t i) { return (uint8_t)(level * 64 + i * 7); }

std::vector<uint8_t> makePvr(const PvrSpec& s)
{
    // Metadata is filled with 0xAB, while level 0 starts with 0, so a reader that does not skip
    // the metadata fails on the first byte.
    std::vector<uint8_t> b(52 + s.meta, 0xAB);
    auto put = [&](size_t at, uint32_t v) {
        // Byte k holds bits 8k and up, which is little-endian; swapped mirrors the position within
        // the word. The magic 0x03525650 is thus stored as 50 56 52 03, or as 03 52 56 50 when
        // swapped.
        for (int k = 0; k < 4; k++) b[at + (s.swapped ? 3 - k : k)] = (uint8_t)(v >> (8 * k));
    };
    put(0, 0x03525650);
    put(4, 0);
    // The 64 bit format is written as two words, low half first, in both byte orders.
    put(8, (uint32_t)s.pixelFormat);
    put(12, (uint32_t)(s.pixelFormat >> 32));
    put(16, 0);
    put(20, 0);
    // Height comes before width in this header.
    put(24, s.h);
    put(28, s.w);
    put(32, 1);
    put(36, 1);
    put(40, 1);
    put(44, s.mips);
    put(48, s.meta);
    // Sizes past the reader's cap only need their header.
    bool data = (uint64_t)s.w * s.h <= ((uint64_t)IMG_MAX_SIDE * IMG_MAX_SIDE);
    // A mip count of 0 still gets one level, and no more than 12 are written, matching the limit
    // that expectPvrLevels applies.
    for (uint32_t l = 0; data && l < (s.mips ? s.mips : 1) && l < 12; l++)
        for (size_t i = 0; i < pvrLevelBytes(s.w, s.h, l); i++) b.push_back(pvrByte(l, i));
    b.resize(b.size() - s.cut);
    return b;
}

void expectPvrLevels(const Image* image, const PvrSpec& s)
{
    // A failed ASSERT leaves only this helper; the calling test goes on with its next line.
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->type, IMG_COMPRESSED_4BPP);
    EXPECT_EQ(image->compressed, 1);
    // The count stays 1 whatever the file declares; the further levels are reachable through the
    // levels array alone.
    EXPECT_EQ(image->mipCount, 1);
    EXPECT_EQ(image->width, (int)s.w);
    EXPECT_EQ(image->height, (int)s.h);
    EXPECT_EQ(image->levels[0], image->pixels);
    // Repeats the rule of makePvr: 0 means 1, and more than 12 means 12, so 20 declared levels
    // give 12.
    uint32_t levels = s.mips > 12 ? 12 : (s.mips ? s.mips : 1);
    for (uint32_t l = 0; l < 12; l++) {
        if (l >= levels) {
            EXPECT_EQ(image->levels[l], nullptr) << l;
            continue;
        }
        ASSERT_NE(image->levels[l], nullptr) << l;
        const uint8_t* p = (const uint8_t*)image->levels[l];
        for (size_t i = 0; i < pvrLevelBytes(s.w, s.h, l); i++) ASSERT_EQ(p[i], pvrByte(l, i)) << l << ":" << i;
    }
}

TEST_F(ImageFiles, PvrLevelsOfEveryPixelFormat)
{
    // The pixel format is not interpreted: every file is read as 4 bits per pixel.
    const uint64_t formats[] = {0, 1, 2, 3, 6, 0x0808080861626772ull};
    for (uint64_t format : formats) {
        for (bool swapped : {false, true}) {
            SCOPED_TRACE(std::to_string(format) + (swapped ? " swapped" : ""));
            PvrSpec s;
            s.pixelFormat = format;
            s.swapped = swapped;
            std::vector<uint8_t> bytes = makePvr(s);
            // Header, metadata and the levels of 16 x 16, 8 x 8 and 4 x 4 at half a byte per
            // pixel. This guards the builder itself before the reader is judged by it.
            EXPECT_EQ(bytes.size(), 52u + 8u + 128u + 32u + 8u);
            writeBytes("t.pvr", bytes);
            LogCapture log;
            Image* image = imgLoadPVR("t.pvr");
            expectPvrLevels(image, s);
            // The version is logged as read, before any byte swapping, so a swapped file shows the
            // reversed word.
            EXPECT_TRUE(log.contains(swapped ? "[imgLoadPVR :  605]\"Version:0x50565203 : 52\""
                                             : "[imgLoadPVR :  605]\"Version:0x3525650 : 52\""))
                << log.text;
            imgFree(image);
        }
    }
}

TEST_F(ImageFiles, PvrOddSizesAndMipCounts)
{
    PvrSpec a;
    a.w = 5;
    a.h = 3;
    // Covers three things at once: a count of 0 read as one level, no metadata, and a top level of
    // 7 bytes.
    a.mips = 0;
    a.meta = 0;
    PvrSpec b;
    b.w = 32;
    b.h = 8;
    // The levels take 128, 32, 16, 8, 0 and 0 bytes. The last two are empty, yet expectPvrLevels
    // still wants a pointer for them.
    b.mips = 6;
    PvrSpec c;  // 20 declared, 12 present: the levels array ends at 12
    c.w = c.h = 2048;
    c.mips = 20;
    for (const PvrSpec& s : {a, b, c}) {
        LogCapture log;
        std::vector<uint8_t> bytes = makePvr(s);
        Image* image = imgParsePVR(bytes.data(), bytes.size(), "mem.pvr");
        expectPvrLevels(image, s);
        // Compared with a condition, so the two files with fewer levels must also not log the cut.
        EXPECT_EQ(log.contains("[imgLoadPVR :  622]\"PVR mip count 20 cut to 12 : mem.pvr\""), s.mips == 20);
        imgFree(image);
    }
}

TEST_F(ImageFiles, DamagedPvrFilesFailWithALogLine)
{
    PvrSpec base;
    std::vector<uint8_t> badMagic = makePvr(base);
    badMagic[1] = 'X';
    PvrSpec manyMips = base;
    manyMips.mips = 20;
    std::vector<uint8_t> manyMipsShort = makePvr(manyMips);
    // Keeps the data of three levels only. After the count is cut to 12, level 3 still needs 4 * 4
    // / 2 = 8 bytes, and these lie past the end.
    manyMipsShort.resize(52 + 8 + 128 + 32 + 8);
    PvrSpec hugeMeta = base;
    hugeMeta.meta = 0;
    std::vector<uint8_t> hugeMetaBytes = makePvr(hugeMeta);
    // The metadata size is patched in afterwards, because makePvr would otherwise allocate those 4
    // GB. Four equal bytes read the same in either byte order.
    hugeMetaBytes[48] = hugeMetaBytes[49] = hugeMetaBytes[50] = hugeMetaBytes[51] = 0xFF;
    PvrSpec cut = base;
    // One byte short is the tightest case: the last level must fit completely.
    cut.cut = 1;
    PvrSpec huge = base;
    // Both sides are the largest positive int. makePvr writes no pixel data for such a size, so
    // the reader has to stop at the size check.
    huge.w = 0x7FFFFFFF;
    huge.h = 0x7FFFFFFF;
    huge.mips = 0;
    PvrSpec zero = base;
    zero.w = 0;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        // Matched as a substring; the lines for data past the end leave off their tail, so only
        // the part up to the file name is fixed.
        const char* line;
    } cases[] = {
        {"magic.pvr", badMagic, "[imgLoadPVR :  612]\"Not a PVR version 3 file : magic.pvr\""},
        {"short.pvr", std::vector<uint8_t>(40, 0),
         "[imgLoadPVR :  598]\"PVR file shorter than its header : short.pvr (40 bytes)\""},
        {"empty.pvr", {}, "[imgLoadPVR :  598]\"PVR file shorter than its header : empty.pvr (0 bytes)\""},
        {"mips.pvr", manyMipsShort, "[imgLoadPVR :  630]\"PVR data past the end of the file : mips.pvr"},
        {"meta.pvr", hugeMetaBytes, "[imgLoadPVR :  630]\"PVR data past the end of the file : meta.pvr"},
        {"cut.pvr", makePvr(cut), "[imgLoadPVR :  630]\"PVR data past the end of the file : cut.pvr"},
        {"huge.pvr", makePvr(huge), "[imgLoadPVR :  618]\"Invalid PVR size 2147483647 x 2147483647 : huge.pvr\""},
        {"zero.pvr", makePvr(zero), "[imgLoadPVR :  618]\"Invalid PVR size 0 x 16 : zero.pvr\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(c.name, c.bytes);
        LogCapture log;
        EXPECT_EQ(imgLoadPVR(c.name), nullptr);
        EXPECT_TRUE(log.contains(c.line)) << log.text;
        // The parser must refuse the same bytes without a file behind them, including the empty
        // buffer.
        EXPECT_EQ(imgParsePVR(c.bytes.data(), c.bytes.size(), c.name), nullptr);
    }
    // No status, no message (archive entries and missing files alike).
    LogCapture log;
    EXPECT_EQ(imgLoadPVR("absent.pvr"), nullptr);
    // This differs from imgLoadType, which logs a line when its file is missing.
    EXPECT_EQ(log.text, "");
}

// The fuzzers start from these seeds: each must get through the reader whole, or the fuzzer spends its time
// at the first check (the signature, the header).
TEST(ImageFuzzSeeds, EverySeedDecodes)
{
    struct Target {
        const char* folder;
        // Gives both decoders one shape. The lambdas capture nothing, which is what allows them to
        // convert to plain function pointers.
        Image* (*decode)(const std::string& bytes, const char* name);
    } targets[] = {
        {"fuzz_png", [](const std::string& b,
                        const char* n) { return imgDecodePNG((const uint8_t*)b.data(), b.size(), IMG_RGBA8, n); }},
        {"fuzz_pvr",
         [](const std::string& b, const char* n) { return imgParsePVR((const uint8_t*)b.data(), b.size(), n); }},
    };
    for (const Target& t : targets) {
        int seeds = 0;
        // The iterator throws if the folder does not exist, so a missing seed folder fails the
        // test as well.
        for (const auto& entry : fs::directory_iterator(fs::path(DEMO_SOURCE_DIR) / "tests/fuzz/corpus" / t.folder)) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            LogCapture log;
            Image* image = t.decode(bytes, entry.path().filename().c_str());
            EXPECT_NE(image, nullptr) << entry.path() << log.text;
            imgFree(image);
            seeds++;
        }
        // Without a minimum count, an empty folder would pass with nothing decoded.
        EXPECT_GE(seeds, 3) << t.folder;
    }
}

}  // namespace
