// gl_command.h - thread discipline of the device layer: the main-thread check, the GL buffer lock and
// the command objects through which another thread hands framebuffer or geometry work to the main thread.
#pragma once
#include <stdint.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

struct Framebuffer;
struct Geometry;

// Id of the thread that ran static initialisation; it goes on to run main and owns the GL context.
extern uint32_t mainThreadId;
// Guards creation, update and deletion of geometry buffers and the binding of framebuffers.
extern std::recursive_mutex glBufferLock;

// A GL operation handed to the main thread; lives on the submitter's stack until it is done.
// Each execute is defined beside the function it calls (the framebuffer and the geometry module).
struct NoxCommand {
    bool done = false;
    virtual void execute() = 0;
};

struct NoxCreateFramebuffer : NoxCommand {
    std::string name;  // owned copy, released with the command
    Framebuffer** result = nullptr;
    void execute() override;
};

struct NoxSetupFramebuffer : NoxCommand {
    Framebuffer* framebuffer = nullptr;
    int* result = nullptr;
    void execute() override;
};

struct NoxGeometryCreateVBO : NoxCommand {
    Geometry* geometry = nullptr;
    uint32_t* result = nullptr;
    void execute() override;
};

struct NoxGeometryUpdate : NoxCommand {
    Geometry* geometry = nullptr;
    uint32_t first = 0;
    uint32_t count = 0;
    void execute() override;
};

// The queue of commands waiting for the main thread (FIFO).
struct NoxQueue {
    std::mutex mutex;
    std::deque<NoxCommand*> commands;
    std::condition_variable cond;
};
extern NoxQueue NoxCommandQueue;

// Logs an error naming the caller's module and line when called off the main thread; never stops anything.
void noxAssertMainThread(const char* file, int line);
// Hands the command to the main thread and waits; false at once (nothing queued) on the main thread.
bool noxSubmitCommand(NoxCommand* command);
// Runs queued commands on the main thread until the queue is empty; returns how many ran.
int noxProcessCommands(void);
