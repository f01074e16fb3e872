// load_lobj_test.cpp - ".lobj" images from the writer read back (flags, surfaces, texture names, colours),
// the procedural tube's bytes and mesh, and refused or mended input: short files, huge counts, bad indices.
#include "scene/load_lobj.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "core/noise.h"
#include "engine/geometry.h"
#include "scene/entity.h"
#include "tests/scene/scene_test_util.h"
#include "tests/support/log_capture.h"
#include "tools/lobj/lobj_writer.h"

namespace {

Object* parse(const std::string& bytes) { return entParseLobj((const uint8_t*)bytes.data(), (uint32_t)bytes.size()); }

}  // namespace

TEST(LobjTube, CountsRingsHeaderAndSize)
{
    noiseInstallStores();
    uint32_t size = 0;
    uint8_t* tube = geomCreateTubeLobj(-10, 10, 1, 6, 6, &size);
    ASSERT_NE(tube, nullptr);
    EXPECT_EQ(size, (4u * 49 + 2 * 36 + 20) * 8);
    Object* o = entParseLobj(tube, size);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->geometry->vertexCount, 49u);
    EXPECT_EQ(geomTriangleCount(o->geometry), 72u);
    testFreeEntity(o);
    free(tube);
}
