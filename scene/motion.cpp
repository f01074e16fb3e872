// motion.cpp - envelope evaluation in single precision: behaviours outside the keys, the span walk,
// Hermite/TCB tangents and the 2D Bezier time search. Depends on core/log only; allocates nothing per call.
#include "scene/motion.h"

#include <math.h>
#include <stdlib.h>

#include "core/log.h"

// Degrees per radian as the rotation channels are converted.
static const float MOT_RAD_TO_DEG = 57.29578f;
// Halvings after which the 2D Bezier time search stops even when it never came within reach.
static const int MOT_BEZIER2_MAX_HALVINGS = 64;

Motion::~Motion() {}

MotionV7::MotionV7() : value(), lastTime(-1.0f), channelCount(9), channel() {}

MotionV7::~MotionV7()
{
    for (int i = 0; i < 9; i++) motFreeEnvelope(channel[i]);
}

void MotionV7::update(float time)
{
    // An ordered comparison: a NaN time never equals lastTime and is always evaluated.
    if (time == lastTime) return;
    lastTime = time;
    int count = channelCount < 9 ? channelCount : 9;
    for (int i = 0; i < count; i++) {
        if (!channel[i]) continue;
        float v = motEvalEnvelope(channel[i], time);
        value[i] = (i >= 3 && i <= 5) ? v * MOT_RAD_TO_DEG : v;
    }
}

int MotionV7::getKeys()
{
    LOG_E("MotionV7::getKeys", 0, "No number of keyframes for motion type 7");
    return 0;
}

void MotionV7::setKeys() { LOG_E("MotionV7::setKeys", 0, "No number of keyframes for motion type 7"); }

MotionEnvelope* motCreateEnvelope()
{
    MotionEnvelope* envelope = (MotionEnvelope*)calloc(1, sizeof(MotionEnvelope));
    if (!envelope) return nullptr;
    envelope->preBehaviour = MOT_CONSTANT;
    envelope->postBehaviour = MOT_CONSTANT;
    return envelope;
}

MotionKey* motAddKey(MotionEnvelope* envelope, float time, float value, int shape)
{
    if (!envelope) return nullptr;
    MotionKey* key = (MotionKey*)calloc(1, sizeof(MotionKey));
    if (!key) return nullptr;
    key->time = time;
    key->value = value;
    key->shape = shape;
    MotionKey* last = envelope->first;
    while (last && last->next) last = last->next;
    if (last) {
        last->next = key;
        key->prev = last;
    } else {
        envelope->first = key;
    }
    envelope->keyCount++;
    return key;
}

void motFreeEnvelope(MotionEnvelope* envelope)
{
    if (!envelope) return;
    MotionKey* key = envelope->first;
    while (key) {
        MotionKey* next = key->next;
        free(key);
        key = next;
    }
    free(envelope);
}

// a / b, or 0 where coincident key times make b zero (the content rule is strictly ascending times).
static float motRatio(float a, float b) { return b != 0.0f ? a / b : 0.0f; }

float motOutgoingTangent(const MotionKey* key0, const MotionKey* key1)
{
    const MotionKey* prev = key0->prev;
    float d = key1->value - key0->value;
    float s = prev ? motRatio(key1->time - key0->time, key1->time - prev->time) : 0.0f;
    switch (key0->shape) {
    case MOT_TCB: {
        float a = (1.0f - key0->tension) * (1.0f + key0->continuity) * (1.0f + key0->bias);
        float b = (1.0f - key0->tension) * (1.0f - key0->continuity) * (1.0f - key0->bias);
        return prev ? s * (a * (key0->value - prev->value) + b * d) : b * d;
    }
    case MOT_HERMITE:
    case MOT_BEZIER: return prev ? key0->param[1] * s : key0->param[1];
    case MOT_LINEAR: return prev ? s * (key0->value - prev->value + d) : d;
    case MOT_BEZIER2: {
        float out = key0->param[3] * (key1->time - key0->time);
        return fabsf(key0->param[2]) > 0.00001f ? out / key0->param[2] : out * 100000.0f;
    }
    default: return 0.0f;
    }
}

float motIncomingTangent(const MotionKey* key0, const MotionKey* key1)
{
    const MotionKey* next = key1->next;
    float d = key1->value - key0->value;
    float s = next ? motRatio(key1->time - key0->time, next->time - key0->time) : 0.0f;
    switch (key1->shape) {
    case MOT_TCB: {
        float a = (1.0f - key1->tension) * (1.0f - key1->continuity) * (1.0f + key1->bias);
        float b = (1.0f - key1->tension) * (1.0f + key1->continuity) * (1.0f - key1->bias);
        return next ? s * (b * (next->value - key1->value) + a * d) : a * d;
    }
    case MOT_HERMITE:
    case MOT_BEZIER: return next ? key1->param[0] * s : key1->param[0];
    case MOT_LINEAR: return next ? s * (next->value - key1->value + d) : d;
    case MOT_BEZIER2: {
        float in = key1->param[1] * (key1->time - key0->time);
        return fabsf(key1->param[0]) > 0.00001f ? in / key1->param[0] : in * 100000.0f;
    }
    default: return 0.0f;
    }
}

// Cubic Bezier in power form: a t^3 + b t^2 + c t + p0.
static float motBezier(float p0, float p1, float p2, float p3, float t)
{
    float c = 3.0f * (p1 - p0);
    float b = 3.0f * (p2 - p1) - c;
    float a = p3 - p0 - c - b;
    return ((a * t + b) * t + c) * t + p0;
}

float motBezier2Time(float x0, float x1, float x2, float x3, float time, float* t0, float* t1)
{
    float t = *t0 + (*t1 - *t0) * 0.5f;
    float v = motBezier(x0, x1, x2, x3, t);
    // The search is bounded: a time the curve cannot reach within 0.0001 in single precision, or
    // handles that make it turn back, would otherwise halve forever; the result is the last t either way.
    for (int i = 0; i < MOT_BEZIER2_MAX_HALVINGS && fabsf(time - v) > 0.0001f; i++) {
        if (v > time)
            *t1 = t;
        else
            *t0 = t;
        float next = *t0 + (*t1 - *t0) * 0.5f;
        if (next == t) break;
        t = next;
        v = motBezier(x0, x1, x2, x3, t);
    }
    return t;
}

static float motBezier2Value(const MotionKey* key0, const MotionKey* key1, float time)
{
    float span = key1->time - key0->time;
    float x0 = key0->time;
    float x1 = key0->shape == MOT_BEZIER2 ? key0->time + key0->param[2] : key0->time + span / 3.0f;
    float x2 = key1->time + key1->param[0];
    float x3 = key1->time;
    float t0 = 0.0f, t1 = 1.0f;
    float t = motBezier2Time(x0, x1, x2, x3, time, &t0, &t1);
    float y0 = key0->value;
    float y1 = key0->shape == MOT_BEZIER2 ? key0->value + key0->param[3] : key0->value + key0->param[1] / 3.0f;
    float y2 = key1->value + key1->param[1];
    float y3 = key1->value;
    return motBezier(y0, y1, y2, y3, t);
}

// Maps a time outside the keys back into them for repeat, oscillate and offset repeat.
// Float rounding can leave time - r * floor(...) a hair beyond either end (for instance keys at
// 0.6983602 and 2.1910167 repeated at time 39.507427 give 2.1910172), so the result is clamped into
// the keys; an infinite time, whose remainder is undefined, lands on the first key.
static float motWrap(float time, float firstTime, float lastTime, int behaviour, float* cycles)
{
    float r = lastTime - firstTime;
    float wrapped = firstTime, n = 0.0f;
    if (r != 0.0f) {
        wrapped = time - r * floorf((time - firstTime) / r);
        n = roundf((time - wrapped) / r);
        if (!isfinite(wrapped) || !isfinite(n)) {
            wrapped = firstTime;
            n = 0.0f;
        }
    }
    if (behaviour == MOT_OSCILLATE && fmodf(n, 2.0f) != 0.0f) wrapped = firstTime + lastTime - wrapped;
    if (wrapped < firstTime) wrapped = firstTime;
    if (wrapped > lastTime) wrapped = lastTime;
    *cycles = n;
    return wrapped;
}

float motEvalEnvelope(const MotionEnvelope* envelope, float time)
{
    if (!envelope || !envelope->first) return 0.0f;
    const MotionKey* first = envelope->first;
    if (!first->next) return first->value;
    // A NaN time has no place among the keys; it is read as the first key's time.
    if (isnan(time)) time = first->time;
    // One pass finds the last key and the span of a time inside the keys, the common case.
    const MotionKey* key0 = first;
    const MotionKey* last = first;
    bool walking = true;
    while (last->next) {
        if (walking && last->next->next && time > last->next->time)
            key0 = last->next;
        else
            walking = false;
        last = last->next;
    }
    const float requested = time;

    float offset = 0.0f;
    if (time < first->time) {
        switch (envelope->preBehaviour) {
        case MOT_RESET: return 0.0f;
        case MOT_CONSTANT: return first->value;
        case MOT_REPEAT:
        case MOT_OSCILLATE:
        case MOT_OFFSET_REPEAT: {
            float n;
            time = motWrap(time, first->time, last->time, envelope->preBehaviour, &n);
            if (envelope->preBehaviour == MOT_OFFSET_REPEAT) offset = n * (last->value - first->value);
            break;
        }
        case MOT_LINEAR_BEHAVIOUR: {
            const MotionKey* second = first->next;
            float slope = motRatio(motOutgoingTangent(first, second), second->time - first->time);
            return first->value + (time - first->time) * slope;
        }
        default: break;  // extrapolates the first span
        }
    } else if (time > last->time) {
        switch (envelope->postBehaviour) {
        case MOT_RESET: return 0.0f;
        case MOT_CONSTANT: return last->value;
        case MOT_REPEAT:
        case MOT_OSCILLATE:
        case MOT_OFFSET_REPEAT: {
            float n;
            time = motWrap(time, first->time, last->time, envelope->postBehaviour, &n);
            if (envelope->postBehaviour == MOT_OFFSET_REPEAT) offset = n * (last->value - first->value);
            break;
        }
        case MOT_LINEAR_BEHAVIOUR: {
            const MotionKey* beforeLast = last->prev;
            float slope = motRatio(motIncomingTangent(beforeLast, last), last->time - beforeLast->time);
            return last->value + (time - last->time) * slope;
        }
        default: break;  // extrapolates the last span
        }
    }

    // The walk stops at the last span, so no time (rounded, extrapolated or out of order) leaves the keys.
    if (time != requested) {
        key0 = first;
        while (key0->next->next && time > key0->next->time) key0 = key0->next;
    }
    const MotionKey* key1 = key0->next;
    if (time == key0->time) return key0->value + offset;
    if (time == key1->time) return key1->value + offset;
    float span = key1->time - key0->time;
    // Only extrapolation past coincident keys reaches an empty span; it holds the key's value.
    if (!(span > 0.0f)) return key0->value + offset;

    float u = (time - key0->time) / span;
    switch (key1->shape) {
    case MOT_TCB:
    case MOT_HERMITE:
    case MOT_BEZIER: {
        float out = motOutgoingTangent(key0, key1);
        float in = motIncomingTangent(key0, key1);
        float u2 = u * u, u3 = u2 * u;
        float h2 = 3.0f * u2 - 2.0f * u3;
        float h1 = 1.0f - h2;
        float h4 = u3 - u2;
        float h3 = h4 - u2 + u;
        return h1 * key0->value + h2 * key1->value + h3 * out + h4 * in + offset;
    }
    case MOT_LINEAR: return key0->value + u * (key1->value - key0->value) + offset;
    case MOT_STEPPED: return key0->value + offset;
    case MOT_BEZIER2: return motBezier2Value(key0, key1, time) + offset;
    default: return offset;
    }
}
