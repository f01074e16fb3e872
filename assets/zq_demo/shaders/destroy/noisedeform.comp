#version 450 core
// noisedeform.comp - moves particle records (docs/rendering.md, the particle record) through a noise flow.
// RIBBON_MODE: one invocation per ribbon of 64 records; record 0 is the seed and never moves, and every step
// grows the ribbon by one point flowing on from the last, after a delay that grows with the seed's x. Each
// invocation walks the ribbons with the grid's stride, so every ribbon of the buffer is stepped whatever the
// number of groups. EMITTER_MODE: one invocation per particle record (record 0, the origin, is left alone);
// living particles drift through the flow and shrink as they age, dead ones wait for the screen-space emitter.

layout(local_size_x = 64) in;

layout(std430, binding = 1) buffer Records { float p[]; };

uniform int systemStopMode;
uniform int systemReset;
uniform int systemIterations;
uniform float growDelayScale;
uniform float growDelayStartPos;
uniform float particleNoiseScale;
uniform float particleNoiseSpeed;
uniform float particleDrift;
uniform float particleSize;
uniform float gTime;
uniform sampler2D s_NoiseR;
uniform sampler2D s_NoiseRGBA;

const int RECORD = 12;

vec3 readPosition(int at) { return vec3(p[at], p[at + 1], p[at + 2]); }
void writeVec3(int at, vec3 v)
{
    p[at] = v.x;
    p[at + 1] = v.y;
    p[at + 2] = v.z;
}

// A smooth direction field in -1..1 from the two noise textures.
vec3 flow(vec3 q, float shift)
{
    vec2 uv = q.xy * 0.045 + vec2(q.z * 0.031 + shift, q.z * 0.017 - shift * 0.5);
    vec3 a = textureLod(s_NoiseRGBA, uv, 0.0).rgb;
    float b = textureLod(s_NoiseR, uv.yx * 1.7 + 0.37, 0.0).r;
    return vec3(a.r + b, a.g + a.b, a.b + b) - 1.0;
}

#ifdef RIBBON_MODE
const int POINTS = 64;
const float STEP_LENGTH = 0.035;

void stepRibbon(int ribbon)
{
    int first = ribbon * POINTS * RECORD;
    vec3 seed = readPosition(first);
    if (systemReset != 0) {
        for (int k = 1; k < POINTS; k++)
            for (int f = 0; f < RECORD; f++) p[first + k * RECORD + f] = 0.0;
        p[first + 10] = 0.0;
    }
    // Steps taken since the last reset, kept in the seed record's first free float.
    float taken = p[first + 10];
    float delay = max(growDelayScale * (seed.x - growDelayStartPos), 0.0) * 30.0;
    int grown = int(clamp(floor(taken - delay), 0.0, float(POINTS - 1)));
    float after = taken + float(max(systemIterations, 0));
    int target = int(clamp(floor(after - delay), 0.0, float(POINTS - 1)));
    for (int k = grown + 1; k <= target; k++) {
        vec3 previous = readPosition(first + (k - 1) * RECORD);
        vec3 n = flow(previous, float(ribbon & 255) * 0.0039);
        vec3 direction = normalize(vec3(0.0, 0.55, -0.35) + n * 0.9);
        int at = first + k * RECORD;
        writeVec3(at, previous + direction * STEP_LENGTH);
        writeVec3(at + 3, direction);
        writeVec3(at + 6, 0.5 + 0.5 * n);
        p[at + 9] = 1.0 - float(k) / float(POINTS);
    }
    // Stop mode 1 holds a ribbon at its full length; otherwise it starts growing again from the seed.
    if (systemStopMode == 0 && target >= POINTS - 1) after = delay;
    p[first + 10] = after;
}

void main()
{
    int ribbons = p.length() / (RECORD * POINTS);
    int stride = int(gl_NumWorkGroups.x * gl_WorkGroupSize.x);
    for (int r = int(gl_GlobalInvocationID.x); r < ribbons; r += stride) stepRibbon(r);
}
#endif

#ifdef EMITTER_MODE
const float AGE_PER_UPDATE = 1.0 / 240.0;

void main()
{
    int records = p.length() / RECORD;
    int i = int(gl_GlobalInvocationID.x);
    if (i == 0 || i >= records) return;
    int at = i * RECORD;
    if (systemReset != 0) {
        writeVec3(at + 3, vec3(0.0));
        writeVec3(at + 6, vec3(1.0));
        p[at + 9] = particleSize;
        p[at + 10] = 1.0;
    }
    float scale = p[at + 9];
    if (scale <= 0.0) return;  // dead: stays so until the emitter spawns here
    float life = p[at + 10];
    if (life <= 0.0) life = 1.0;  // just spawned (the emitter writes the scale and leaves life at 0)
    vec3 q = readPosition(at);
    vec3 velocity = vec3(p[at + 3], p[at + 4], p[at + 5]);
    vec3 n = flow(q * (0.2 + particleNoiseScale), gTime * 0.01);
    velocity = mix(velocity, n * particleNoiseSpeed, 0.08) + vec3(0.0, particleDrift * 0.01, 0.0);
    writeVec3(at, q + velocity * 0.05);
    writeVec3(at + 3, velocity);
    life -= AGE_PER_UPDATE;
    if (life <= 0.0) {
        life = systemStopMode == 0 ? 1.0 : 0.0;
    }
    p[at + 9] = life > 0.0 ? particleSize * sqrt(life) : 0.0;
    p[at + 10] = life;
}
#endif
