// mox_framebuffer.h - named render targets (a depth slot, slot 1 unused, four colour slots) attached
// lazily and validated on the next bind after a change, the framebuffer stack and attachment copies.
#pragma once
#include <stdint.h>

#include "engine/mox_texture.h"

enum { FB_DEPTH = 0, FB_COLOR0 = 2, FB_SLOT_COUNT = 6, FB_STACK_SIZE = 8, FB_STACK_MAX = 7 };

struct FramebufferSlot {
    int cubeFace;  // 0..5 when the texture is a cube map
    int mipLevel;
    Texture* texture;  // null when empty
};

struct Framebuffer {
    bool dirty;               // attachments changed since the last successful validation
    uint32_t drawBuffers[8];  // colour attachment points in slot order
    int drawBufferCount;
    uint32_t glName;
    int width, height;  // smallest attachment size at the last re-attachment
    FramebufferSlot slots[FB_SLOT_COUNT];
    char* name;  // owned
};

struct FbStack {
    Framebuffer* entries[FB_STACK_SIZE];
    int top;  // entries held; never above FB_STACK_MAX
};

// The texture in a slot of fb; null for a null framebuffer or an empty slot.
inline Texture* fbSlotTexture(const Framebuffer* fb, int slot) { return fb ? fb->slots[slot].texture : nullptr; }

// The current framebuffer; null stands for the window's default framebuffer.
extern Framebuffer* fbCurrent;
// GL name of the default framebuffer (read from GL_FRAMEBUFFER_BINDING by the post context).
extern uint32_t fbDefaultName;
extern FbStack FramebufferStack;

// A dirty, empty framebuffer named name ("Unnamed" for null); callable from any thread.
Framebuffer* fbCreate(const char* name);
// Binds fb (null = default), re-attaching and validating it when dirty; 1 when complete. fbCurrent unchanged.
int setcurrent(Framebuffer* fb);
// Makes fb current and binds it; 1 when complete.
int fbSetCurrent(Framebuffer* fb);
// Records texture in slot 0..5 at mip 0 (uploading it first when it has no GL name); 0 for a bad fb or slot.
int fbAttachTexture(Framebuffer* fb, int slot, int cubeFace, Texture* texture);
// Validates fb without changing the current framebuffer; callable from any thread.
int fbSetup(Framebuffer* fb);
// Saves fbCurrent on the stack; 0 (and a log line) when seven entries are held.
int fbPush(void);
// Restores and binds the newest saved framebuffer; logs on an empty stack.
void fbPop(void);
// Copies one attachment (slot 0 depth, 2..5 colour) into another with a blit of the common size.
void fbCopyFramebufferAttachment(Framebuffer* source, int sourceSlot, Framebuffer* destination, int destinationSlot);
