// gl_command.cpp - main-thread record and check, the GL buffer lock and the command queue.
// Nothing is queued unless another thread submits; the main thread drains with noxProcessCommands.
#include "engine/gl_command.h"

#include "core/log.h"
#include "platform/plat_sys.h"

// Static initialisation runs on the thread that later runs main.
uint32_t mainThreadId = platCurrentThreadId();
std::recursive_mutex glBufferLock;
NoxQueue NoxCommandQueue;

void noxAssertMainThread(const char* file, int line)
{
    if (platCurrentThreadId() != mainThreadId)
        LOG_E("noxAssertMainThread", 73, "Executing command from child thread:<%s:%d>\\n", file, line);
}

bool noxSubmitCommand(NoxCommand* command)
{
    if (platCurrentThreadId() == mainThreadId) return false;
    std::unique_lock<std::mutex> lock(NoxCommandQueue.mutex);
    NoxCommandQueue.commands.push_back(command);
    NoxCommandQueue.cond.wait(lock, [command] { return command->done; });
    return true;
}

int noxProcessCommands(void)
{
    int ran = 0;
    for (;;) {
        NoxCommand* command;
        {
            std::lock_guard<std::mutex> lock(NoxCommandQueue.mutex);
            if (NoxCommandQueue.commands.empty()) break;
            command = NoxCommandQueue.commands.front();
            NoxCommandQueue.commands.pop_front();
        }
        // Unlocked: the operation may take a while and other threads may queue meanwhile.
        command->execute();
        {
            std::lock_guard<std::mutex> lock(NoxCommandQueue.mutex);
            command->done = true;
            NoxCommandQueue.cond.notify_all();
        }
        ran++;
    }
    return ran;
}
