// bench_side.cpp - the program measured side by side with minimal programs doing the same work, every figure
// a ratio of two measurements interleaved in one run (the machine is shared: absolute times drift, ratios
// much less). Run under xvfb-run -a -s "-screen 0 1920x1080x24"; `make bench` runs it.
//
//   start-up     child processes, alternating: the program's start-up up to its main loop, against a child
//                that opens the same window and context and nothing else (time from entering main);
//   first frame  the first frame after start-up against the steady frames that follow it;
//   frames       per segment of the bundled timeline, the program's frame against the same frame with every
//                full-screen pass program (deferred lights, composite, occlusion, reflections, post layers,
//                Glow, FXAA) swapped for a one-fetch program declaring the same inputs, outputs and uniforms:
//                same clears, same scene draws, same passes, alternating frame by frame in this process;
//   memory       peak resident set of a child that starts the program and renders every segment, against a
//                child that opens the window and context and holds the same GL textures (sizes and formats
//                read back from the first child), cleared once.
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

const char* const kSections[] = {"intro", "build", "main", "break", "finale", "outro"};
const int kSegments = 6;
const double kSecondsPerBar = 32.0 * 3.0 / 52.0;  // 32 rows a bar, 52/3 rows a second

double g_mainEntered = 0.0;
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

// BENCH_SWAP="a,b,..." swaps only those slots (by index in passSlots), to find the pass a ratio comes from.
bool swapped(size_t i)
{
    const char* only = getenv("BENCH_SWAP");
    if (!only) return true;
    std::string list = std::string(",") + only + ",";
    return list.find("," + std::to_string(i) + ",") != std::string::npos;
}

void useSide(Sides* s, bool minimal)
{
    for (size_t i = 0; i < s->slots.size(); i++)
        *s->slots[i] = minimal && s->twin[i] && swapped(i) ? s->twin[i] : s->own[i];
}

// ---- children ----

// Start-up as the shell runs it (audio as on this machine), then the first frame and the steady frames.
int childStartup()
{
    if (!benchEnterScratch("bench_side")) return 1;
    static char name[] = "demo";
    static char win[] = "-win";
    static char* argv[] = {name, win, nullptr};
    logSetSink(benchLogQuiet, nullptr);
    logSetSinkOnly(1);
    demo_startup(2, argv);
    double up = benchNow();
    printf("startup_ms %.3f\n", (up - g_mainEntered) * 1000.0);
    fflush(stdout);
    window_destroy();
    exit(0);
}

// The same window and context, nothing else.
int childBare()
{
    memset(&g_window, 0, sizeof(g_window));
    g_window.width = 1920;
    g_window.height = 1080;
    if (!window_create()) return 1;
    glViewport(0, 0, 1920, 1080);
    glFinish();
    double up = benchNow();
    printf("startup_ms %.3f\n", (up - g_mainEntered) * 1000.0);
    fflush(stdout);
    window_destroy();
    exit(0);
}

// Lists every GL texture (2D, level 0) as "width height internalformat".
std::string textureList()
{
    std::string list;
    GLint unitBinding = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &unitBinding);
    for (GLuint name = 1; name < 4096; name++) {
        if (!glIsTexture(name)) continue;
        GLint target = 0;
        glGetTextureParameteriv(name, GL_TEXTURE_TARGET, &target);
        if (target != GL_TEXTURE_2D) continue;
        GLint w = 0, h = 0, format = 0;
        glGetTextureLevelParameteriv(name, 0, GL_TEXTURE_WIDTH, &w);
        glGetTextureLevelParameteriv(name, 0, GL_TEXTURE_HEIGHT, &h);
        glGetTextureLevelParameteriv(name, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
        if (w > 0 && h > 0) list += std::to_string(w) + " " + std::to_string(h) + " " + std::to_string(format) + "\n";
    }
    return list;
}

int childMemory(const char* listPath)
{
    if (!benchEnterScratch("bench_side")) return 1;
    logSetSink(benchLogQuiet, nullptr);
    logSetSinkOnly(1);
    playerStart();
    for (int seg = 0; seg < kSegments; seg++)
        for (int k = 0; k < 2; k++) frameMs((16.0 * seg + 8.0 + k) * kSecondsPerBar);
    std::ofstream(listPath) << textureList();
    printf("peak_kib %ld\n", platPeakResidentKiB());
    fflush(stdout);
    playerStop();
    exit(0);
}

int childMemoryMinimal(const char* listPath)
{
    memset(&g_window, 0, sizeof(g_window));
    g_window.width = 1920;
    g_window.height = 1080;
    if (!window_create()) return 1;
    std::ifstream in(listPath);
    int w, h, format;
    GLuint fb = 0;
    glGenFramebuffers(1, &fb);
    glBindFramebuffer(GL_FRAMEBUFFER, fb);
    while (in >> w >> h >> format) {
        GLuint t = 0;
        glCreateTextures(GL_TEXTURE_2D, 1, &t);
        glTextureStorage2D(t, 1, (GLenum)format, w, h);
        bool depth = format == GL_DEPTH_COMPONENT32F || format == GL_DEPTH_COMPONENT24 || format == GL_DEPTH24_STENCIL8;
        glFramebufferTexture2D(GL_FRAMEBUFFER, depth ? GL_DEPTH_ATTACHMENT : GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t, 0);
        glViewport(0, 0, w, h);
        glClear(depth ? GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT);
        glFramebufferTexture2D(GL_FRAMEBUFFER, depth ? GL_DEPTH_ATTACHMENT : GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    }
    glFinish();
    printf("peak_kib %ld\n", platPeakResidentKiB());
    fflush(stdout);
    window_destroy();
    exit(0);
}

// Runs this program with one mode argument and returns the number after key in its output (-1 on failure).
double runChild(const std::vector<std::string>& args, const char* key)
{
    PlatProcess p;
    std::vector<std::string> argv = {g_self};
    argv.insert(argv.end(), args.begin(), args.end());
    if (!platSpawn(&p, argv, "")) return -1;
    platWaitExit(&p, 120.0);
    size_t at = p.output.find(key);
    return at == std::string::npos ? -1 : atof(p.output.c_str() + at + strlen(key));
}

// ---- the report ----

void reportStartup(int rounds)
{
    std::vector<double> ratios, own, bare;
    for (int r = 0; r < rounds; r++) {
        double a = runChild({"--startup"}, "startup_ms ");
        double b = runChild({"--bare"}, "startup_ms ");
        if (a <= 0 || b <= 0) continue;
        own.push_back(a);
        bare.push_back(b);
        ratios.push_back(a / b);
    }
    printf("start-up / bare window+context   %6.2f   (median of %zu alternating pairs; %.0f ms vs %.0f ms)\n",
           benchMedian(ratios), ratios.size(), benchMedian(own), benchMedian(bare));
}

void reportMemory(int rounds)
{
    std::string list = std::string(benchScratch()) + "/textures.txt";
    std::vector<double> ratios, own, minimal;
    for (int r = 0; r < rounds; r++) {
        double a = runChild({"--memory", list}, "peak_kib ");
        double b = runChild({"--memory-minimal", list}, "peak_kib ");
        if (a <= 0 || b <= 0) continue;
        own.push_back(a);
        minimal.push_back(b);
        ratios.push_back(a / b);
    }
    printf("peak RSS / minimal same targets  %6.2f   (median of %zu alternating pairs; %.0f MiB vs %.0f MiB)\n",
           benchMedian(ratios), ratios.size(), benchMedian(own) / 1024.0, benchMedian(minimal) / 1024.0);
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
    for (int seg = 0; seg < kSegments; seg++) {
        double start = (16.0 * seg + 8.0) * kSecondsPerBar;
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
        printf("  segment %d %-7s                %6.2f   (%.1f ms vs %.1f ms, %d pairs)\n", seg, kSections[seg], ratio,
               benchMedian(own), benchMedian(minimal), rounds);
    }
    printf("  worst segment                  %6.2f\n", worst);
    playerStop();
}

}  // namespace

int main(int argc, char** argv)
{
    g_mainEntered = benchNow();
    g_self = std::filesystem::absolute(argv[0]).string();
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--startup") return childStartup();
    if (mode == "--bare") return childBare();
    if (mode == "--memory" && argc > 2) return childMemory(argv[2]);
    if (mode == "--memory-minimal" && argc > 2) return childMemoryMinimal(argv[2]);
    int rounds = argc > 1 ? atoi(argv[argc - 1]) : 0;
    // The start-up figure alone (bench_passes reports it with its own).
    if (mode == "--startup-only") {
        reportStartup(rounds > 0 ? rounds : 5);
        return 0;
    }
    if (rounds <= 0) rounds = 12;
    if (!benchEnterScratch("bench_side")) return 1;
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
