#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace quillark {

// Runs tasks one after another, in the order posted, on a thread of its own
// (started with the first task), so that whoever posts them never waits for
// them: the prober hands its results over and goes back to its socket.
class SerialExecutor {
  public:
    SerialExecutor() = default;
    // Stops the thread; tasks not yet run are dropped.
    ~SerialExecutor();
    SerialExecutor(const SerialExecutor&) = delete;
    SerialExecutor& operator=(const SerialExecutor&) = delete;

    // Queues `task`; runs it at once on the calling thread when no thread
    // can be started, rather than lose it.
    void Post(std::function<void()> task);

  private:
    void Run();

    std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace quillark
