/*
 * Runs posted jobs in order on one worker thread started by the first post, with one stop source
 * shared by the worker and every job; when no worker runs, a job runs on the posting thread. Stop,
 * also run by the destructor, wakes the worker and joins it once the queue is drained.
 */
#include "program/run_owner.h"

#include "support/thread_start.h"

namespace quillark {

RunOwner::~RunOwner() {
    Stop();
}

void RunOwner::Post(Job job) {
    {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable() && !stop_.stop_requested()) {
            // Without a thread, the job runs below, here, rather than be lost.
            Result<std::jthread> started =
                StartThread([this](const std::stop_token&) { Work(stop_.get_token()); });
            if (started.Ok()) {
                thread_ = std::move(started).Value();
                ++started_;
            }
        }
        if (thread_.joinable() && !stop_.stop_requested()) {
            jobs_.push_back(std::move(job));
            queued_.notify_one();
            return;
        }
    }
    job(stop_.get_token());
}

void RunOwner::Stop() {
    stop_.request_stop();
    queued_.notify_all();
    std::jthread thread;
    {
        std::lock_guard lock(mutex_);
        // Moved out under the lock but joined outside it, since the worker needs the lock to leave
        // its wait.
        thread = std::move(thread_);
    }
    if (thread.joinable()) {
        thread.join();
    }
}

int RunOwner::ThreadsStarted() const {
    std::lock_guard lock(mutex_);
    return started_;
}

void RunOwner::Work(const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    for (;;) {
        queued_.wait(lock, [&] { return !jobs_.empty() || stop.stop_requested(); });
        if (jobs_.empty()) {
            return;  // stopped, and every job has run
        }
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        // Unlocked while the job runs so that posts can queue meanwhile.
        lock.unlock();
        job(stop);
        lock.lock();
    }
}

}  // namespace quillark
