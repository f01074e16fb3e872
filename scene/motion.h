// motion.h - keyframed motions: nine envelopes (position, rotation, scale) with TCB, Hermite, Bezier,
// linear and stepped spans and reset/constant/repeat/oscillate/offset-repeat/linear outside the keys.
#pragma once

// Span shapes; the shape of a key is the kind of the span that ends at it.
enum MotionShape { MOT_TCB = 0, MOT_HERMITE = 1, MOT_BEZIER = 2, MOT_LINEAR = 3, MOT_STEPPED = 4, MOT_BEZIER2 = 5 };
// What an envelope does before its first and after its last key.
enum MotionBehaviour {
    MOT_RESET = 0,
    MOT_CONSTANT = 1,
    MOT_REPEAT = 2,
    MOT_OSCILLATE = 3,
    MOT_OFFSET_REPEAT = 4,
    MOT_LINEAR_BEHAVIOUR = 5
};

struct MotionKey {
    MotionKey* next;
    MotionKey* prev;
    float value;
    float time;
    int shape;                        // MotionShape
    float tension, continuity, bias;  // TCB keys
    float param[4];                   // Hermite and Bezier tangents, 2D Bezier handles
};

struct MotionEnvelope {
    MotionKey* first;  // ascending times; owned
    int keyCount;
    int preBehaviour;  // MotionBehaviour, constant by default
    int postBehaviour;
};

// The keyframe-motion interface that entities carry.
class Motion {
public:
    virtual ~Motion();
    virtual void update(float time) = 0;
    virtual int getKeys() = 0;
    virtual void setKeys() = 0;
};

// Nine channels: 0-2 position, 3 pitch, 4 heading, 5 bank (radians in, degrees out), 6-8 scale.
class MotionV7 : public Motion {
public:
    MotionV7();
    ~MotionV7() override;
    // Evaluates every present channel into value, unless time equals the last evaluated time.
    void update(float time) override;
    // Unsupported: logs and returns 0.
    int getKeys() override;
    // Unsupported: logs.
    void setKeys() override;

    float value[9];
    float lastTime;
    int channelCount;
    MotionEnvelope* channel[9];  // owned; null = channel absent
};

// A new envelope without keys, constant before and after; null when it cannot be allocated.
MotionEnvelope* motCreateEnvelope();
// Appends a key (zeroed parameters) at the end of the list; returns it, or null when it cannot be allocated.
MotionKey* motAddKey(MotionEnvelope* envelope, float time, float value, int shape);
// Frees every key and the envelope; null is ignored.
void motFreeEnvelope(MotionEnvelope* envelope);

// The value of one channel at a time.
float motEvalEnvelope(const MotionEnvelope* envelope, float time);
// Tangent leaving key0 on the span key0 -> key1 (key1 is key0's successor), by key0's shape.
float motOutgoingTangent(const MotionKey* key0, const MotionKey* key1);
// Tangent entering key1 on the span key0 -> key1, by key1's shape.
float motIncomingTangent(const MotionKey* key0, const MotionKey* key1);
// Curve parameter at which a 2D Bezier time curve reaches time; [*t0, *t1] brackets the search.
float motBezier2Time(float x0, float x1, float x2, float x3, float time, float* t0, float* t1);
