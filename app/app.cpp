// app.cpp - start-up in its fixed order, the main loop, the fatal exit and the command line.
// The order matters: exit handlers run in reverse, so what they use is built before they register.
#include "app/app.h"

#include <GL/glew.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "app/cmdline.h"
#include "app/input.h"
#include "app/ui_glue.h"
#include "app/ui_state.h"
#include "app/window.h"
#include "core/data.h"
#include "core/log.h"
#include "core/noise.h"
#include "core/timer.h"
#include "demo/demo.h"
#include "engine/editor_log.h"
#include "engine/font.h"
#include "engine/render_size.h"
#include "platform/plat_audio.h"
#include "platform/plat_window.h"
#include "post/frame_render.h"
#include "post/fx_segments.h"
#include "post/post_context.h"
#include "scene/recorder.h"
#include "tweak/sync.h"
#include "tweak/vars.h"

EngineRecord g_engine;
void (*g_printText)(int x, int y, const char* text) = nullptr;

void die(const char* message)
{
    LOG_E("die", 238, "%s\\n", message);
    exit(10);
}

void demo_init()
{
    CvarAddVarsFile("default.vars");
    // Layer types, default segments and the timeline file; registers its rewrite at exit.
    fx_segments_init("demo.segments");
    // The camera-path player, holding the path "default" until the effect layer picks another.
    recCurrentMotion = new RecorderMotion();
    recLoadMotion(recCurrentMotion, "default");
    if (!audioInit(-1, 44100)) die("failed to init bass");
    // The music is read from disk under the base path, never from the archive.
    char path[1025];
    int n = snprintf(path, sizeof(path), "%s%s", dataBasePath(), "zq2018/music.mp3");
    g_music = (n > 0 && n < (int)sizeof(path)) ? audioStreamCreateFile(path, 0, 0, AUDIO_STREAM_PRESCAN) : 0;
    if (!g_music) die("failed to open tune");
    if (!syncCreateDevice("sync")) die("out of memory?");
    // Also builds the material templates and lists "default_distort.vars".
    postContext = postCreate((uint32_t)g_renderWidth, (uint32_t)g_renderHeight);
    // Scenes, lights, programs and the demo-wide variables; its tracks load before the post context's.
    demoContext = demo_setup(g_renderWidth, g_renderHeight);
    CvarBindToSync(&postContext->fxIdx);
    CvarBindToSync(&postContext->fxGtime);
    CvarBindToSync(&postContext->edgedetectFactor);
    CvarBindToSync(&postContext->edgedetectStrength);
    // Every vars file in list order, then their rewrite at exit, registered last so it runs first.
    CvarLoad();
    atexit(CvarSave);
}

void engine_init_display()
{
    g_engine.width = 1920;
    g_engine.height = 1080;
    memset(&g_window, 0, sizeof(g_window));
    g_window.width = 1920;
    g_window.height = 1080;
    if (!has_command_line_flag("-win")) {
        g_engine.fullscreen = true;
        g_window.fullscreen = true;
    }
    g_window.key = on_key;
    // The window has shown its message box already; nothing is rewritten at this point.
    if (!window_create()) exit(10);
    g_renderWidth = 1920;
    g_renderHeight = 1080;
    g_window.frame = on_frame;
    g_window.mouseButton = on_mouse_button;
    g_window.mouseMove = on_mouse_move;
    g_window.wheel = on_mouse_wheel;
    g_printText = on_print_text;
    glDisable(GL_CULL_FACE);
    glViewport(0, 0, 1920, 1080);
    timerRestartClocks();
    ui_glue_init();
    // Read before the demo binds variables to tracks; registers its own rewrite at exit.
    ui_state_load();
    g_editorLog = editor_log_create();
    LOG_I("engine_init_display", 234, "Initialize demosystem...");
    demo_init();
    // The font comes last; without its image the record keeps a null texture and prints nothing.
    g_engine.font = fontCreate("textures/font1.png");
    // Both clocks count from the end of start-up.
    timerRestartClocks();
    g_engine.initialised = 1;
}

void main_loop_iteration()
{
    PlatMsg msg;
    if (platPeekMessage(&msg)) {
        platTranslateMessage(&msg);
        window_proc(g_window.window, msg.type, msg.wparam, msg.lparam);
    }
    if (g_window.frame) g_window.frame();
}

void demo_startup(int argc, char** argv)
{
    // Lines must reach a pipe whole even when the process is killed.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    noiseInstallStores();
    g_argc = argc;
    g_argv = argv;
    noiseInit();
    dataSetBasePath(has_command_line_flag("-debug") ? "../Korrin/assets/" : "");
    memset(&g_engine, 0, sizeof(g_engine));
    // A missing or malformed archive is not an error: every file then comes from disk.
    dataArchiveMount("demo.dat");
    engine_init_display();
    // The first frame's programs, their variants and its targets are built here, before the music starts, by
    // drawing that frame once unseen (the music stands at 0, so it is the frame the loop starts with): no
    // frame after "mainloop!" waits for them. None of that depends on how many pixels a draw covers, so the
    // unseen frame goes through a small scissor box and costs about half a frame.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 16, 16);
    postRenderFrame();
    glDisable(GL_SCISSOR_TEST);
    glFinish();
    audioStart();
    audioChannelPlay(g_music, 0);
}

int demo_main(int argc, char** argv)
{
    demo_startup(argc, argv);
    logPlain("mainloop!\n");
    if (g_window.start) g_window.start(g_window.width, g_window.height);
    while (!g_quit) main_loop_iteration();
    logPlain("destroy window\n");
    window_destroy();
    logPlain("done!\n");
    return 0;
}
