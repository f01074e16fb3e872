// cvar_test.cpp - the registry: name prefixes, absolute names, group order, registration and CvarSet.
// Records live in each test's fixture; the registry is reset around every test.
#include "tweak/cvar.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <deque>
#include <string>
#include <vector>

#include "tests/support/log_capture.h"

namespace {

// Drives the variable registry through its public calls and checks names, order, stored text and
// log messages. The fixture owns the records and the registry links them by address, so a test
// registers a record first and then looks it up, sets it or walks the list. The registry and its
// prefix stack are shared by the whole program, hence the reset before and after each test.
class CvarTest : public ::testing::Test {
protected:
    std::deque<Cvar> records;  // stable addresses
    LogCapture log;

    void SetUp() override { CvarRegistryReset(); }
    void TearDown() override { CvarRegistryReset(); }
    Cvar* fresh()
    {
        records.emplace_back();
        memset(&records.back(), 0, sizeof(Cvar));
        return &records.back();
    }
    // Hands back the record even if registration was refused, since the result is not looked at.
    Cvar* addFloat(const char* name, float def = 0.0f)
    {
        Cvar* c = fresh();
        CvarRegisterFloat(c, name, def, 0.0f, 1.0f);
        return c;
    }
    // Follows the registry's own links from the first record, so it shows the order in which the
    // variables are kept.
    static std::vector<std::string> order()
    {
        std::vector<std::string> names;
        for (Cvar* c = CvarFirst(); c; c = c->next) names.push_back(c->name);
        return names;
    }
};

TEST_F(CvarTest, GroupsAscendingRegistrationOrderWithin)
{
    // In the last case "fx" shares the group of fx_b and fx_a and stays between them as
    // registered, while fxa_c forms a later group. Byte 0xC3 sorts last as 195; as a signed value
    // it would come first. Its literal is split because the following 'a' would be read as another
    // hex digit.
    struct Case {
        std::vector<const char*> registered;
        std::vector<std::string> expected;
    } cases[] = {
        {{"fx_b", "post_a", "fx_a", "g_x"}, {"fx_b", "fx_a", "g_x", "post_a"}},
        // A name without '_' is a group of its own stem; '_' first means the empty group; bytes are unsigned.
        {{"zz_a", "post_a", "zoom"}, {"post_a", "zoom", "zz_a"}},
        {{"fx_b",
          "\xC3"
          "a_b",
          "fx", "_x", "fx_a", "fxa_c"},
         {"_x", "fx_b", "fx", "fx_a", "fxa_c",
          "\xC3"
          "a_b"}},
    };
    for (const Case& c : cases) {
        // The names of one case must not show up in the order of the next.
        CvarRegistryReset();
        for (const char* name : c.registered) addFloat(name);
        EXPECT_EQ(order(), c.expected);
    }
}

TEST_F(CvarTest, PrefixAndAbsoluteNames)
{
    EXPECT_STREQ(CvarPushPrefix("distort_"), "distort_");
    Cvar* speed = addFloat("speed");
    // A leading ':' bypasses the prefix and is not kept as part of the name.
    Cvar* idx = addFloat(":fx_idx");
    EXPECT_STREQ(speed->name, "distort_speed");
    EXPECT_STREQ(idx->name, "fx_idx");
    // Lookups add the current prefix too, so the short name works here and stops working after the
    // pop.
    EXPECT_EQ(CvarFind("speed"), speed);
    EXPECT_EQ(CvarFind(":fx_idx"), idx);
    CvarPopPrefix();
    EXPECT_STREQ(CvarPrefix(), "");
    EXPECT_EQ(CvarFind("speed"), nullptr);
    EXPECT_EQ(CvarFind("distort_speed"), speed);

    CvarPushPrefix("a_");
    EXPECT_STREQ(CvarPushPrefix("b_"), "a_b_");
    CvarPopPrefix();
    EXPECT_STREQ(CvarPrefix(), "a_");
    CvarPopPrefix();
    CvarPopPrefix();  // one more than pushed: harmless
    EXPECT_STREQ(CvarPrefix(), "");
}

TEST_F(CvarTest, PrefixStackFullIsRefusedAndPopsStayBalanced)
{
    // One character per push, so the length of the prefix counts the levels in use.
    for (int i = 0; i < CVAR_PREFIX_DEPTH; i++) CvarPushPrefix("p");
    // Drops earlier messages, so the check below can only find one from the next push.
    log.text.clear();
    CvarPushPrefix("x_");
    EXPECT_TRUE(log.contains("Prefix stack full"));
    EXPECT_EQ(std::string(CvarPrefix()), std::string(CVAR_PREFIX_DEPTH, 'p'));
    CvarPopPrefix();  // pops the refused push, not a real piece
    EXPECT_EQ(strlen(CvarPrefix()), (size_t)CVAR_PREFIX_DEPTH);
    CvarPopPrefix();
    EXPECT_EQ(strlen(CvarPrefix()), (size_t)CVAR_PREFIX_DEPTH - 1);
}

TEST_F(CvarTest, LongNamesAreCutTo1023)
{
    std::string longName(2000, 'a');
    EXPECT_EQ(strlen(CvarResolveName(longName.c_str())), 1023u);
    // The prefix alone is already over the limit, so adding "x" must not make the name longer.
    CvarPushPrefix(std::string(1500, 'p').c_str());
    EXPECT_EQ(strlen(CvarResolveName("x")), 1023u);
}

TEST_F(CvarTest, RegisterFloatKeepsFiveDecimals)
{
    // The default passes through its text form: 0.123456 is rounded to "0.12346", and the value
    // matches that text rather than the number passed in.
    Cvar* c = addFloat("fx_v", 0.123456f);
    EXPECT_STREQ(c->valueText, "0.12346");
    EXPECT_FLOAT_EQ(c->value, 0.12346f);
    EXPECT_EQ(c->type, CVAR_FLOAT);
    EXPECT_EQ(c->syncEnabled, 0);
    EXPECT_EQ(c->onChange, nullptr);
}

TEST_F(CvarTest, DuplicateIsRefusedFirstStays)
{
    CvarPushPrefix("distort_");
    Cvar* first = addFloat("speed", 1.0f);
    log.text.clear();
    Cvar* second = fresh();
    second->value = 123.0f;  // stale storage
    EXPECT_EQ(CvarRegisterFloat(second, "speed", 2.5f, 0, 1), 0);
    // The message gives the bare name as the caller wrote it, although the clash is on
    // distort_speed.
    EXPECT_TRUE(log.contains("[CvarRegister :  262]\"Cant register variable speed, allready defined\\n\""));
    EXPECT_EQ(CvarFind("speed"), first);
    EXPECT_EQ(order().size(), 1u);
    // The refused owner still reads its own default rather than stale storage.
    EXPECT_FLOAT_EQ(second->value, 2.5f);
    EXPECT_STREQ(second->valueText, "2.50000");
    free(second->valueText);  // a refused record keeps its own copy
}

TEST_F(CvarTest, RegisterCopiesCallerText)
{
    // A local buffer that is overwritten after registration; the record still reads 0.25000, so it
    // holds its own copy.
    char text[32];
    snprintf(text, sizeof(text), "%s", "0.25000");
    Cvar* c = fresh();
    c->name = (char*)"post_x";
    c->valueText = text;
    ASSERT_EQ(CvarRegister(c), 1);
    strcpy(text, "9");
    EXPECT_STREQ(c->valueText, "0.25000");
    EXPECT_FLOAT_EQ(c->value, 0.25f);
}

int g_changes;
void countChange() { g_changes++; }

TEST_F(CvarTest, SetByType)
{
    const float rgba[4] = {1, 0.5f, 0, 1};
    Cvar* colour = fresh();
    CvarRegisterColor(colour, "col", rgba);
    Cvar* number = addFloat("fx_idx");
    Cvar* custom = fresh();
    custom->name = (char*)"cust";
    custom->type = CVAR_CUSTOM;
    custom->valueText = (char*)"";
    CvarRegister(custom);
    // Set after registration and on this record alone, so the count below comes from a single
    // CvarSet.
    number->onChange = countChange;
    g_changes = 0;

    // The new text is stored for all three types, but the number follows it for the float alone:
    // "12" leaves the custom variable at 0, and "0.2 0.3" changes neither the colour's value nor
    // its components.
    struct Case {
        const char* name;
        const char* text;
        Cvar* target;
        float value;
    } cases[] = {{"fx_idx", "3", number, 3.0f}, {"col", "0.2 0.3", colour, 0.0f}, {"cust", "12", custom, 0.0f}};
    for (const Case& c : cases) {
        CvarSet(c.name, c.text);
        EXPECT_STREQ(c.target->valueText, c.text) << c.name;
        EXPECT_FLOAT_EQ(c.target->value, c.value) << c.name;
    }
    EXPECT_EQ(g_changes, 1);
    EXPECT_EQ(memcmp(colour->components, rgba, sizeof(rgba)), 0);
}

TEST_F(CvarTest, SetUnknownLogsNameAsGiven)
{
    CvarPushPrefix("distort_");
    CvarSet("nothing", "1");
    // The search runs under the distort_ prefix, yet the log repeats the name as passed to
    // CvarSet.
    EXPECT_TRUE(log.contains("[CvarSet :  198]\"Variable nothing not found\\n\""));
    EXPECT_FALSE(log.contains("distort_nothing"));
}

}  // namespace
