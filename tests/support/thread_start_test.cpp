/*
 * Tests StartThread: it runs the work on a new thread returned inside a Result, and a system_error
 * from constructing the thread type becomes a failure whose reason carries the error's text.
 */
#include "support/thread_start.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <system_error>

namespace quillark {
namespace {

TEST(StartThread, RunsTheWorkOnAThreadOfItsOwn) {
    std::atomic<bool> ran{false};
    std::thread::id worker;
    {
        // The jthread is destroyed when this block ends, which joins it, so ran and worker are
        // written before they are checked.
        Result<std::jthread> thread = StartThread([&] {
            worker = std::this_thread::get_id();
            ran = true;
        });
        ASSERT_TRUE(thread.Ok()) << thread.Reason();
    }  // joined here
    EXPECT_TRUE(ran);
    EXPECT_NE(worker, std::this_thread::get_id());
}

// A system out of threads, as the standard library reports it.
struct RefusedThread {
    // Accepts any work and throws the error std::thread raises when no thread can be created, so
    // the failure path runs without exhausting real threads.
    template <typename Work>
    explicit RefusedThread(Work&&) {
        throw std::system_error(EAGAIN, std::generic_category(), "thread");
    }
};

TEST(StartThread, ASystemOutOfThreadsIsAFailureWithItsReason) {
    bool ran = false;
    const Result<RefusedThread> thread = StartThread<RefusedThread>([&] { ran = true; });
    ASSERT_FALSE(thread.Ok());
    EXPECT_TRUE(thread.Reason().starts_with("a thread could not be started: thread: "))
        << thread.Reason();
    // The constructor throws before touching the work, so the lambda never runs.
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace quillark
