/*
 * Checks a task loop that is served by the thread that bound it, here the test thread. Tasks
 * posted from that thread or from a worker wait in the queue until runPending or runUntil serves
 * it, while postAndWait blocks its caller until the task has run. A worker that waits therefore
 * needs the test thread to serve the loop before the join, or both threads would stand still.
 */
#include "platform/RunLoop.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

using namespace k3platform;
using namespace std::chrono_literals;

struct RunLoopTest : ::testing::Test {
    RunLoop loop;
    void SetUp() override { loop.bindToCurrentThread(); }
};

TEST_F(RunLoopTest, DelayedTasksRunInDueOrderOnVirtualTime) {
    ScopedVirtualClock virtualTime;
    std::vector<int> order;
    loop.postAfter(2s, [&] { order.push_back(2); });
    loop.post([&] { order.push_back(0); });
    loop.postAfter(1s, [&] { order.push_back(1); });
    // One task is due at once; the other two wait until virtual time reaches 1s and 2s, whatever
    // order they were posted in.
    EXPECT_EQ(loop.runPending(), 1);
    Clock::advance(1s);
    loop.runPending();
    Clock::advance(1s);
    loop.runPending();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(loop.pendingCount(), 0u);
}

TEST_F(RunLoopTest, PostAndWaitFromAnotherThreadRunsOnLoopThread) {
    std::thread::id ranOn;
    bool returned = false;
    std::thread worker([&] {
        loop.postAndWait([&] { ranOn = std::this_thread::get_id(); });
        returned = true;
    });
    EXPECT_TRUE(loop.runUntil([&] { return ranOn != std::thread::id{}; }, 5s));
    // The join makes the worker's write to returned visible here; reading returned earlier would
    // race with the worker.
    worker.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST_F(RunLoopTest, PostAndWaitRethrowsOnTheWaitingThreadWhatTheTaskThrew) {
    bool caught = false, posted = false;
    std::thread worker([&] {
        try {
            loop.postAndWait([&] {
                posted = true;
                throw std::runtime_error("task failed");
            });
        } catch (const std::runtime_error&) {
            caught = true;
        }
    });
    // The loop's thread goes on serving: the exception is not its own.
    EXPECT_TRUE(loop.runUntil([&] { return posted; }, 5s));
    worker.join();
    EXPECT_TRUE(caught);
}

TEST_F(RunLoopTest, PostAndWaitOnLoopThreadRunsAtOnceAndNestedSessionsServeQueue) {
    bool inner = false, ran = false;
    loop.postAndWait([&] { ran = true; });
    EXPECT_TRUE(ran);
    loop.post([&] {
        // A modal session inside a task keeps serving the queue.
        loop.post([&] { inner = true; });
        EXPECT_TRUE(loop.runUntil([&] { return inner; }, 5s));
    });
    loop.runPending();
    EXPECT_TRUE(inner);
}
