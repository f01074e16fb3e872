// bench_side.cpp - the program measured side by side with minimal programs doing the same work, every figure
// a ratio of two measurements interleaved in one run (the machine is shared: absolute times drift, ratios
// much less). Run under xvfb-run -a -s "-screen 0 1920x1080x24"; `make bench` runs it.
//
//   start-up     child processes, one after another: the program's start-up up to its main loop, against
//                a child that opens the same window and context and nothing else, and against one that then
//                makes the textures, buffers and programs the program holds at its main loop (same sizes,
//                same sources, read back from the program's child); time from the spawn, so loading the
//                libraries counts;
//   first frame  the first frame after start-up against the steady frames that follow it;
//   frames       per segment of the bundled timeline, the program's frame against the same frame with every
//                full-screen pass program (deferred lights, composite, occlusion, reflections, post layers,
//                Glow, FXAA) swapped for a one-fetch program declaring the same inputs, outputs and uniforms:
//                same clears, same scene draws, same passes, alternating frame by frame in this process;
//   memory       peak resident set of a child that starts the program and renders every segment, against a
//                child that opens the window and context and holds the same GL textures (every level and
//                face, read back from the first child, cleared once), and against one that also holds the
//                same buffers and programs.
#include <GL/glew.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/window.h"
#include "core/log.h"
#include "engine/mox_shader.h"
#include "platform/plat_audio.h"
#include "platform/plat_fs.h"
#include "platform/plat_process.h"
#include "platform/plat_sys.h"
#include "post/fxaa.h"
#include "post/post_context.h"
#include "render/deferred.h"
#include "tools/bench/bench_common.h"
#include "tools/player/player.h"

namespace {

// The middle of a segment's first stretch on the timeline, in seconds of music.
double momentSeconds(const BenchStretch& m) { return 0.5 * (m.firstRow + m.endRow) / SYNC_ROWS_PER_SECOND; }

std::string g_self;

double frameMs(double seconds)
{
    double t0 = benchNow();
    playerRenderFrame(seconds, nullptr);
    glFinish();
    return (benchNow() - t0) * 1000.0;
}

// ---- the one-fetch twins of the pass programs ----

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool startsWith(const std::string& s, const char* prefix) { return s.compare(0, strlen(prefix), prefix) == 0; }

std::string lastWord(std::string decl)
{
    size_t end = decl.find_first_of(";[");
    decl = decl.substr(0, end);
    while (!decl.empty() && decl.back() == ' ') decl.pop_back();
    size_t start = decl.find_last_of(' ');
    return start == std::string::npos ? decl : decl.substr(start + 1);
}

// One declaration line: "uniform TYPE NAME;" with qualifiers or a layout in front; no blocks.
bool isUniform(const std::string& t)
{
    size_t at = t.find("uniform ");
    if (at == std::string::npos || t.find('{') != std::string::npos || t.find(';') == std::string::npos) return false;
    return at == 0 || t[at - 1] == ' ';
}

struct TwinInterface {
    std::string text;     // version line, preprocessor lines, inputs, outputs, uniforms
    std::string sampler;  // first sampler2D
    std::string output;   // first vec4 output
    std::string image;    // the destination image (binding 4) or the first image
};

// Keeps what a shader declares (with its included files' declarations inlined), drops its code.
void collectInterface(const std::string& path, TwinInterface* out, bool included)
{
    std::istringstream lines(readText(path));
    std::string line;
    std::string folder = path.substr(0, path.find_last_of('/') + 1);
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string t = line.substr(std::min(line.size(), line.find_first_not_of(" \t")));
        if (t.empty()) continue;
        if (startsWith(t, "#version")) {
            if (!included) out->text += line + "\n";
        } else if (startsWith(t, "#include")) {
            size_t a = t.find('<'), b = t.find('>');
            if (a != std::string::npos && b != std::string::npos)
                collectInterface(folder + t.substr(a + 1, b - a - 1), out, true);
        } else if (t[0] == '#') {
            out->text += line + "\n";
        } else if ((startsWith(t, "in ") || t.find(" in;") != std::string::npos) && t.back() == ';') {
            out->text += line + "\n";
        } else if ((startsWith(t, "out ") || t.find(") out ") != std::string::npos) && t.back() == ';') {
            out->text += line + "\n";
            if (out->output.empty() && t.find("vec4") != std::string::npos) out->output = lastWord(t);
        } else if (isUniform(t)) {
            std::string decl = t.substr(0, t.find(';') + 1);
            out->text += decl + "\n";
            if (out->sampler.empty() && decl.find(" sampler2D ") != std::string::npos) out->sampler = lastWord(decl);
            if (decl.find(" image2D ") != std::string::npos &&
                (out->image.empty() || decl.find("binding = 4") != std::string::npos))
                out->image = lastWord(decl);
        }
    }
}

// Writes the twin of path (a fragment or compute stage) under "bench_min/" and returns that path.
std::string writeTwin(const std::string& path, bool compute)
{
    TwinInterface twin;
    collectInterface(path, &twin, false);
    std::string body;
    if (compute) {
        body = "void main()\n{\n    ivec2 p = ivec2(gl_GlobalInvocationID.xy);\n    ivec2 size = imageSize(" +
               twin.image + ");\n    if (p.x >= size.x || p.y >= size.y) return;\n";
        body += twin.sampler.empty() ? "    vec4 c = imageLoad(" + twin.image + ", p);\n"
                                     : "    vec4 c = texelFetch(" + twin.sampler + ", p, 0);\n";
        body += "    imageStore(" + twin.image + ", p, c);\n}\n";
    } else {
        body = "void main()\n{\n    " + twin.output + " = texture(" + twin.sampler +
               ", gl_FragCoord.xy / vec2(textureSize(" + twin.sampler + ", 0)));\n}\n";
    }
    std::string twinPath = "bench_min/" + path;
    std::filesystem::create_directories(std::filesystem::path(twinPath).parent_path());
    std::ofstream(twinPath) << twin.text << body;
    return twinPath;
}

ShaderProgram* buildTwin(const ShaderProgram* program)
{
    if (!program) return nullptr;
    if (program->cs) return shaderLoadProgramCompute(writeTwin(program->cs->path, true).c_str(), program->cs->defines);
    if (!program->vs || !program->fs) return nullptr;
    return shaderLoadProgram(program->vs->path, writeTwin(program->fs->path, false).c_str(), nullptr, nullptr, nullptr,
                             program->fs->defines);
}

// Every full-screen pass program of the frame, by where the frame finds it.
std::vector<ShaderProgram**> passSlots()
{
    std::vector<ShaderProgram**> slots;
    for (ShaderProgram*& p : deferredState.programs) slots.push_back(&p);
    for (ShaderProgram*& p : deferredState.compute) slots.push_back(&p);
    PostContext* c = postContext;
    for (ShaderProgram** p : {&c->kawase, &c->finalize, &c->radial, &c->edgeDetect, &c->tonemap, &c->dof})
        slots.push_back(p);
    slots.push_back(&fxaaPass->program);
    return slots;
}

struct Sides {
    std::vector<ShaderProgram**> slots;
    std::vector<ShaderProgram*> own, twin;
};

// Whether i is in the comma-separated list of the environment variable name (every i when it is unset).
bool listed(const char* name, size_t i)
{
    const char* only = getenv(name);
    if (!only) return true;
    std::string list = std::string(",") + only + ",";
    return list.find("," + std::to_string(i) + ",") != std::string::npos;
}

// BENCH_SWAP="a,b,..." swaps only those slots (by index in passSlots), to find the pass a ratio comes from;
// BENCH_SEGMENTS="a,b,..." measures only those segments.
bool swapped(size_t i) { return listed("BENCH_SWAP", i); }

void useSide(Sides* s, bool minimal)
{
    for (size_t i = 0; i < s->slots.size(); i++)
        *s->slots[i] = minimal && s->twin[i] && swapped(i) ? s->twin[i] : s->own[i];
}

// ---- the program's GL content, listed for the minimal sides ----

// Writes every texture (with all its levels and faces), buffer, shader and program of the current context:
//   T target levels width height internalformat
//   B size
//   S name type length, a newline, then the source's bytes
//   P the names of the program's shaders
void writeContentList(const char* path)
{
    std::ofstream out(path, std::ios::binary);
    for (GLuint name = 1; name < 8192; name++) {
        if (!glIsTexture(name)) continue;
        GLint target = 0, levels = 0, w = 0, h = 0, format = 0;
        glGetTextureParameteriv(name, GL_TEXTURE_TARGET, &target);
        if (target != GL_TEXTURE_2D && target != GL_TEXTURE_CUBE_MAP) continue;
        glGetTextureParameteriv(name, GL_TEXTURE_IMMUTABLE_LEVELS, &levels);
        glGetTextureLevelParameteriv(name, 0, GL_TEXTURE_WIDTH, &w);
        glGetTextureLevelParameteriv(name, 0, GL_TEXTURE_HEIGHT, &h);
        glGetTextureLevelParameteriv(name, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
        for (GLint level = 1; levels == 0; level++) {  // storage that is not immutable: count its levels
            GLint lw = 0;
            glGetTextureLevelParameteriv(name, level, GL_TEXTURE_WIDTH, &lw);
            if (lw == 0 || level == 16) levels = level;
        }
        if (w > 0 && h > 0) out << "T " << target << " " << levels << " " << w << " " << h << " " << format << "\n";
    }
    for (GLuint name = 1; name < 65536; name++) {
        if (!glIsBuffer(name)) continue;
        GLint64 size = 0;
        glGetNamedBufferParameteri64v(name, GL_BUFFER_SIZE, &size);
        if (size > 0) out << "B " << size << "\n";
    }
    std::vector<char> source;
    for (GLuint name = 1; name < 8192; name++) {
        if (!glIsShader(name)) continue;
        GLint type = 0, length = 0;
        glGetShaderiv(name, GL_SHADER_TYPE, &type);
        glGetShaderiv(name, GL_SHADER_SOURCE_LENGTH, &length);
        source.assign(length + 1, 0);
        GLsizei got = 0;
        if (length > 0) glGetShaderSource(name, length + 1, &got, source.data());
        out << "S " << name << " " << type << " " << got << "\n";
        out.write(source.data(), got);
        out << "\n";
    }
    for (GLuint name = 1; name < 8192; name++) {
        if (!glIsProgram(name)) continue;
        GLuint shaders[8];
        GLsizei count = 0;
        glGetAttachedShaders(name, 8, &count, shaders);
        if (count == 0) continue;
        out << "P";
        for (GLsizei i = 0; i < count; i++) out << " " << shaders[i];
        out << "\n";
    }
}

// Creates what the list holds in the current context: the textures, each level and face cleared as the
// program clears its targets; with everything also the buffers (their bytes uploaded), and every shader
// compiled and every program linked from the same sources. Returns the number of objects made.
int buildContentList(const char* path, bool everything)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> zeros, source;
    std::vector<std::pair<GLuint, GLuint>> shaderNames;  // listed name, ours
    int made = 0;
    std::string kind;
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    while (in >> kind) {
        if (kind == "T") {
            GLint target, levels, w, h, format;
            in >> target >> levels >> w >> h >> format;
            GLuint t = 0;
            glCreateTextures((GLenum)target, 1, &t);
            glTextureStorage2D(t, levels, (GLenum)format, w, h);
            // Cleared as the program clears its targets: attached to a framebuffer, by the GPU's clear.
            bool depth =
                format == GL_DEPTH_COMPONENT32F || format == GL_DEPTH_COMPONENT24 || format == GL_DEPTH_COMPONENT16;
            GLenum attachment = depth ? GL_DEPTH_ATTACHMENT : GL_COLOR_ATTACHMENT0;
            int faces = target == GL_TEXTURE_CUBE_MAP ? 6 : 1;
            for (GLint level = 0; level < levels; level++) {
                for (int face = 0; face < faces; face++) {
                    GLenum image = faces == 6 ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
                    glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, image, t, level);
                    glViewport(0, 0, std::max(1, w >> level), std::max(1, h >> level));
                    glClear(depth ? GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT);
                    glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, image, 0, 0);
                }
            }
            made++;
        } else if (kind == "B") {
            long long size;
            in >> size;
            if (!everything) continue;
            zeros.assign((size_t)size, 0);
            GLuint b = 0;
            glCreateBuffers(1, &b);
            glNamedBufferData(b, (GLsizeiptr)size, zeros.data(), GL_STATIC_DRAW);
            made++;
        } else if (kind == "S") {
            GLuint name;
            GLint type, length;
            in >> name >> type >> length;
            in.get();
            source.assign(length + 1, 0);
            in.read(source.data(), length);
            if (!everything) continue;
            GLuint shader = glCreateShader((GLenum)type);
            const char* text = source.data();
            glShaderSource(shader, 1, &text, nullptr);
            glCompileShader(shader);
            GLint ok = 0;
            glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
            if (!ok) fprintf(stderr, "bench_side: minimal side: shader %u of the list does not compile\n", name);
            shaderNames.push_back({name, shader});
            made++;
        } else if (kind == "P") {
            std::string line;
            std::getline(in, line);
            if (!everything) continue;
            GLuint program = glCreateProgram();
            std::istringstream names(line);
            GLuint name;
            while (names >> name)
                for (auto& pair : shaderNames)
                    if (pair.first == name) glAttachShader(program, pair.second);
            glLinkProgram(program);
            GLint ok = 0;
            glGetProgramiv(program, GL_LINK_STATUS, &ok);
            if (!ok)
                fprintf(stderr, "bench_side: minimal side: program (%s) of the list does not link\n", line.c_str());
            made++;
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glFinish();
    return made;
}

// ---- children ----

// Start-up as the shell runs it (audio as on this machine), then the first frame and the steady frames.
int childStartup(const char* listPath)
{
    if (!benchEnterScratch("bench_side")) return 1;
    static char name[] = "demo";
    static char win[] = "-win";
    static char* argv[] = {name, win, nullptr};
    logSetSink(benchLogQuiet, nullptr);
    logSetSinkOnly(1);
    demo_startup(2, argv);
    printf("up_s %.6f\n", benchNow());
    fflush(stdout);
    // What exists at the main loop, for the minimal side of the next measurement (not timed).
    if (listPath) writeContentList(listPath);
    window_destroy();
    exit(0);
}

// The program's window and its context, as the minimal sides open them; false when that fails.
bool openWindow()
{
    memset(&g_window, 0, sizeof(g_window));
    g_window.width = 1920;
    g_window.height = 1080;
    if (!window_create()) return false;
    glViewport(0, 0, 1920, 1080);
    return true;
}

// The same window and context, nothing else.
int childBare()
{
    if (!openWindow()) return 1;
    glFinish();
    printf("up_s %.6f\n", benchNow());
    fflush(stdout);
    window_destroy();
    exit(0);
}

int childMemory(const char* listPath)
{
    if (!benchEnterScratch("bench_side")) return 1;
    logSetSink(benchLogQuiet, nullptr);
    logSetSinkOnly(1);
    playerStart();
    for (const BenchStretch& m : benchSegmentMoments())
        for (int k = 0; k < 2; k++) frameMs(momentSeconds(m) + k / 60.0);
    writeContentList(listPath);
    printf("peak_kib %ld\n", platPeakResidentKiB());
    fflush(stdout);
    playerStop();
    exit(0);
}

// The window and context, then what the list holds (the textures alone, or everything).
int childMinimal(const char* listPath, bool everything, bool memory)
{
    if (!openWindow() || buildContentList(listPath, everything) == 0) return 1;
    if (memory)
        printf("peak_kib %ld\n", platPeakResidentKiB());
    else
        printf("up_s %.6f\n", benchNow());
    fflush(stdout);
    window_destroy();
    exit(0);
}

// Runs this program with one mode argument and returns the number after key in its output (-1 on failure);
// *spawnedAt gets the moment just before the spawn.
double runChild(const std::vector<std::string>& args, const char* key, double* spawnedAt = nullptr)
{
    PlatProcess p;
    std::vector<std::string> argv = {g_self};
    argv.insert(argv.end(), args.begin(), args.end());
    if (spawnedAt) *spawnedAt = benchNow();
    if (!platSpawn(&p, argv, "")) return -1;
    platWaitExit(&p, 120.0);
    size_t at = p.output.find(key);
    return at == std::string::npos ? -1 : atof(p.output.c_str() + at + strlen(key));
}

// ---- the report ----

// One child's figure: the number after key, or (timeFromSpawn) the milliseconds from spawning it to the
// moment it printed after key; -1 when the child failed.
double childFigure(const std::vector<std::string>& args, const char* key, bool timeFromSpawn)
{
    double spawned = 0;
    double value = runChild(args, key, &spawned);
    if (value <= 0) return -1;
    return timeFromSpawn ? (value - spawned) * 1000.0 : value;
}

// Rounds of children run one after another, the program's first; each line is the median ratio of the
// program's figure to one minimal side's, with the medians of both.
void reportSides(int rounds, const std::vector<std::string>& own, const std::vector<std::vector<std::string>>& sides,
                 const std::vector<const char*>& labels, const char* key, bool time)
{
    std::vector<double> ownFigures;
    std::vector<std::vector<double>> figures(sides.size()), ratios(sides.size());
    for (int r = 0; r < rounds; r++) {
        double a = childFigure(own, key, time);
        if (a <= 0) continue;
        ownFigures.push_back(a);
        for (size_t i = 0; i < sides.size(); i++) {
            double b = childFigure(sides[i], key, time);
            if (b <= 0) continue;
            figures[i].push_back(b);
            ratios[i].push_back(a / b);
        }
    }
    double unit = time ? 1.0 : 1024.0;
    for (size_t i = 0; i < sides.size(); i++)
        printf("%-33s%6.2f   (median of %zu rounds; %.0f %s vs %.0f %s)\n", labels[i], benchMedian(ratios[i]),
               ratios[i].size(), benchMedian(ownFigures) / unit, time ? "ms" : "MiB", benchMedian(figures[i]) / unit,
               time ? "ms" : "MiB");
}

// Start-up, from the spawn: against the window and context alone, and against a program that makes the same
// window and context and then the textures, buffers and programs the program holds at its main loop.
void reportStartup(int rounds)
{
    std::string list = std::string(benchScratch()) + "/startup_content.txt";
    reportSides(rounds, {"--startup", list}, {{"--bare"}, {"--startup-minimal", list}},
                {"start-up / bare window+context", "start-up / minimal same content"}, "up_s ", true);
}

// Peak memory after every segment was drawn: against a program holding the same textures, and one holding the
// same textures, buffers and programs.
void reportMemory(int rounds)
{
    std::string list = std::string(benchScratch()) + "/memory_content.txt";
    reportSides(rounds, {"--memory", list}, {{"--memory-minimal", list, "targets"}, {"--memory-minimal", list, "all"}},
                {"peak RSS / minimal same targets", "peak RSS / minimal same content"}, "peak_kib ", false);
}

void reportFrames(int rounds)
{
    logSetSink(benchLogQuiet, nullptr);
    logSetSinkOnly(1);
    playerStart();
    // The first frame after start-up, then the steady frames right after it at the same music time.
    double first = frameMs(0.0);
    std::vector<double> steady;
    for (int k = 0; k < 15; k++) steady.push_back(frameMs(0.0 + k / 60.0));
    printf("first frame / steady frame       %6.2f   (%.0f ms vs median %.0f ms)\n", first / benchMedian(steady), first,
           benchMedian(steady));

    Sides sides;
    sides.slots = passSlots();
    for (ShaderProgram** slot : sides.slots) {
        sides.own.push_back(*slot);
        ShaderProgram* twin = buildTwin(*slot);
        sides.twin.push_back(shaderUsable(twin) ? twin : nullptr);
        if (!shaderUsable(twin) && *slot)
            fprintf(stderr, "bench_side: no one-fetch twin of %s\n",
                    (*slot)->cs   ? (*slot)->cs->path
                    : (*slot)->fs ? (*slot)->fs->path
                                  : "?");
    }
    int built = 0;
    for (ShaderProgram* t : sides.twin) built += t != nullptr;
    printf("frame / one-fetch same-pass frame (%d of %zu pass programs swapped; alternating frames):\n", built,
           sides.slots.size());
    double worst = 0.0;
    for (const BenchStretch& m : benchSegmentMoments()) {
        if (!listed("BENCH_SEGMENTS", (size_t)m.segment)) continue;
        double start = momentSeconds(m);
        // Warm-up: both sides build what their first frame needs before anything is measured.
        for (int side = 0; side < 2; side++) {
            useSide(&sides, side == 1);
            frameMs(start);
            frameMs(start);
        }
        std::vector<double> ratios, own, minimal;
        for (int r = 0; r < rounds; r++) {
            double t = start + r / 60.0;
            // Alternate which side goes first, so neither always follows the other.
            bool minimalFirst = r & 1;
            useSide(&sides, minimalFirst);
            double a = frameMs(t);
            useSide(&sides, !minimalFirst);
            double b = frameMs(t);
            if (minimalFirst) std::swap(a, b);
            own.push_back(a);
            minimal.push_back(b);
            ratios.push_back(a / b);
        }
        useSide(&sides, false);
        double ratio = benchMedian(ratios);
        worst = std::max(worst, ratio);
        printf("  segment %d at %6.2f s          %6.2f   (%.1f ms vs %.1f ms, %d pairs)\n", m.segment, start, ratio,
               benchMedian(own), benchMedian(minimal), rounds);
    }
    printf("  worst segment                  %6.2f\n", worst);
    playerStop();
}

}  // namespace

int main(int argc, char** argv)
{
    g_self = std::filesystem::absolute(argv[0]).string();
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--startup") return childStartup(argc > 2 ? argv[2] : nullptr);
    if (mode == "--bare") return childBare();
    if (mode == "--startup-minimal" && argc > 2) return childMinimal(argv[2], true, false);
    if (mode == "--memory" && argc > 2) return childMemory(argv[2]);
    if (mode == "--memory-minimal" && argc > 3) return childMinimal(argv[2], strcmp(argv[3], "all") == 0, true);
    int rounds = argc > 1 ? atoi(argv[argc - 1]) : 0;
    if (!benchEnterScratch("bench_side")) return 1;
    // The start-up figure alone (bench_passes reports it with its own).
    if (mode == "--startup-only") {
        reportStartup(rounds > 0 ? rounds : 5);
        return 0;
    }
    if (rounds <= 0) rounds = 12;
    printf("bench_side: ratios of interleaved measurements in one run (1.00 = as cheap as the minimal side)\n");
    if (mode != "--frames") {
        reportStartup(5);
        reportMemory(3);
    }
    fflush(stdout);
    reportFrames(rounds);
    fflush(stdout);
    return 0;
}
