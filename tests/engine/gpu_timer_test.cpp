// gpu_timer_test.cpp - a timed pass records its query once under its name and brackets its work with it.
#include <gtest/gtest.h>

#include "engine/gpu_timer.h"
#include "tests/support/gl_fixture.h"

namespace {

class GpuTimerTest : public GlTest {};

TEST_F(GpuTimerTest, FirstRunRecordsTheQueryUnderThePassName)
{
    uint32_t query = 0;
    // This holds only while nothing has recorded the name yet, so an earlier pass timed under the
    // same name would break it.
    EXPECT_EQ(hashtableFind(&GpuTimerQueryTable, "HBAO Render"), nullptr);
    for (int run = 0; run < 3; run++) {
        gpuTimerBegin("HBAO Render", &query);
        // GL_CURRENT_QUERY gives the query active on the target, or 0 when none is, so it shows
        // that begin opened this query and end closed it, without waiting for a timing result.
        GLint active = 0;
        glGetQueryiv(GL_TIME_ELAPSED, GL_CURRENT_QUERY, &active);
        EXPECT_EQ((uint32_t)active, query);
        glClear(GL_COLOR_BUFFER_BIT);
        gpuTimerEnd();
        glGetQueryiv(GL_TIME_ELAPSED, GL_CURRENT_QUERY, &active);
        EXPECT_EQ(active, 0);
    }
    ASSERT_NE(query, 0u);
    // GL counts a generated name as a query object only after its first begin, so this also needs
    // a real glBeginQuery.
    EXPECT_TRUE(glIsQuery(query));
    StringHashNode* node = hashtableFind(&GpuTimerQueryTable, "HBAO Render");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ((uint32_t)node->intValue, query);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(GpuTimerTest, EachPassKeepsItsOwnQuery)
{
    uint32_t a = 0, b = 0;
    gpuTimerBegin("Deferred composite", &a);
    gpuTimerEnd();
    gpuTimerBegin("SSRReflections", &b);
    gpuTimerEnd();
    EXPECT_NE(a, b);
    EXPECT_EQ((uint32_t)hashtableFind(&GpuTimerQueryTable, "Deferred composite")->intValue, a);
    EXPECT_EQ((uint32_t)hashtableFind(&GpuTimerQueryTable, "SSRReflections")->intValue, b);
}

}  // namespace
