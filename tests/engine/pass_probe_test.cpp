// pass_probe_test.cpp - the pass-family marks reach the hook with its user pointer, in order, and nothing
// once the hook is cleared.
#include "engine/pass_probe.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "tests/support/pass_marks.h"

namespace {

// Three parallel lists: one hook call appends one element to each, so index i across them
// describes the i-th mark received.
struct Seen {
    std::vector<int> families, begins;
    std::vector<void*> users;
};

void recordSeen(PassFamily family, int begin, void* user)
{
    // The user pointer is the address of a Seen* variable, not of the Seen itself, hence the
    // double indirection. Handing &seen to the hook would make this line read vector bytes as a
    // pointer.
    Seen* s = *(Seen**)user;
    s->families.push_back(family);
    s->begins.push_back(begin);
    s->users.push_back(user);
}

TEST(PassProbe, MarksReachTheHookInOrderWithItsUserPointer)
{
    Seen seen;
    Seen* slot = &seen;
    passProbeSetHook(recordSeen, &slot);
    passProbeBegin(PASS_GBUFFER);
    passProbeBegin(PASS_COMPUTE);
    passProbeEnd(PASS_COMPUTE);
    passProbeEnd(PASS_GBUFFER);
    // Only the hook is null here; the user pointer is unchanged. The two PASS_POST marks below
    // must add nothing, so the lists stay at four elements.
    passProbeSetHook(nullptr, &slot);
    passProbeBegin(PASS_POST);
    passProbeEnd(PASS_POST);
    EXPECT_EQ(seen.families, (std::vector<int>{PASS_GBUFFER, PASS_COMPUTE, PASS_COMPUTE, PASS_GBUFFER}));
    EXPECT_EQ(seen.begins, (std::vector<int>{1, 1, 0, 0}));
    for (void* user : seen.users) EXPECT_EQ(user, (void*)&slot);
}

TEST(PassProbe, FamiliesHaveDistinctNamesAndTheRecorderWritesThem)
{
    for (int i = 0; i < PASS_FAMILIES; i++)
        for (int j = i + 1; j < PASS_FAMILIES; j++) EXPECT_STRNE(passFamilyNames[i], passFamilyNames[j]);
    std::string marks;
    {
        PassMarks recorder;
        passProbeBegin(PASS_SHADOW);
        passProbeEnd(PASS_SHADOW);
        passProbeBegin(PASS_AO_SSR);
        passProbeEnd(PASS_AO_SSR);
        // The string is copied out here because the recorder is destroyed at the end of the block.
        marks = recorder.marks;
    }
    EXPECT_EQ(marks, "shadow+ shadow- ao_ssr+ ao_ssr-");
    // Gone with the recorder.
    passProbeBegin(PASS_LIGHTS);
    passProbeEnd(PASS_LIGHTS);
}

}  // namespace
