// mox_framebuffer.cpp - framebuffer records, lazy attachment and validation, the stack and blits.
// Binding holds the GL buffer lock; the stack and fbCurrent are main-thread state.
#include "engine/mox_framebuffer.h"

#include <GL/glew.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core/log.h"
#include "engine/gl_command.h"
#include "engine/gl_context.h"
#include "engine/render_size.h"

// Builds render targets from textures and switches rendering between them. fbAttachTexture only
// records a texture in a slot and marks the record dirty; fbReattach makes the GL attachments and
// checks completeness when setcurrent next binds it. Being bound and being current are separate:
// setcurrent changes the GL binding alone, while fbSetCurrent and fbPop also move fbCurrent. Code
// that needs another target for a moment brackets itself with fbPush and fbEndBracket. fbCreate
// and fbSetup first offer themselves as commands through noxSubmitCommand.
#define FB_SOURCE "engine/mox_framebuffer"

Framebuffer* fbCurrent = nullptr;
uint32_t fbDefaultName = 0;
FbStack FramebufferStack = {};

// The module's GL error check; file and line are accepted for the callers' sake but not printed.
static void fbCheckGlError(const char* file, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
static void fbCheckGlError(const char* file, int line, const char* format, ...)
{
    (void)file;
    (void)line;
    va_list args;
    va_start(args, format);
    glLogErrorsV("__checkGlError", 77, format, args);
    va_end(args);
}

// Calls the same function again when the command is executed; there noxSubmitCommand has to
// decline, so that the body does the work and the result goes out through the caller's pointer.
void NoxCreateFramebuffer::execute() { *result = fbCreate(name.c_str()); }

void NoxSetupFramebuffer::execute() { *result = fbSetup(framebuffer); }

Framebuffer* fbCreate(const char* name)
{
    Framebuffer* result = nullptr;
    NoxCreateFramebuffer command;
    command.name = name ? name : "Unnamed";
    // The command writes to this stack variable, so noxSubmitCommand may answer true only once
    // execute() has run.
    command.result = &result;
    if (noxSubmitCommand(&command)) return result;

    Framebuffer* fb = (Framebuffer*)calloc(1, sizeof(Framebuffer));
    if (!fb) return nullptr;
    fb->name = strdup(name ? name : "Unnamed");
    if (!fb->name) {
        free(fb);
        return nullptr;
    }
    glGenFramebuffers(1, &fb->glName);
    fb->dirty = true;
    return fb;
}

// Re-attaches every slot in order and validates; leaves fb dirty when incomplete.
static void fbReattach(Framebuffer* fb)
{
    fb->drawBufferCount = 0;
    int minWidth = INT_MAX, minHeight = INT_MAX;
    for (int s = 0; s < FB_SLOT_COUNT; s++) {
        FramebufferSlot* slot = &fb->slots[s];
        Texture* texture = slot->texture;
        if (!texture) {
            // An empty depth slot keeps whatever GL has attached there.
            if (s >= FB_COLOR0)
                glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + s - FB_COLOR0, GL_TEXTURE_2D, 0, 0);
            continue;
        }
        Image* image = texture->images[0];
        // Slot 1 and textures without a level 0 image are passed over: they add no draw buffer and
        // do not limit the size.
        if (s == 1 || !image) continue;
        if (s == FB_DEPTH) {
            if (!imgIsDepthType((uint32_t)image->type))
                LOG_E("setcurrent", 136, "Trying to bind COLOR texture to DEPTH attachment:%s", fb->name);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, texture->glName, 0);
            if (image->width < minWidth) minWidth = image->width;
            if (image->height < minHeight) minHeight = image->height;
            continue;
        }
        if (imgIsDepthType((uint32_t)image->type))
            LOG_E("setcurrent", 149, "Trying to bind DEPTH texture to COLOR attachment:%s", fb->name);
        GLenum attachment = GL_COLOR_ATTACHMENT0 + s - FB_COLOR0;
        // The six face targets are consecutive enums starting at positive X, so cubeFace 3 selects
        // negative Y.
        GLenum target = texture->kind == TXT_CUBEMAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + slot->cubeFace : GL_TEXTURE_2D;
        glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, target, texture->glName, slot->mipLevel);
        // The list has no gaps: with colour slots 2 and 4 filled it holds attachments 0 and 2 and
        // a count of 2, so fragment output 1 writes to attachment 2.
        fb->drawBuffers[fb->drawBufferCount++] = attachment;
        // The size of the attached level counts, not that of the texture: a 1024 wide image at mip
        // 2 gives 1024 >> 2 = 256. The smallest value over the slots becomes the viewport.
        if (image->width >> slot->mipLevel < minWidth) minWidth = image->width >> slot->mipLevel;
        if (image->height >> slot->mipLevel < minHeight) minHeight = image->height >> slot->mipLevel;
    }
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
        LOG_E("setcurrent", 168, "Framebuffer object %d (%s) not valid", (int)fb->glName, fb->name);
    fb->width = minWidth;
    fb->height = minHeight;
    // An incomplete framebuffer stays dirty, which makes setcurrent answer 0 and repeat the whole
    // attachment on the next bind.
    if (status == GL_FRAMEBUFFER_COMPLETE) {
        fb->dirty = false;
        glDrawBuffers(fb->drawBufferCount, fb->drawBuffers);
    }
}

int setcurrent(Framebuffer* fb)
{
    noxAssertMainThread(FB_SOURCE, __LINE__);
    glDrainErrors();
    std::lock_guard<std::recursive_mutex> lock(glBufferLock);
    if (!fb) {
        glBindFramebuffer(GL_FRAMEBUFFER, fbDefaultName);
        glViewport(0, 0, g_renderWidth, g_renderHeight);
        return 1;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, fb->glName);
    glDrainErrors();
    // Draw buffers are state of the GL framebuffer object, and fbCopyFramebufferAttachment narrows
    // them with glDrawBuffer, so a clean framebuffer gets its full list back on each bind.
    if (fb->dirty)
        fbReattach(fb);
    else
        glDrawBuffers(fb->drawBufferCount, fb->drawBuffers);
    glViewport(0, 0, fb->width, fb->height);
    fbCheckGlError(FB_SOURCE, __LINE__, "Error for framebuffer:%s (%d)", fb->name, (int)fb->glName);
    return fb->dirty ? 0 : 1;
}

int fbSetCurrent(Framebuffer* fb)
{
    noxAssertMainThread(FB_SOURCE, __LINE__);
    fbCurrent = fb;
    return setcurrent(fb);
}

int fbAttachTexture(Framebuffer* fb, int slot, int cubeFace, Texture* texture)
{
    if (!fb) return 0;
    if (slot < 0 || slot >= FB_SLOT_COUNT) {
        LOG_E("fbAttachTexture", 210, "Invalid attachment slot %d for framebuffer %s", slot, fb->name);
        return 0;
    }
    fb->slots[slot].cubeFace = cubeFace;
    fb->slots[slot].mipLevel = 0;
    fb->slots[slot].texture = texture;
    fb->dirty = true;
    // The CPU pixels can go once the texture has a GL name, but fbReattach still reads type and
    // size from images[0] later.
    if (texture && !texture->glName) {
        txtSetupForGL(texture);
        txtFreeImageData(texture);
    }
    // Only the current framebuffer is validated at once; for another one 1 means recorded, and
    // completeness is known at its next bind.
    if (fb == fbCurrent) return fbSetup(fb);
    return 1;
}

// Ends a bracket opened by fbPush: pops when the push succeeded, else only rebinds fbCurrent,
// so that a refused push never pops the caller's entry.
static void fbEndBracket(int pushed)
{
    if (pushed)
        fbPop();
    else
        setcurrent(fbCurrent);
}

int fbSetup(Framebuffer* fb)
{
    int result = 0;
    NoxSetupFramebuffer command;
    command.framebuffer = fb;
    command.result = &result;
    if (noxSubmitCommand(&command)) return result;

    if (fb == fbCurrent) return setcurrent(fb);
    // setcurrent leaves fbCurrent alone, so the push saves the framebuffer to return to and the
    // closing pop binds it again.
    int pushed = fbPush();
    result = setcurrent(fb);
    fbEndBracket(pushed);
    return result;
}

int fbPush(void)
{
    noxAssertMainThread(FB_SOURCE, __LINE__);
    FbStack* stack = &FramebufferStack;
    // Seven entries fit: with top at 6 the entry goes to index 6 and top becomes 7, and the next
    // push is refused.
    if (stack->top > FB_STACK_MAX - 1) {
        Framebuffer* top = stack->entries[stack->top - 1];
        LOG_E("fbPush", 304, "Framebuffer stack overflow! (current top:%s)", top ? top->name : "<default>");
        return 0;
    }
    stack->entries[stack->top++] = fbCurrent;
    return 1;
}

void fbPop(void)
{
    noxAssertMainThread(FB_SOURCE, __LINE__);
    FbStack* stack = &FramebufferStack;
    if (stack->top <= 0) {
        Framebuffer* bottom = stack->entries[0];
        LOG_E("fbPop", 320, "Framebuffer stack underflow! (current bottom:%s)", bottom ? bottom->name : "<default>");
        return;
    }
    stack->top--;
    fbCurrent = stack->entries[stack->top];
    setcurrent(fbCurrent);
}

void fbCopyFramebufferAttachment(Framebuffer* source, int sourceSlot, Framebuffer* destination, int destinationSlot)
{
    noxAssertMainThread(FB_SOURCE, __LINE__);
    if (!source || !destination) return;
    int pushed = fbPush();
    // Validation gives both records their attachments and the sizes that the blit is cut to.
    if (source->dirty) fbSetup(source);
    if (destination->dirty) fbSetup(destination);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source->glName);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, destination->glName);
    GLbitfield mask;
    if (sourceSlot == FB_DEPTH) {
        glReadBuffer(GL_NONE);
        mask = GL_DEPTH_BUFFER_BIT;
    } else if (sourceSlot >= FB_COLOR0) {
        glReadBuffer(GL_COLOR_ATTACHMENT0 + sourceSlot - FB_COLOR0);
        mask = GL_COLOR_BUFFER_BIT;
    } else {
        LOG_W("fbCopyFramebufferAttachment", 356, "Invalid source attachment %d for framebuffer %d <%s>\\n", sourceSlot,
              (int)source->glName, source->name);
        // An early exit closes the bracket too; that also replaces the separate read and draw
        // bindings with a single one.
        fbEndBracket(pushed);
        return;
    }
    if (destinationSlot == FB_DEPTH) {
        glDrawBuffer(GL_NONE);
    } else if (destinationSlot >= FB_COLOR0) {
        glDrawBuffer(GL_COLOR_ATTACHMENT0 + destinationSlot - FB_COLOR0);
    } else {
        LOG_W("fbCopyFramebufferAttachment", 368, "Invalid destination attachment %d for framebuffer %d <%s>\\n",
              destinationSlot, (int)destination->glName, destination->name);
        fbEndBracket(pushed);
        return;
    }
    unsigned w =
        (unsigned)source->width < (unsigned)destination->width ? (unsigned)source->width : (unsigned)destination->width;
    unsigned h = (unsigned)source->height < (unsigned)destination->height ? (unsigned)source->height
                                                                          : (unsigned)destination->height;
    // Both rectangles start at 0,0 and have the same size, so nothing is scaled: 1280x720 into
    // 1024x1024 copies 1024x720. Depth blits accept GL_NEAREST only.
    glBlitFramebuffer(0, 0, (GLint)w, (GLint)h, 0, 0, (GLint)w, (GLint)h, mask, GL_NEAREST);
    fbCheckGlError(FB_SOURCE, __LINE__, "FBBlit operation");
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    fbEndBracket(pushed);
}
