/*
 * Queues tasks under one mutex and runs them on a single worker that the first Post starts. Run
 * pops a task and releases the lock while the task runs, so Post never waits for a running task.
 * The destructor sets stopping_ and joins, abandoning whatever is still queued.
 */
#include "platform/sys/serial_executor.h"

#include "support/thread_start.h"

namespace quillark {

SerialExecutor::~SerialExecutor() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    queued_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void SerialExecutor::Post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable()) {
            // Without a thread the task runs below, without the lock: it may post again.
            if (Result<std::thread> started = StartThread<std::thread>([this] { Run(); });
                started.Ok()) {
                thread_ = std::move(started).Value();
            }
        }
        if (thread_.joinable()) {
            tasks_.push_back(std::move(task));
            queued_.notify_one();
            return;
        }
    }
    task();
}

void SerialExecutor::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // Stopping is checked before the queue, so queued work is dropped rather than drained.
        queued_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
        if (stopping_) {
            return;
        }
        std::function<void()> task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        task();
        lock.lock();
    }
}

}  // namespace quillark
