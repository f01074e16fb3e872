// motion_test.cpp - envelope values of every span shape and behaviour against hand-worked values,
// the span walk at repeat boundaries, bad key sets and times, and the MotionV7 update rules.
#include "scene/motion.h"

#include <float.h>
#include <gtest/gtest.h>
#include <math.h>

#include <vector>

#include "core/random.h"
#include "tests/support/log_capture.h"

namespace {

struct KeySpec {
    float time, value;
    int shape;
    float tension, continuity, bias;
    float param[4];
};

// An envelope owning its keys, freed with the test.
struct Env {
    MotionEnvelope* e;
    Env(std::initializer_list<KeySpec> keys, int pre = MOT_CONSTANT, int post = MOT_CONSTANT)
    {
        e = motCreateEnvelope();
        for (const KeySpec& k : keys) {
            MotionKey* key = motAddKey(e, k.time, k.value, k.shape);
            key->tension = k.tension;
            key->continuity = k.continuity;
            key->bias = k.bias;
            for (int i = 0; i < 4; i++) key->param[i] = k.param[i];
        }
        e->preBehaviour = pre;
        e->postBehaviour = post;
    }
    ~Env() { motFreeEnvelope(e); }
    float at(float t) const { return motEvalEnvelope(e, t); }
};

KeySpec K(float t, float v, int shape) { return {t, v, shape, 0, 0, 0, {0, 0, 0, 0}}; }
KeySpec Tcb(float t, float v, float tension, float continuity, float bias)
{
    return {t, v, MOT_TCB, tension, continuity, bias, {0, 0, 0, 0}};
}
KeySpec P(float t, float v, int shape, float p0, float p1, float p2 = 0, float p3 = 0)
{
    return {t, v, shape, 0, 0, 0, {p0, p1, p2, p3}};
}

struct ValueCase {
    const char* what;
    float time;
    float expected;
    float tolerance;
};

void expectTable(const Env& env, const std::vector<ValueCase>& cases)
{
    for (const ValueCase& c : cases) EXPECT_NEAR(env.at(c.time), c.expected, c.tolerance) << c.what << " at " << c.time;
}

}  // namespace

// Worked by hand: h2 = 3u^2 - 2u^3, h1 = 1 - h2, h4 = u^3 - u^2, h3 = h4 - u^2 + u; at u = 0.5
// (h1, h2, h3, h4) = (0.5, 0.5, 0.125, -0.125), at u = 0.25 (0.84375, 0.15625, 0.140625, -0.046875).
TEST(MotionEnvelope, TcbSpans)
{
    // Catmull-Rom (0,0),(1,1),(2,0): span 0-1 out = B*d = 1, in = 0.5*(1*(0-1) + 1*1) = 0.
    Env plain({Tcb(0, 0, 0, 0, 0), Tcb(1, 1, 0, 0, 0), Tcb(2, 0, 0, 0, 0)});
    EXPECT_FLOAT_EQ(motOutgoingTangent(plain.e->first->next, plain.e->first->next->next), 0.0f);
    expectTable(plain, {
                           {"at first key", 0.0f, 0.0f, 0},
                           {"between, u=0.5: 0.5*1 + 0.125*1", 0.5f, 0.625f, 1e-6f},
                           {"between, u=0.25: 0.15625 + 0.140625", 0.25f, 0.296875f, 1e-6f},
                           {"at middle key", 1.0f, 1.0f, 0},
                           {"span 1-2, out 0, in = A*d = -1: 0.5 + 0.125", 1.5f, 0.625f, 1e-6f},
                           {"at last key", 2.0f, 0.0f, 0},
                           {"before (constant)", -1.0f, 0.0f, 0},
                           {"after (constant)", 3.0f, 0.0f, 0},
                       });
    // Bias 0.5 on the middle key: A = 1.5, B = 0.5, in = 0.5*(0.5*(-1) + 1.5*1) = 0.5.
    Env biased({Tcb(0, 0, 0, 0, 0), Tcb(1, 1, 0, 0, 0.5f), Tcb(2, 0, 0, 0, 0)});
    expectTable(biased, {{"bias: 0.5 + 0.125 - 0.125*0.5", 0.5f, 0.5625f, 1e-6f}});
    // Continuity 0.5: A = 0.5, B = 1.5, in = 0.5*(1.5*(-1) + 0.5) = -0.5.
    Env continuous({Tcb(0, 0, 0, 0, 0), Tcb(1, 1, 0, 0.5f, 0), Tcb(2, 0, 0, 0, 0)});
    expectTable(continuous, {{"continuity: 0.5 + 0.125 + 0.0625", 0.5f, 0.6875f, 1e-6f}});
    // Tension 1 flattens both tangents of the key: span 1-2 out = 0, in = A*d = -1.
    Env tense({Tcb(0, 0, 0, 0, 0), Tcb(1, 1, 1, 0, 0), Tcb(2, 0, 0, 0, 0)});
    expectTable(tense, {{"tension 1 on key0: out 0, 0.5 + 0.125", 1.5f, 0.625f, 1e-6f},
                        {"tension 1 on key1: in 0, 0.5 + 0.125", 0.5f, 0.625f, 1e-6f}});
}

TEST(MotionEnvelope, HermiteAndBezierSpans)
{
    for (int shape : {MOT_HERMITE, MOT_BEZIER}) {
        SCOPED_TRACE(shape);
        // Two keys: the tangents are param[1] of key0 and param[0] of key1 unscaled.
        Env two({P(0, 0, shape, 0, 2), P(1, 1, shape, 4, 0)});
        expectTable(two, {
                             {"u=0.5: 0.5 + 0.125*2 - 0.125*4", 0.5f, 0.25f, 1e-6f},
                             {"u=0.25: 0.15625 + 0.140625*2 - 0.046875*4", 0.25f, 0.25f, 1e-6f},
                             {"at key", 1.0f, 1.0f, 0},
                             {"before", -5.0f, 0.0f, 0},
                         });
        // Three keys: in of (1,1) scaled by 1/3 (next exists), out of (1,1) scaled by 2/3 (prev exists).
        Env three({P(0, 0, shape, 0, 2), P(1, 1, shape, 4, 3), P(3, 0, shape, 6, 0)});
        expectTable(three, {
                               {"span 0-1: 0.5 + 0.25 - 0.125*4/3", 0.5f, 0.75f - 0.5f / 3.0f, 1e-6f},
                               {"span 1-3: 0.5 + 0.125*2 - 0.125*6", 2.0f, 0.0f, 1e-6f},
                           });
    }
}

TEST(MotionEnvelope, LinearAndSteppedSpans)
{
    Env linear({K(0, 0, MOT_LINEAR), K(1, 10, MOT_LINEAR), K(3, 0, MOT_LINEAR)});
    expectTable(linear, {
                            {"between", 0.5f, 5.0f, 1e-6f},
                            {"between", 0.25f, 2.5f, 1e-6f},
                            {"at key", 1.0f, 10.0f, 0},
                            {"second span", 2.0f, 5.0f, 1e-6f},
                            {"before", -1.0f, 0.0f, 0},
                            {"after", 4.0f, 0.0f, 0},
                        });
    // A stepped key holds the previous key's value up to, not including, its own time.
    Env stepped({K(0, 0, MOT_STEPPED), K(1, 10, MOT_STEPPED), K(2, 20, MOT_STEPPED)});
    expectTable(stepped, {
                             {"between", 0.5f, 0.0f, 0},
                             {"just before the key", 0.999f, 0.0f, 0},
                             {"at key", 1.0f, 10.0f, 0},
                             {"between", 1.5f, 10.0f, 0},
                             {"at last", 2.0f, 20.0f, 0},
                             {"after", 7.0f, 20.0f, 0},
                         });
    // A span ending at an unknown shape yields only the behaviour offset.
    Env unknown({K(0, 3, MOT_LINEAR), K(1, 10, 9)});
    expectTable(unknown, {{"unknown shape", 0.5f, 0.0f, 0}, {"at key", 1.0f, 10.0f, 0}});
}

TEST(MotionEnvelope, Bezier2DSpans)
{
    // Handles at thirds of (0,0)->(1,10): the time curve is t and the value curve 10t, a straight line.
    Env line({P(0, 0, MOT_BEZIER2, 0, 0, 1.0f / 3, 10.0f / 3), P(1, 10, MOT_BEZIER2, -1.0f / 3, -10.0f / 3)});
    expectTable(line, {{"line", 0.25f, 2.5f, 1e-3f}, {"line", 0.5f, 5.0f, 1e-3f}, {"line", 0.8f, 8.0f, 1e-3f}});
    // Flat value handles: value 10(3t^2 - 2t^3) on the linear time curve.
    Env ease({P(0, 0, MOT_BEZIER2, 0, 0, 1.0f / 3, 0), P(1, 10, MOT_BEZIER2, -1.0f / 3, 0)});
    expectTable(ease, {{"ease", 0.5f, 5.0f, 1e-4f}, {"ease: 10*(0.1875 - 0.03125)", 0.25f, 1.5625f, 2e-3f}});
    // Tangents of 2D Bezier keys: handle value over handle time times the span, or x 100000 for a zero handle.
    EXPECT_NEAR(motOutgoingTangent(line.e->first, line.e->first->next), 10.0f, 1e-4f);
    EXPECT_NEAR(motIncomingTangent(line.e->first, line.e->first->next), 10.0f, 1e-4f);
    Env flat({P(0, 0, MOT_BEZIER2, 0, 0, 0, 2), P(2, 1, MOT_BEZIER2, 0, 3)});
    EXPECT_FLOAT_EQ(motOutgoingTangent(flat.e->first, flat.e->first->next), 2 * 2 * 100000.0f);
    EXPECT_FLOAT_EQ(motIncomingTangent(flat.e->first, flat.e->first->next), 3 * 2 * 100000.0f);
}

TEST(MotionEnvelope, Bezier2TimeSearchEnds)
{
    float t0 = 0, t1 = 1;
    EXPECT_NEAR(motBezier2Time(0, 1.0f / 3, 2.0f / 3, 1, 0.3f, &t0, &t1), 0.3f, 1e-4f);
    // A time the curve never reaches, and handles that make it turn back: the search still stops.
    t0 = 0, t1 = 1;
    float t = motBezier2Time(0, 1.0f / 3, 2.0f / 3, 1, 5.0f, &t0, &t1);
    EXPECT_GE(t, 0.0f);
    EXPECT_LE(t, 1.0f);
    t0 = 0, t1 = 1;
    t = motBezier2Time(0, 3, -2, 1, 0.5f, &t0, &t1);
    EXPECT_TRUE(isfinite(t));
    t0 = 0, t1 = 1;
    t = motBezier2Time(1e30f, 1e30f, 1e30f, 1e30f, 1e30f + 1e24f, &t0, &t1);
    EXPECT_TRUE(isfinite(t));
}

struct BehaviourCase {
    const char* what;
    int pre, post;
    float time, expected;
};

// Keys (0,0) and (1,10), linear: the examples every reader of the format knows.
TEST(MotionEnvelope, BehavioursOnUnitSpan)
{
    const BehaviourCase cases[] = {
        {"inside", MOT_CONSTANT, MOT_CONSTANT, 0.5f, 5.0f},
        {"pre constant", MOT_CONSTANT, MOT_CONSTANT, -1.0f, 0.0f},
        {"post constant", MOT_CONSTANT, MOT_CONSTANT, 3.0f, 10.0f},
        {"post repeat", MOT_CONSTANT, MOT_REPEAT, 1.25f, 2.5f},
        {"post offset repeat", MOT_CONSTANT, MOT_OFFSET_REPEAT, 1.25f, 12.5f},
        {"post oscillate mirrors to 0.75", MOT_CONSTANT, MOT_OSCILLATE, 1.25f, 7.5f},
        {"post linear", MOT_CONSTANT, MOT_LINEAR_BEHAVIOUR, 2.0f, 20.0f},
        {"pre oscillate mirrors to 0.25", MOT_OSCILLATE, MOT_CONSTANT, -0.25f, 2.5f},
    };
    for (const BehaviourCase& c : cases) {
        Env env({K(0, 0, MOT_LINEAR), K(1, 10, MOT_LINEAR)}, c.pre, c.post);
        EXPECT_NEAR(env.at(c.time), c.expected, 1e-5f) << c.what;
    }
}

// Keys (1,2) and (3,6), linear: r = 2, last - first value 4; t' = time - 2 floor((time - 1) / 2).
TEST(MotionEnvelope, BehavioursTable)
{
    const BehaviourCase cases[] = {
        {"pre reset", MOT_RESET, MOT_CONSTANT, 0.0f, 0.0f},
        {"post reset", MOT_CONSTANT, MOT_RESET, 4.0f, 0.0f},
        {"reset inside", MOT_RESET, MOT_RESET, 2.0f, 4.0f},
        {"pre constant", MOT_CONSTANT, MOT_CONSTANT, 0.0f, 2.0f},
        {"post constant", MOT_CONSTANT, MOT_CONSTANT, 5.0f, 6.0f},
        {"post repeat t'=2", MOT_CONSTANT, MOT_REPEAT, 4.0f, 4.0f},
        {"post repeat t'=2.5", MOT_CONSTANT, MOT_REPEAT, 6.5f, 5.0f},
        {"post repeat on a cycle end t'=1", MOT_CONSTANT, MOT_REPEAT, 5.0f, 2.0f},
        {"pre repeat t'=2.5", MOT_REPEAT, MOT_CONSTANT, 0.5f, 5.0f},
        {"post oscillate n=1: 1+3-1.5", MOT_CONSTANT, MOT_OSCILLATE, 3.5f, 5.0f},
        {"post oscillate n=2 keeps 1.5", MOT_CONSTANT, MOT_OSCILLATE, 5.5f, 3.0f},
        {"pre oscillate n=-1: 4-2.5", MOT_OSCILLATE, MOT_CONSTANT, 0.5f, 3.0f},
        {"pre oscillate n=-2 keeps 1.5", MOT_OSCILLATE, MOT_CONSTANT, -2.5f, 3.0f},
        {"post offset repeat n=1", MOT_CONSTANT, MOT_OFFSET_REPEAT, 3.5f, 3.0f + 4.0f},
        {"post offset repeat n=2", MOT_CONSTANT, MOT_OFFSET_REPEAT, 5.5f, 3.0f + 8.0f},
        {"pre offset repeat n=-1", MOT_OFFSET_REPEAT, MOT_CONSTANT, 0.5f, 5.0f - 4.0f},
        {"post linear: 6 + 1*4/2", MOT_CONSTANT, MOT_LINEAR_BEHAVIOUR, 4.0f, 8.0f},
        {"pre linear: 2 - 1*4/2", MOT_LINEAR_BEHAVIOUR, MOT_CONSTANT, 0.0f, 0.0f},
        // Codes outside 0-5 extrapolate the end span; the walk never passes the last key.
        {"pre unknown code", 9, MOT_CONSTANT, 0.0f, 0.0f},
        {"post unknown code", MOT_CONSTANT, 9, 5.0f, 10.0f},
    };
    for (const BehaviourCase& c : cases) {
        Env env({K(1, 2, MOT_LINEAR), K(3, 6, MOT_LINEAR)}, c.pre, c.post);
        EXPECT_NEAR(env.at(c.time), c.expected, 1e-5f) << c.what;
    }
    // Linear behaviour follows the end tangents of curved keys: TCB (0,0),(1,1),(2,0) has out 1 and in -1.
    Env tcb({Tcb(0, 0, 0, 0, 0), Tcb(1, 1, 0, 0, 0), Tcb(2, 0, 0, 0, 0)}, MOT_LINEAR_BEHAVIOUR, MOT_LINEAR_BEHAVIOUR);
    EXPECT_NEAR(tcb.at(-1.0f), -1.0f, 1e-6f);
    EXPECT_NEAR(tcb.at(3.0f), -1.0f, 1e-6f);
}

TEST(MotionEnvelope, OscillationStaysInKeys)
{
    // Values equal to the times make the envelope report the mapped time itself.
    Env env({K(-1, -1, MOT_LINEAR), K(1, 1, MOT_LINEAR)}, MOT_OSCILLATE, MOT_OSCILLATE);
    for (float t = -20.0f; t <= 20.0f; t += 0.0625f) {
        float v = env.at(t);
        EXPECT_GE(v, -1.0f) << t;
        EXPECT_LE(v, 1.0f) << t;
    }
    EXPECT_NEAR(env.at(1.5f), 0.5f, 1e-6f);    // n = 1: mirrored
    EXPECT_NEAR(env.at(-1.5f), -0.5f, 1e-6f);  // n = -1: mirrored
    EXPECT_NEAR(env.at(3.5f), -0.5f, 1e-6f);   // n = 2: not mirrored
}

// Float rounding puts time - r floor((time - first) / r) a hair past the last key here.
TEST(MotionEnvelope, RepeatBoundaryRoundingStaysInKeys)
{
    const float first = 0.69836020f, last = 2.19101667f, time = 39.50742722f;
    float r = last - first;
    float wrapped = time - r * floorf((time - first) / r);
    ASSERT_GT(wrapped, last) << "the rounding case this test is about";
    for (int behaviour : {MOT_REPEAT, MOT_OFFSET_REPEAT, MOT_OSCILLATE}) {
        Env env({K(first, first, MOT_LINEAR), K(last, last, MOT_LINEAR)}, MOT_CONSTANT, behaviour);
        float v = env.at(time);
        if (behaviour == MOT_OFFSET_REPEAT) v -= roundf((time - wrapped) / r) * r;
        EXPECT_GE(v, first - 1e-4f) << behaviour;
        EXPECT_LE(v, last + 1e-4f) << behaviour;
    }
    Env repeat({K(first, first, MOT_LINEAR), K(last, last, MOT_LINEAR)}, MOT_CONSTANT, MOT_REPEAT);
    EXPECT_EQ(repeat.at(time), last);
}

static float randomIn(float lo, float hi) { return lo + (hi - lo) * (float)crtRand() / 32767.0f; }

// Many key sets and times, many near the repeat boundaries: the mapped time never leaves the keys.
TEST(MotionEnvelope, RandomisedWalkStaysInKeys)
{
    crtSrand(20240611u);
    int outside = 0;  // cases in which the unclamped wrap falls outside the keys
    for (int set = 0; set < 400; set++) {
        int count = 2 + crtRand() % 7;
        std::vector<KeySpec> keys;
        float t = randomIn(-50.0f, 50.0f);
        for (int i = 0; i < count; i++) {
            keys.push_back(K(t, t, MOT_LINEAR));
            t += randomIn(0.001f, 5.0f);
        }
        const float first = keys.front().time, last = keys.back().time, r = last - first;
        for (int behaviour : {MOT_REPEAT, MOT_OSCILLATE, MOT_OFFSET_REPEAT}) {
            MotionEnvelope* e = motCreateEnvelope();
            for (const KeySpec& k : keys) motAddKey(e, k.time, k.value, MOT_LINEAR);
            e->preBehaviour = behaviour;
            e->postBehaviour = behaviour;
            MotionEnvelope* stepped = motCreateEnvelope();
            for (const KeySpec& k : keys) motAddKey(stepped, k.time, k.value, MOT_STEPPED);
            stepped->preBehaviour = stepped->postBehaviour = behaviour;
            for (int j = 0; j < 200; j++) {
                float time;
                if (j % 2)
                    time = randomIn(first - 300.0f, last + 300.0f);
                else  // at cycle ends, where the rounding bites
                    time = first + r * (float)(crtRand() % 200 - 100) + randomIn(-1e-5f, 1e-5f);
                float wrapped = time - r * floorf((time - first) / r);
                float n = roundf((time - wrapped) / r);
                bool beyond = (time < first || time > last) && (wrapped < first || wrapped > last);
                outside += beyond;
                float v = motEvalEnvelope(e, time);
                float sv = motEvalEnvelope(stepped, time);
                float offset = 0.0f;
                if (behaviour == MOT_OFFSET_REPEAT && (time < first || time > last)) {
                    offset = n * r;
                    v -= offset;
                    sv -= offset;
                }
                float tolerance = 1e-4f + 1e-6f * fabsf(offset);
                ASSERT_TRUE(isfinite(v));
                ASSERT_GE(v, first - tolerance) << "time " << time << " behaviour " << behaviour;
                ASSERT_LE(v, last + tolerance) << "time " << time << " behaviour " << behaviour;
                bool isKey = false;
                for (const KeySpec& k : keys) isKey |= fabsf(sv - k.value) <= tolerance;
                ASSERT_TRUE(isKey) << "stepped value " << sv << " at " << time;
                if (beyond && behaviour == MOT_REPEAT) {
                    ASSERT_EQ(v, wrapped > last ? last : first) << "clamped into the keys at " << time;
                }
            }
            motFreeEnvelope(e);
            motFreeEnvelope(stepped);
        }
    }
    EXPECT_GT(outside, 0) << "no rounding case was reached";
}

TEST(MotionEnvelope, BadKeySetsAndTimes)
{
    const float times[] = {0.0f, -1.0f, 1.0f, NAN, 1e30f, -1e30f, INFINITY, -INFINITY, 3e38f};
    MotionEnvelope* empty = motCreateEnvelope();
    for (float t : times) EXPECT_EQ(motEvalEnvelope(empty, t), 0.0f);
    EXPECT_EQ(motEvalEnvelope(nullptr, 1.0f), 0.0f);
    motFreeEnvelope(empty);

    for (int b = 0; b <= 6; b++) {
        Env one({K(2, 7, MOT_TCB)}, b, b);
        for (float t : times) EXPECT_EQ(one.at(t), 7.0f) << "behaviour " << b;

        // Keys at one time, and a repeated time inside a list.
        Env same({K(1, 5, MOT_TCB), K(1, 7, MOT_TCB)}, b, b);
        Env inner({K(0, 0, MOT_TCB), K(1, 5, MOT_LINEAR), K(1, 7, MOT_TCB), K(2, 1, MOT_HERMITE)}, b, b);
        Env curved({K(0, 0, MOT_BEZIER2), K(0, 4, MOT_BEZIER2), K(1, 1, MOT_BEZIER2)}, b, b);
        for (float t : {-3.0f, 0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 4.0f, 1e30f, NAN}) {
            // An unknown code extrapolates an end span, whose cubic overflows at huge times: no crash is all.
            if (b > MOT_LINEAR_BEHAVIOUR && fabsf(t) > 1e6f) {
                inner.at(t);
                continue;
            }
            EXPECT_TRUE(isfinite(same.at(t))) << b << " " << t;
            EXPECT_TRUE(isfinite(inner.at(t))) << b << " " << t;
            EXPECT_TRUE(isfinite(curved.at(t))) << b << " " << t;
        }
        EXPECT_EQ(same.at(1.0f), 5.0f);
        EXPECT_EQ(inner.at(1.0f), 5.0f);

        // NaN reads as the first key's time; huge times land inside the keys for the repeating behaviours.
        Env two({K(1, 2, MOT_LINEAR), K(3, 6, MOT_LINEAR)}, b, b);
        EXPECT_EQ(two.at(NAN), 2.0f) << b;
        for (float t : {1e30f, -1e30f, INFINITY, -INFINITY, 3e38f}) {
            float v = two.at(t);
            EXPECT_FALSE(isnan(v)) << b << " " << t;
            if (b == MOT_REPEAT || b == MOT_OSCILLATE) {
                EXPECT_GE(v, 2.0f);
                EXPECT_LE(v, 6.0f);
            }
        }
    }
}

TEST(MotionV7, UpdateConvertsRotationsAndSkipsRepeats)
{
    MotionV7 motion;
    EXPECT_EQ(motion.channelCount, 9);
    EXPECT_EQ(motion.lastTime, -1.0f);
    for (int i = 0; i < 9; i++) {
        motion.channel[i] = motCreateEnvelope();
        motAddKey(motion.channel[i], 0.0f, 0.0f, MOT_LINEAR);
        motAddKey(motion.channel[i], 1.0f, 3.14159265f, MOT_LINEAR);
    }
    // The first update at -1 matches the creation value of lastTime: nothing is evaluated.
    motion.update(-1.0f);
    for (int i = 0; i < 9; i++) EXPECT_EQ(motion.value[i], 0.0f);
    motion.update(1.0f);
    for (int i = 0; i < 9; i++) {
        if (i >= 3 && i <= 5)
            EXPECT_NEAR(motion.value[i], 180.0f, 1e-3f) << i;
        else
            EXPECT_FLOAT_EQ(motion.value[i], 3.14159265f) << i;
    }
    // Same time again: not evaluated, even though the keys changed.
    motion.channel[0]->first->next->value = 100.0f;
    motion.update(1.0f);
    EXPECT_FLOAT_EQ(motion.value[0], 3.14159265f);
    motion.update(0.5f);
    EXPECT_FLOAT_EQ(motion.value[0], 50.0f);
    // NaN is always evaluated (and reads as the first key).
    motion.update(NAN);
    EXPECT_EQ(motion.value[0], 0.0f);

    // Absent channels keep their values.
    MotionV7 partial;
    partial.channel[1] = motCreateEnvelope();
    motAddKey(partial.channel[1], 0.0f, 4.0f, MOT_LINEAR);
    partial.update(2.0f);
    EXPECT_EQ(partial.value[0], 0.0f);
    EXPECT_EQ(partial.value[1], 4.0f);
}

TEST(MotionV7, KeyAccessIsUnsupported)
{
    MotionV7 motion;
    LogCapture log;
    EXPECT_EQ(motion.getKeys(), 0);
    motion.setKeys();
    EXPECT_TRUE(log.contains("[MotionV7::getKeys :"));
    EXPECT_TRUE(log.contains("[MotionV7::setKeys :"));
    EXPECT_TRUE(log.contains("\"No number of keyframes for motion type 7\""));
}
