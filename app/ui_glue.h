// ui_glue.h - the immediate-mode UI layer's set-up: renderer, clipboard hooks and key map.
// The frame loop never starts a UI frame, so none of it is drawn; the layer-parameter panels build on it.
#pragma once

// Creates the UI context and configures its input, clipboard and renderer on the current GL context.
void ui_glue_init();
