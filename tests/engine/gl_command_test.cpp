// gl_command_test.cpp - main-thread check, command submission and drain, the recursive buffer lock.
#include "engine/gl_command.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "tests/support/log_capture.h"

namespace {

// Records its id into a shared order list; sleeps so that a premature wake-up would be seen.
struct RecordCommand : NoxCommand {
    int id = 0;
    int* result = nullptr;
    std::vector<int>* order = nullptr;
    std::atomic<bool> finished{false};
    void execute() override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        order->push_back(id);
        *result = id * 10;
        finished = true;
    }
};

size_t queuedCommands()
{
    std::lock_guard<std::mutex> lock(NoxCommandQueue.mutex);
    return NoxCommandQueue.commands.size();
}

TEST(GlCommand, MainThreadDeclinesAndChecksSilently)
{
    LogCapture log;
    std::vector<int> order;
    int result = -1;
    RecordCommand command;
    command.result = &result;
    command.order = &order;
    EXPECT_FALSE(noxSubmitCommand(&command));
    EXPECT_EQ(queuedCommands(), 0u);
    EXPECT_FALSE(command.done);
    EXPECT_EQ(result, -1);
    noxAssertMainThread("engine/mox_framebuffer", 42);
    EXPECT_EQ(noxProcessCommands(), 0);
    EXPECT_EQ(log.text, "");
}

TEST(GlCommand, ChildThreadCheckLogsExactLine)
{
    LogCapture log;
    std::thread child([] { noxAssertMainThread("engine/mox_framebuffer", 42); });
    child.join();
    EXPECT_EQ(
        log.text,
        "\x1b[31m[noxAssertMainThread :   73]\"Executing command from child thread:<engine/mox_framebuffer:42>\\n\""
        "\x1b[39m\n");
}

TEST(GlCommand, ChildSubmissionsRunInOrderOnTheDrainingThread)
{
    std::vector<int> order;
    RecordCommand commands[3];
    int results[3] = {0, 0, 0};
    bool sawFinished[3] = {false, false, false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; i++) {
        commands[i].id = i + 1;
        commands[i].result = &results[i];
        commands[i].order = &order;
        threads.emplace_back([&, i] {
            EXPECT_TRUE(noxSubmitCommand(&commands[i]));
            // The submitter wakes only after execute has returned.
            sawFinished[i] = commands[i].finished && commands[i].done;
        });
        // Queue them one after another so that the expected order is known.
        while (queuedCommands() < (size_t)i + 1) std::this_thread::yield();
    }
    int ran = 0;
    while (ran < 3) ran += noxProcessCommands();
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(results[i], (i + 1) * 10);
        EXPECT_TRUE(sawFinished[i]) << i;
    }
    EXPECT_EQ(queuedCommands(), 0u);
}

TEST(GlCommand, BufferLockIsRecursive)
{
    std::lock_guard<std::recursive_mutex> outer(glBufferLock);
    ASSERT_TRUE(glBufferLock.try_lock());
    glBufferLock.unlock();
    // Another thread is kept out while this one holds it.
    bool other = true;
    std::thread child([&] {
        other = glBufferLock.try_lock();
        if (other) glBufferLock.unlock();
    });
    child.join();
    EXPECT_FALSE(other);
}

}  // namespace
