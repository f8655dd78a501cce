/*
 * Tests RunOwner, which runs posted jobs on a single worker thread and hands each job a stop
 * token. Stop requests the stop, lets the queued jobs finish and joins the worker. A job posted
 * afterwards runs at once on the caller, with the stop already requested.
 */
#include "program/run_owner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace quillark {
namespace {

using namespace std::chrono_literals;

TEST(RunOwner, RunsEveryJobInOrderOnOneThreadThatStopJoins) {
    RunOwner owner;
    std::mutex mutex;
    std::vector<int> order;
    std::set<std::thread::id> threads;
    for (int i = 0; i < 50; ++i) {
        owner.Post([&, i](const std::stop_token&) {
            std::lock_guard lock(mutex);
            order.push_back(i);
            threads.insert(std::this_thread::get_id());
        });
    }
    // Stop may come before the jobs have run, yet all 50 still run, in order, before it returns.
    owner.Stop();

    std::vector<int> expected;
    for (int i = 0; i < 50; ++i) {
        expected.push_back(i);
    }
    EXPECT_EQ(order, expected);  // queued jobs run even when the stop comes first
    ASSERT_EQ(threads.size(), 1U);
    EXPECT_NE(*threads.begin(), std::this_thread::get_id());
    EXPECT_EQ(owner.ThreadsStarted(), 1);
}

TEST(RunOwner, StopEndsTheJobUnderWayAndLaterJobsRunStoppedOnTheCaller) {
    RunOwner owner;
    std::atomic<bool> started{false};
    std::atomic<bool> saw_stop{false};
    owner.Post([&](const std::stop_token& stop) {
        started = true;
        // A job that waits for the network until it is told to stop.
        while (!stop.stop_requested()) {
            std::this_thread::sleep_for(1ms);
        }
        saw_stop = true;
    });
    while (!started) {
        std::this_thread::sleep_for(1ms);
    }
    // The job is under way in its wait loop, so Stop must request its stop and wait for it to end
    // before returning.
    owner.Stop();
    EXPECT_TRUE(saw_stop);

    std::thread::id ran_on;
    bool stopped = false;
    owner.Post([&](const std::stop_token& stop) {
        ran_on = std::this_thread::get_id();
        stopped = stop.stop_requested();
    });
    EXPECT_EQ(ran_on, std::this_thread::get_id());
    EXPECT_TRUE(stopped);
    // The job posted after Stop started no second thread.
    EXPECT_EQ(owner.ThreadsStarted(), 1);
}

}  // namespace
}  // namespace quillark
