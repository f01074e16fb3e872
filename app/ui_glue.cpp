// ui_glue.cpp - Dear ImGui's IO for this system: our key codes, an inert clipboard, the GL3 renderer.
// Kept apart from the GLEW users: the renderer brings a GL loader of its own.
#include "app/ui_glue.h"

#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include "app/window.h"
#include "engine/editor_log.h"

void ui_glue_init()
{
    if (!ImGui::GetCurrentContext()) ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.GetClipboardTextFn = imgui_get_clipboard_text;
    io.SetClipboardTextFn = imgui_set_clipboard_text;
    // The input-method window position has no counterpart here.
    io.ImeSetInputScreenPosFn = nullptr;
    io.KeyMap[ImGuiKey_Tab] = 9;
    io.KeyMap[ImGuiKey_LeftArrow] = KEY_LEFT;
    io.KeyMap[ImGuiKey_RightArrow] = KEY_RIGHT;
    io.KeyMap[ImGuiKey_Home] = KEY_HOME;
    io.KeyMap[ImGuiKey_End] = KEY_END;
    io.KeyMap[ImGuiKey_Delete] = KEY_DELETE;
    io.KeyMap[ImGuiKey_Backspace] = KEY_BACKSPACE;
    ImGui_ImplOpenGL3_Init("#version 400 core");
}
