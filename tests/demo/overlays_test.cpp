// overlays_test.cpp - the overlay table: names to slots, growth, the archive filter, premultiplication, the
// draw guard; on llvmpipe the loader on a folder with bad files, and both layers' pixels in a small target.
#include "demo/overlays.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "core/data.h"
#include "core/dir.h"
#include "core/ptrarray.h"
#include "engine/image.h"
#include "engine/mox_shader.h"
#include "engine/uniform_types.h"
#include "post/frame_render.h"
#include "scene/scene.h"
#include "scene/skybox.h"
#include "engine/geometry.h"
#include "engine/sampler.h"
#include "tests/render/render_fixture.h"
#include "tests/support/archive_writer.h"
#include "tests/support/log_capture.h"
#include "tests/support/png_bytes.h"
#include "tests/support/temp_dir.h"
#include "tweak/cvar.h"

namespace {

// The table pins the rule: the first two adjacent digits win, otherwise the last lone digit
// counts. In "3d_logo12.png" the lone 3 gives way to 12, "123.png" stops after 12, and "x12y3.png"
// keeps 12 although a 3 follows. With no pair, "intro_1_v2.png" yields 2. A name without digits,
// an empty name and null all yield -1, which a caller must tell apart from slot 0 of "00.png".
TEST(OverlayNames, SlotIndexFromTheDigitsOfTheName)
{
    const struct {
        const char* name;
        int index;
    } cases[] = {
        {"title07.png", 7}, {"logo_5.png", 5},  {"3d_logo12.png", 12}, {"intro_1_v2.png", 2}, {"00.png", 0},
        {"123.png", 12},    {"99.png", 99},     {"9.png", 9},          {"abc.png", -1},       {"", -1},
        {"a1b2c3", 3},      {"x12y3.png", 12},
    };
    for (const auto& c : cases) EXPECT_EQ(overlayIndexFromName(c.name), c.index) << c.name;
    EXPECT_EQ(overlayIndexFromName(nullptr), -1);
}

// An entry counts when the folder name is followed by a slash or a backslash and no further
// separator comes after that. "zq2018/gfxa3.png" shares the prefix but has a letter where the
// separator belongs, so it is refused. The folder with a bare trailing slash is accepted and gives
// an empty name, not null.
TEST(OverlayArchive, OnlyEntriesDirectlyInTheFolderAndNothingPastTheFolderName)
{
    const struct {
        const char* entry;
        const char* listed;  // null: not listed
    } cases[] = {
        {"zq2018/gfx/01.png", "01.png"}, {"zq2018/gfx\\02.png", "02.png"}, {"zq2018/gfx/sub/02.png", nullptr},
        {"zq2018/gfx/sub\\02.png", nullptr}, {"zq2018/gfxa3.png", nullptr}, {"zq2018/gfx", nullptr},
        {"zq2018/gf", nullptr},           {"zq2018/music.mp3", nullptr},   {"zq2018/gfx/", ""},
    };
    for (const auto& c : cases) {
        // A copy of exactly the name's bytes: reading past its end shows up under the sanitizers.
        std::vector<char> name(c.entry, c.entry + strlen(c.entry) + 1);
        // The result is used while the vector is still alive, so it may point into that buffer.
        const char* got = overlayArchiveEntryName(name.data());
        if (!c.listed) {
            EXPECT_EQ(got, nullptr) << c.entry;
        } else {
            ASSERT_NE(got, nullptr) << c.entry;
            EXPECT_STREQ(got, c.listed);
        }
    }
}

// The listing function takes no archive argument and finds whatever is mounted at the time. Of the
// four entries in a.dat the nested file and the bare folder name drop out, which leaves two, and
// b.dat adds one. Names come in mount order and, within an archive, in entry order: 02 before 01
// shows that nothing is sorted.
TEST(OverlayArchive, ListsTheMountedArchivesInOrder)
{
    TempDir dir;
    ASSERT_TRUE(archiveWrite(dir.file("a.dat"), {{"zq2018/gfx/02.png", "x"}, {"zq2018/gfx/sub/09.png", "y"},
                                                 {"zq2018/gfx", "z"}, {"zq2018/gfx/01.png", "w"}}));
    ASSERT_TRUE(archiveWrite(dir.file("b.dat"), {{"zq2018/gfx/00.png", "v"}}));
    DataArchive* a = dataArchiveMount(dir.file("a.dat").c_str());
    DataArchive* b = dataArchiveMount(dir.file("b.dat").c_str());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    DirListing* listing = dirListingCreate(OVERLAY_FOLDER);
    EXPECT_EQ(overlayListArchives(listing), 3);
    std::vector<std::string> names;
    for (DirEntry* e = listing->head; e; e = e->next) {
        names.push_back(e->name);
        EXPECT_FALSE(e->isDirectory);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"02.png", "01.png", "00.png"}));
    directoryFree(listing);
    // Both archives are unmounted here, otherwise later loader tests would find their entries too.
    dataArchiveClose(b);
    dataArchiveClose(a);
}

// Each colour becomes colour * alpha / 255 in integer arithmetic while alpha stays as it is. The 7
// at alpha 128 tells truncation from rounding: 896 / 255 is 3.51 and must give 3. Alpha 0 wipes
// the colour, alpha 255 leaves it alone, and 255 at alpha 1 still gives 1.
TEST(OverlayPixels, PremultipliedByAlphaTruncating)
{
    const uint8_t in[4][4] = {{255, 128, 7, 128}, {200, 100, 50, 0}, {10, 20, 30, 255}, {255, 255, 255, 1}};
    const uint8_t out[4][4] = {{128, 64, 3, 128}, {0, 0, 0, 0}, {10, 20, 30, 255}, {1, 1, 1, 1}};
    Image* image = imgCreate(4, 1, IMG_RGBA8);
    ASSERT_NE(image, nullptr);
    memcpy(image->pixels, in, sizeof(in));
    overlayPremultiply(image);
    const uint8_t* p = (const uint8_t*)image->pixels;
    for (int i = 0; i < 4; i++)
        for (int c = 0; c < 4; c++) EXPECT_EQ(p[4 * i + c], out[i][c]) << i << " " << c;
    imgFree(image);
}

// Makes a distinct non-null pointer per tag, for example 0x1030 for tag 3, so that comparing
// pointers tells which slot was returned. There is no texture behind it: it must not be
// dereferenced, and tables holding such pointers release just their array with free().
Texture* fakeTexture(int tag) { return (Texture*)(uintptr_t)(0x1000 + 16 * tag); }

// Setting a slot at or beyond the capacity grows the array to index + 11, and count is the highest
// index set so far plus one. Index 40 gives capacity 51. Index 50 is then the last slot that fits,
// and 51 forces the growth to 62. Setting 3 again changes neither number.
TEST(OverlayTableGrowth, ArrayGrowsToIndexPlusElevenAndKeepsItsSlots)
{
    OverlayTable table = {};
    const struct {
        uint32_t index;
        uint32_t capacity, count;
    } steps[] = {{40, 51, 41}, {3, 51, 41}, {50, 51, 51}, {51, 62, 52}, {99, 110, 100}, {3, 110, 100}};
    for (const auto& s : steps) {
        ASSERT_EQ(overlayTableSet(&table, s.index, fakeTexture((int)s.index)), 1);
        EXPECT_EQ(table.capacity, s.capacity) << s.index;
        EXPECT_EQ(table.count, s.count) << s.index;
    }
    // The loop runs to capacity, not to count, because the gaps and the spare slots at the end
    // must be null as well after each growth. Code that looks up a slot tells an empty one by its
    // null pointer.
    for (uint32_t i = 0; i < table.capacity; i++) {
        bool filled = i == 3 || i == 40 || i == 50 || i == 51 || i == 99;
        EXPECT_EQ(table.items[i], filled ? fakeTexture((int)i) : nullptr) << i;
    }
    free(table.items);
}

// The first set at index 0 reserves 0 + 11 slots, so indices 1 and 2 fit without another growth.
TEST(OverlayTableGrowth, ThreeFilesFromZeroAndOneFile)
{
    OverlayTable table = {};
    for (uint32_t i = 0; i < 3; i++) overlayTableSet(&table, i, fakeTexture((int)i));
    EXPECT_EQ(table.count, 3u);
    EXPECT_EQ(table.capacity, 11u);
    free(table.items);
    // The array was just freed, so the table has to go back to zero before its next use, or the
    // next set would write through the old pointer.
    table = {};
    overlayTableSet(&table, 0, fakeTexture(0));
    EXPECT_EQ(table.count, 1u);
    free(table.items);
}

// The index is a float that comes from a tweakable value, so the guard has to cope with fractions,
// negative numbers, NaN and values too large for an int. 3.9 truncates to slot 3. 4.0 is refused
// because count is 4, even though the capacity is 14. Slot 4 of with99 lies below its count of 100
// but is empty, and is refused as well.
TEST(OverlayGuard, DrawsOnlyAnExistingSlotWithAScaleAndATarget)
{
    OverlayTable table = {};
    overlayTableSet(&table, 2, fakeTexture(2));
    overlayTableSet(&table, 3, fakeTexture(3));
    OverlayTable with99 = {};
    overlayTableSet(&with99, 3, fakeTexture(3));
    overlayTableSet(&with99, 99, fakeTexture(99));
    OverlayTable small = {};  // capacity 14: slot 99 lies beyond it
    overlayTableSet(&small, 3, fakeTexture(3));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const OverlayTable* table;
        float idx, scale;
        bool second, target;
        bool draws;
        // In rows that do not draw, the 0 is a filler and is not compared.
        int tag;  // expected slot
    } cases[] = {
        {&table, 3.9f, 0.5f, false, true, true, 3},    {&table, 2.0f, 1.0f, false, true, true, 2},
        {&table, -0.5f, 1.0f, false, true, false, 0},  {&table, 4.0f, 1.0f, false, true, false, 0},
        {&table, 3.0f, 0.0f, false, true, false, 0},   {&table, 1.0f, 1.0f, false, true, false, 0},
        {&table, 3.0f, 1.0f, false, false, false, 0},  {&table, nan, 1.0f, false, true, false, 0},
        {&table, 3e9f, 1.0f, false, true, false, 0},   {&table, 3.0f, 1.0f, true, true, false, 0},
        {&small, 3.0f, 1.0f, true, true, false, 0},    {&small, 3.0f, 1.0f, false, true, true, 3},
        {&with99, 3.0f, 1.0f, true, true, true, 3},    {&with99, 3.0f, 1.0f, true, false, false, 0},
        {&with99, 4.0f, 1.0f, true, true, false, 0},   {&with99, 99.0f, 1.0f, false, true, true, 99},
    };
    // A layer that asks for the second image draws when slot 99 exists too, so index 3 with that
    // flag fails on table and small but succeeds on with99. The output pointers are checked after
    // a positive answer alone, and second must stay null when it was not asked for.
    for (const auto& c : cases) {
        Texture* image = nullptr;
        Texture* second = nullptr;
        bool draws = overlayDrawTextures(c.table, c.idx, c.scale, c.second, c.target, &image, &second);
        EXPECT_EQ(draws, c.draws) << c.idx << " " << c.scale << " " << c.second << " " << c.target;
        if (draws) {
            EXPECT_EQ(image, fakeTexture(c.tag));
            EXPECT_EQ(second, c.second ? fakeTexture(99) : nullptr);
        }
    }
    free(table.items);
    free(with99.items);
    free(small.items);
}

// ---- on llvmpipe ------------------------------------------------------------------------------------

// An 8 x 8 image of four 4 x 4 quadrants: top left red, top right green, bottom left blue, bottom right
// white, alpha by quadrant.
const uint8_t kQuad[4][4] = {{255, 0, 0, 128}, {0, 255, 0, 255}, {0, 0, 255, 64}, {255, 255, 255, 0}};

// Returns a new texture that the tests hand to an overlay table, which releases it in
// overlayTableClear.
Texture* quadTexture()
{
    Image* image = imgCreate(8, 8, IMG_RGBA8);
    uint8_t* p = (uint8_t*)image->pixels;
    // The quadrant number is 2 * (y / 4) + x / 4: pixel x = 5, y = 2 gives 1, green, and x = 1, y
    // = 6 gives 2, blue.
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) memcpy(p + 4 * (8 * y + x), kQuad[2 * (y / 4) + x / 4], 4);
    // The colours must be premultiplied before the upload, since the pixels on the CPU side are
    // dropped right after it.
    overlayPremultiply(image);
    Texture* t = (Texture*)calloc(1, sizeof(Texture));
    t->kind = TXT_2D;
    t->images[0] = image;
    txtSetupForGL(t);
    txtFreeImageData(t);
    return t;
}

// The layer points at the fixture's own Cvars, so a test steers a draw by writing their values and
// picks the shader through layer.program. All Cvars start at zero, so a test has to set at least a
// scale before anything can be drawn.
class OverlayGl : public DeferredGl {
protected:
    Camera camera;
    Scene scene = {};
    Cvar idx = {}, depth = {}, dist = {}, trans = {}, scale = {};
    OverlayLayer layer = {};
    Framebuffer* target = nullptr;
    Texture* targetTexture = nullptr;
    void SetUp() override
    {
        DeferredGl::SetUp();
        // A skip raised in the base SetUp returns from that function alone. Without this check the
        // GL calls below would still run in a skipped test.
        if (IsSkipped()) return;
        rtCamera(&camera, 58, 0.1f, 100);
        scene.activeCamera = &camera;
        layer = {nullptr, &idx, &depth, &dist, &trans, &scale};
        // The framebuffer and its texture are made once and shared by the tests of this fixture,
        // so pixels of an earlier test stay in them until clearTarget runs.
        static Framebuffer* fb = rtFb("overlay_test_target");
        static Texture* tex = rtTex(RT_W, RT_H, IMG_RGBA16F);
        target = fb;
        targetTexture = tex;
        fbAttachTexture(target, FB_COLOR0, 0, targetTexture);
        // Refilled for each test, so that a wall put into the G-buffer by one test cannot hide the
        // image in the next.
        rtGbufferBackground();
    }
    void TearDown() override
    {
        fbSetCurrent(nullptr);
        DeferredGl::TearDown();
    }
    // Also leaves the target bound, which the draws rely on because overlayRenderLayer writes to
    // the current framebuffer. The three channels differ, so a mixed-up channel shows. expectOver
    // repeats the same colour, and both must change together.
    void clearTarget()
    {
        fbSetCurrent(target);
        glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    static void rtGbufferBackground()
    {
        // Depth 1 is the far end of the range, so this background does not cover an image placed
        // in front of it.
        GbufFill fill = rtPlainFill(0.5f, 0.5f, 0.5f, 0, 0, -1, 1.0f);
        fill.materialId[0] = fill.materialId[1] = 255;
        rtFillGbuffer(fill);
    }
};

// The expected destination after one premultiplied texel over the clear colour.
void expectOver(const float* p, const uint8_t* straight, const char* where)
{
    const float clear[3] = {0.2f, 0.4f, 0.6f};
    // For the red quadrant at alpha 128, a is 0.502. Red should read 0.2 * 0.498 + 0.502 = 0.602
    // and green 0.4 * 0.498 = 0.199. A straight value of four zeros leaves the clear colour, which
    // is how the tests express that nothing was drawn.
    float a = straight[3] / 255.0f;
    for (int c = 0; c < 3; c++) {
        // The integer division comes first on purpose: it repeats the truncation of
        // overlayPremultiply, so the expectation matches the stored texel.
        float premultiplied = (float)(straight[c] * straight[3] / 255) / 255.0f;
        EXPECT_NEAR(p[c], clear[c] * (1.0f - a) + premultiplied, 2e-3f) << where << " channel " << c;
    }
    // The target starts at alpha 1, and a + 1 * (1 - a) is 1 again whatever the texel's alpha.
    EXPECT_NEAR(p[3], 1.0f, 1e-3f) << where;
}

// Each quadrant is sampled at one point inside it, so a flipped or mirrored image would put the
// wrong colour there, and two points outside show that the image ends where the scale says.
TEST_F(OverlayGl, BothLayersLandThePremultipliedImageAtItsPlace)
{
    ShaderProgram* image1 = shaderLoadProgramCompute("shaders/post/render_image.comp", nullptr);
    ShaderProgram* image2 = shaderLoadProgramCompute("shaders/post/render_image_overlay.comp", nullptr);
    ASSERT_TRUE(shaderUsable(image1));
    ASSERT_TRUE(shaderUsable(image2));
    OverlayTable table = {};
    overlayTableSet(&table, 5, quadTexture());
    // A flat grey second image: no offset, so both layers place the image alike.
    Texture* flat = txtCreate(4, 4, IMG_RGBA8);
    // 64 bytes are the 4 x 4 texels of four bytes each.
    memset(flat->images[0]->pixels, 128, 64);
    txtSetupForGL(flat);
    overlayTableSet(&table, OVERLAY_SECOND_SLOT, flat);
    // The fraction is cut off, so this selects slot 5.
    idx.value = 5.2f;
    scale.value = 0.5f;  // image_scale 2: the image covers the middle half of each side
    dist.value = 0.0f;
    for (int pass = 0; pass < 2; pass++) {
        SCOPED_TRACE(pass);
        // Pass 0 runs the first program with the second image requested, pass 1 the other program
        // without it. The expected pixels are the same for both.
        layer.program = pass == 0 ? image1 : image2;
        clearTarget();
        // Reads away an error left by earlier calls, so that the check after the draw speaks for
        // this layer alone.
        rtGlError();
        EXPECT_TRUE(overlayRenderLayer(&table, &layer, pass == 0, &scene));
        glFinish();
        EXPECT_EQ(rtGlError(), (GLenum)GL_NO_ERROR);
        std::vector<float> px = rtReadTexture(targetTexture);
        // Rows read bottom up: the image's top row shows in the upper half of its rectangle.
        expectOver(rtPixel(px, 34, 36), kQuad[0], "top left");
        expectOver(rtPixel(px, 62, 36), kQuad[1], "top right");
        expectOver(rtPixel(px, 34, 18), kQuad[2], "bottom left");
        expectOver(rtPixel(px, 62, 18), kQuad[3], "bottom right");
        const uint8_t none[4] = {0, 0, 0, 0};
        expectOver(rtPixel(px, 10, 27), none, "left of the image");
        expectOver(rtPixel(px, 48, 50), none, "above the image");
    }
    // Transparency 1 fades it out completely.
    trans.value = 1.0f;
    layer.program = image2;
    clearTarget();
    EXPECT_TRUE(overlayRenderLayer(&table, &layer, false, &scene));
    std::vector<float> px = rtReadTexture(targetTexture);
    const uint8_t none[4] = {0, 0, 0, 0};
    expectOver(rtPixel(px, 34, 36), none, "faded");
    // A scene at view depth 10 hides an image placed at depth 20 and stays behind one at depth 5.
    trans.value = 0.0f;
    // The near and far values must be those given to the camera in SetUp, or the stored depth
    // would not stand for a view depth of 10.
    GbufFill wall = rtPlainFill(0.5f, 0.5f, 0.5f, 0, 0, -1, rtDepthOf(10, 0.1f, 100));
    rtFillGbuffer(wall);
    for (float d : {20.0f, 5.0f}) {
        depth.value = d;
        clearTarget();
        EXPECT_TRUE(overlayRenderLayer(&table, &layer, false, &scene));
        px = rtReadTexture(targetTexture);
        // The sampled quadrant is the opaque green one, so the result is either pure green or the
        // untouched clear colour.
        expectOver(rtPixel(px, 62, 36), d > 10 ? none : kQuad[1], d > 10 ? "behind the scene" : "before the scene");
    }
    // Clearing also resets the array pointer and the count, which leaves the table ready for
    // reuse.
    overlayTableClear(&table);
    EXPECT_EQ(table.count, 0u);
    EXPECT_EQ(table.items, nullptr);
}

TEST_F(OverlayGl, NoDrawWithoutSlot99ASceneOrAFramebuffer)
{
    ShaderProgram* image1 = shaderLoadProgramCompute("shaders/post/render_image.comp", nullptr);
    ASSERT_TRUE(shaderUsable(image1));
    OverlayTable table = {};
    overlayTableSet(&table, 0, quadTexture());
    idx.value = 0.0f;
    scale.value = 0.5f;
    layer.program = image1;
    clearTarget();
    EXPECT_FALSE(overlayRenderLayer(&table, &layer, true, &scene));  // no slot 99
    // The uniforms are set even so: "image_scale" is 1 / 0.5.
    ShaderUniform* u = shaderFindUniformByName(image1, "image_scale", UNIFORM_FLOAT);
    ASSERT_NE(u, nullptr);
    // The stored value is read from the program itself, so this holds although the draw was
    // refused.
    EXPECT_FLOAT_EQ(*(const float*)u->value, 2.0f);
    EXPECT_FALSE(overlayRenderLayer(&table, &layer, true, nullptr));
    fbSetCurrent(nullptr);
    EXPECT_FALSE(overlayRenderLayer(&table, &layer, false, &scene));  // the default framebuffer
    fbSetCurrent(target);
    // Same arguments as the refused call before it, so the bound framebuffer is what made the
    // difference.
    EXPECT_TRUE(overlayRenderLayer(&table, &layer, false, &scene));  // the same slot through the other layer
    overlayTableClear(&table);
}

// The scene callback is a lambda without captures and cannot reach the fixture, so the tests pass
// the scene through this variable. It is read when the callback runs, which lets a test change the
// scene between two draws.
Scene* gHookScene = nullptr;

// The hook's argument picks the layer: 0 asks for the second image and so draws nothing without
// slot 99, 1 gets by without it. The test judges by a pixel of the target, not by a return value.
TEST_F(OverlayGl, TheLayerHookDrawsImage1AndImage2FromTheDemo)
{
    OverlayTable table = {};
    overlayTableSet(&table, 0, quadTexture());
    idx.value = 0.0f;
    scale.value = 0.5f;
    Cvar otherScale = {};
    otherScale.value = 0.5f;
    // overlayDemo is global and now points at locals of this test, so it has to be reset before
    // they go out of scope.
    overlayDemo.table = &table;
    overlayDemo.layers[0] = {shaderLoadProgramCompute("shaders/post/render_image.comp", nullptr), &idx, &depth,
                             &dist, &trans, &scale};
    overlayDemo.layers[1] = {shaderLoadProgramCompute("shaders/post/render_image_overlay.comp", nullptr), &idx,
                             &depth, &dist, &trans, &otherScale};
    overlayDemo.currentScene = [] { return gHookScene; };
    overlaysInstallLayers();
    ASSERT_NE(postImageLayerHook, nullptr);
    const struct {
        Scene* scene;
        int overlay;
        bool draws;
    } cases[] = {{&scene, 0, false} /* no slot 99 */, {&scene, 1, true}, {nullptr, 1, false} /* no scene yet */};
    for (const auto& c : cases) {
        gHookScene = c.scene;
        clearTarget();
        postImageLayerHook(c.overlay);
        std::vector<float> px = rtReadTexture(targetTexture);
        const uint8_t none[4] = {0, 0, 0, 0};
        expectOver(rtPixel(px, 62, 36), c.draws ? kQuad[1] : none, c.draws ? "drawn" : "not drawn");
    }
    // The second layer reads its own scale: at 0 it draws nothing.
    gHookScene = &scene;
    // The first layer's scale stays at 0.5, so an empty target proves that layer 1 does not read
    // that one.
    otherScale.value = 0.0f;
    clearTarget();
    postImageLayerHook(1);
    std::vector<float> px = rtReadTexture(targetTexture);
    const uint8_t none[4] = {0, 0, 0, 0};
    expectOver(rtPixel(px, 62, 36), none, "scale 0");
    // The hook is removed before the state it works on is reset and the table is freed.
    postImageLayerHook = nullptr;
    overlayDemo = OverlayDemo();
    overlayTableClear(&table);
}

// Checks the wiring: each array of five Cvars is taken in the order idx, depth, dist, trans,
// scale. Thus v[7], the third of the second array, must end up as dist of layer 1, and v[4], the
// last of the first array, as scale of layer 0.
TEST_F(OverlayGl, SetUpBuildsTheProgramsLoadsTheAssetsAndInstallsTheLayers)
{
    OverlayTable table = {};
    ShaderProgram* image = nullptr;
    ShaderProgram* overlay = nullptr;
    Cvar v[10] = {};
    const Cvar* first[5] = {&v[0], &v[1], &v[2], &v[3], &v[4]};
    const Cvar* second[5] = {&v[5], &v[6], &v[7], &v[8], &v[9]};
    // The capture has to exist before the setup call, whose messages are checked below.
    LogCapture log;
    overlaysSetup(&table, &image, &overlay, first, second, [] { return gHookScene; });
    EXPECT_TRUE(shaderUsable(image));
    EXPECT_TRUE(shaderUsable(overlay));
    EXPECT_NE(image, overlay);
    // The bundled images: slot 99 and the eight pictures, nothing refused.
    EXPECT_EQ(table.count, 100u);
    EXPECT_FALSE(log.contains("Overlay name contains no index")) << log.text;
    EXPECT_FALSE(log.contains("Failed to load overlay image")) << log.text;
    for (uint32_t i = 1; i <= 8; i++) EXPECT_NE(table.items[i], nullptr) << i;
    EXPECT_NE(table.items[OVERLAY_SECOND_SLOT], nullptr);
    EXPECT_EQ(overlayDemo.table, &table);
    EXPECT_EQ(overlayDemo.layers[0].program, image);
    EXPECT_EQ(overlayDemo.layers[1].program, overlay);
    EXPECT_EQ(overlayDemo.layers[0].idx, &v[0]);
    EXPECT_EQ(overlayDemo.layers[0].scale, &v[4]);
    EXPECT_EQ(overlayDemo.layers[1].dist, &v[7]);
    EXPECT_EQ(overlayDemo.layers[1].trans, &v[8]);
    EXPECT_NE(postImageLayerHook, nullptr);
    postImageLayerHook = nullptr;
    overlayDemo = OverlayDemo();
    overlayTableClear(&table);
}

// logo05.png and x5.png both map to slot 5, by a digit pair and by a lone digit. The files differ
// in colour, so the texel read back tells which one stayed.
TEST_F(OverlayGl, LoaderSkipsUnindexedAndUnreadableFilesAndTheLaterDuplicateWins)
{
    TempDir dir;
    std::vector<uint8_t> red = {255, 0, 0, 255}, green = {0, 255, 0, 255}, blue = {0, 0, 255, 51};
    dir.write("zq2018/gfx/00.png", pngEncodeRGBA(1, 1, blue));
    dir.write("zq2018/gfx/title.png", pngEncodeRGBA(1, 1, red));
    dir.write("zq2018/gfx/02_broken.png", "not a png at all");
    dir.write("zq2018/gfx/logo05.png", pngEncodeRGBA(1, 1, red));
    dir.write("zq2018/gfx/x5.png", pngEncodeRGBA(1, 1, green));
    dir.write("zq2018/gfx/sub/07.png", pngEncodeRGBA(1, 1, red));
    dataSetBasePath((dir.path + "/").c_str());
    OverlayTable table = {};
    // This table has count 31 and capacity 41. The 6 and 11 expected after the load show that it
    // starts from an empty table and does not add to the old one.
    overlayTableSet(&table, 30, txtCreate(1, 1, IMG_RGBA8));  // an earlier load: freed first
    LogCapture log;
    load_overlays(&table);
    EXPECT_TRUE(log.contains("Using filesystem content for graphics")) << log.text;
    EXPECT_TRUE(log.contains("Overlay name contains no index! <title.png>")) << log.text;
    EXPECT_TRUE(log.contains("Failed to load overlay image:zq2018/gfx/02_broken.png")) << log.text;
    // The subfolder is passed over silently: it is not reported as a name without an index, and
    // its 07.png fills no slot.
    EXPECT_TRUE(log.contains("Overlay name contains no index! <sub>") == false) << log.text;
    EXPECT_TRUE(log.contains("Loaded overlay image:zq2018/gfx/00.png at idx:0")) << log.text;
    EXPECT_TRUE(log.contains("Loaded overlay image:zq2018/gfx/x5.png at idx:5")) << log.text;
    EXPECT_TRUE(log.contains("Overlay idx:5 given again by zq2018/gfx/x5.png, replacing the earlier image"))
        << log.text;
    EXPECT_EQ(table.count, 6u);
    EXPECT_EQ(table.capacity, 11u);
    // Slot 2 stays null because its file could not be decoded, so a failed image leaves a gap and
    // does not end the load.
    for (uint32_t i = 0; i < table.count; i++) EXPECT_EQ(table.items[i] != nullptr, i == 0 || i == 5) << i;
    ASSERT_NE(table.items[5], nullptr);
    EXPECT_EQ(table.items[5]->images[0]->pixels, nullptr);  // uploaded, CPU pixels dropped
    std::vector<uint8_t> five = glReadTextureRGBA8(txtGLName(table.items[5]), GL_TEXTURE_2D, 0);
    EXPECT_EQ(five, green);  // x5.png comes after logo05.png
    std::vector<uint8_t> zero = glReadTextureRGBA8(txtGLName(table.items[0]), GL_TEXTURE_2D, 0);
    // Blue 255 at alpha 51 becomes 255 * 51 / 255 = 51.
    EXPECT_EQ(zero, (std::vector<uint8_t>{0, 0, 51, 51}));  // premultiplied
    overlayTableClear(&table);
}

// The source is chosen as a whole: one direct entry in a mounted archive is enough to leave the
// folder on disk out. An archive with nothing but a nested file and the bare folder name does not
// count, so the load falls back to 03.png on disk.
TEST_F(OverlayGl, LoaderPrefersTheArchiveAndFallsBackWithoutDirectEntries)
{
    TempDir dir;
    std::vector<uint8_t> white = {255, 255, 255, 255};
    dir.write("zq2018/gfx/03.png", pngEncodeRGBA(1, 1, white));
    ASSERT_TRUE(archiveWrite(dir.file("only_sub.dat"), {{"zq2018/gfx/sub/08.png", pngEncodeRGBA(1, 1, white)},
                                                        {"zq2018/gfx", "folder"}}));
    ASSERT_TRUE(archiveWrite(dir.file("direct.dat"), {{"zq2018/gfx/12.png", pngEncodeRGBA(1, 1, white)}}));
    dataSetBasePath((dir.path + "/").c_str());
    OverlayTable table = {};
    {
        DataArchive* a = dataArchiveMount(dir.file("only_sub.dat").c_str());
        ASSERT_NE(a, nullptr);
        LogCapture log;
        load_overlays(&table);
        EXPECT_TRUE(log.contains("Using filesystem content for graphics")) << log.text;
        EXPECT_EQ(table.count, 4u);
        // Closed before the next block mounts its own archive, so that each load sees a single
        // one. The log capture is also new in each block, so a message of the first load cannot
        // satisfy a check on the second.
        dataArchiveClose(a);
    }
    {
        DataArchive* a = dataArchiveMount(dir.file("direct.dat").c_str());
        ASSERT_NE(a, nullptr);
        LogCapture log;
        load_overlays(&table);
        EXPECT_TRUE(log.contains("Using .dat content for graphics")) << log.text;
        EXPECT_TRUE(log.contains("Loaded overlay image:zq2018/gfx/12.png at idx:12")) << log.text;
        EXPECT_EQ(table.count, 13u);
        // The file 03.png is still on disk and was in the table after the first load. An empty
        // slot 3 shows both that the table was cleared and that the two sources are not mixed.
        EXPECT_EQ(table.items[3], nullptr);
        dataArchiveClose(a);
    }
    overlayTableClear(&table);
}

// The title over a frame of the space skybox, 768 x 432, written to overlay_picture.png in the working
// directory (the build folder) to be looked at.
TEST_F(OverlayGl, TitleOverTheSkyboxPicture)
{
    const int w = 768, h = 432;
    static Framebuffer* fb = rtFb("overlay_picture");
    static Texture* colour = rtTex(w, h, IMG_RGBA16F);
    fbAttachTexture(fb, FB_COLOR0, 0, colour);
    ShaderProgram* image1 = shaderLoadProgramCompute("shaders/post/render_image.comp", nullptr);
    OverlayTable table = {};
    LogCapture log;
    load_overlays(&table);
    // The count is checked first because the next line reads slot 1 of the array.
    ASSERT_GT(table.count, 1u) << log.text;
    ASSERT_NE(table.items[1], nullptr) << log.text;
    Object* sky = glFixtureKeep(entCreateSkybox());
    ASSERT_NE(sky, nullptr);
    ASSERT_TRUE(shaderUsable(skyboxProgram));

    // The frame: the skybox seen from the origin, turned a little to the right and up.
    fbSetCurrent(fb);
    // This target is larger than the usual one, so the viewport is set to match and put back to
    // the test size after the readback.
    glViewport(0, 0, w, h);
    // The eye is inside the cube and a single surface is drawn, so neither the depth test nor
    // culling is needed, and a state left on by earlier code must not reject the faces.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    float projection[16];
    mat4Perspective(projection, 70.0f, (float)w / h, 0.1f, 10.0f);
    const float yaw = 0.5f, pitch = -0.25f;
    // Three rows of a 3 x 4 matrix: the yaw turn is applied first, then the pitch. The last
    // element of each row is the translation, kept at zero so that the eye stays at the centre of
    // the cube.
    const float rows[12] = {cosf(yaw), 0, -sinf(yaw), 0, sinf(yaw) * sinf(pitch), cosf(pitch),
                            cosf(yaw) * sinf(pitch), 0, sinf(yaw) * cosf(pitch), -sinf(pitch),
                            cosf(yaw) * cosf(pitch), 0};
    Geometry* cube = sky->geometry;
    shaderUse(skyboxProgram);
    shaderSetUniformMat4(skyboxProgram, "mProjection", projection);
    shaderSetUniformVec4x3(skyboxProgram, "vModelview", rows);
    shaderSetAttributesFromGeometry(skyboxProgram, cube, cube->arrays);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_CUBE_MAP, txtGLName(cube->surfaces[0]->texture[0]));
    shaderSetUniformInt(skyboxProgram, "s_texture0", 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, cube->surfaces[0]->ibo);
    glDrawElements(GL_TRIANGLES, (GLsizei)(cube->surfaces[0]->triangleCount * 3), GL_UNSIGNED_INT, nullptr);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    glFinish();
    EXPECT_EQ(rtGlError(), (GLenum)GL_NO_ERROR);
    // Taken before the overlay is drawn on top without a clear, so the difference between the two
    // readbacks is the overlay alone.
    std::vector<float> before = glReadTextureFloat(txtGLName(colour), GL_TEXTURE_2D, 0);

    idx.value = 1.0f;
    scale.value = 0.85f;
    dist.value = 0.3f;
    layer.program = image1;
    EXPECT_TRUE(overlayRenderLayer(&table, &layer, true, &scene));
    glFinish();
    EXPECT_EQ(rtGlError(), (GLenum)GL_NO_ERROR);
    std::vector<float> after = glReadTextureFloat(txtGLName(colour), GL_TEXTURE_2D, 0);
    fbSetCurrent(nullptr);
    glViewport(0, 0, RT_W, RT_H);

    // The sky shows (not black), the title changes the middle and leaves the corners.
    int lit = 0, changed = 0, cornerChanged = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const float* b = &before[4 * (y * w + x)];
            const float* a = &after[4 * (y * w + x)];
            if (b[0] + b[1] + b[2] > 0.05f) lit++;
            // The three channel differences are summed, and a sum up to 0.02 counts as unchanged,
            // which ignores small rounding noise.
            bool differs = fabsf(a[0] - b[0]) + fabsf(a[1] - b[1]) + fabsf(a[2] - b[2]) > 0.02f;
            // A pixel counts as a corner inside one of the four 40 x 30 blocks.
            bool corner = (x < 40 || x >= w - 40) && (y < 30 || y >= h - 30);
            changed += differs;
            cornerChanged += differs && corner;
        }
    // The limits are loose on purpose: of 331776 pixels more than 82944 must be lit and more than
    // 6635 changed, whereas not one corner pixel may differ.
    EXPECT_GT(lit, w * h / 4);
    EXPECT_GT(changed, w * h / 50);
    EXPECT_EQ(cornerChanged, 0);

    std::vector<uint8_t> rgba((size_t)w * h * 4);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            for (int c = 0; c < 4; c++) {
                // GL rows run from the bottom up and the picture's from the top down, so output
                // row 0 takes row 431. Alpha is forced to 1 to keep the picture opaque.
                float v = c == 3 ? 1.0f : after[4 * ((h - 1 - y) * w + x) + c];
                // The float target can hold values above 1, so they are clamped before the
                // conversion, or they would not fit into a byte.
                rgba[4 * ((size_t)y * w + x) + c] = (uint8_t)lroundf(255.0f * fminf(1.0f, fmaxf(0.0f, v)));
            }
    std::string png = pngEncodeRGBA(w, h, rgba);
    ASSERT_FALSE(png.empty());
    // Binary mode keeps the PNG bytes unchanged on platforms that translate line ends. A picture
    // from an earlier run is overwritten.
    FILE* out = fopen("overlay_picture.png", "wb");
    ASSERT_NE(out, nullptr);
    fwrite(png.data(), 1, png.size(), out);
    fclose(out);
    overlayTableClear(&table);
}

}  // namespace
