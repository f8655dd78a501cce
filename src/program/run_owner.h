#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace quillark {

// The owner of a run's work: one thread that runs the loads and the passes
// one after another, and the stop request that every other thread of the run
// (request pools, name queries, the prober) is made with. Stop ends them all
// promptly: requests are aborted, name queries cancelled, and the thread is
// joined here, never left behind.
class RunOwner {
  public:
    // A job is told, through its token, whether the run is stopping; it runs
    // even then (it ends at once) so that its bookkeeping is never skipped.
    using Job = std::function<void(std::stop_token stop)>;

    RunOwner() = default;
    // Stops the run (see Stop).
    ~RunOwner();
    RunOwner(const RunOwner&) = delete;
    RunOwner& operator=(const RunOwner&) = delete;

    // What every part of the run stops by.
    std::stop_token Token() const { return stop_.get_token(); }

    // Queues `job` for the run's thread, started with the first job; the jobs
    // run in the order posted. When no thread can be started, it runs here.
    void Post(Job job);

    // Requests the stop, then waits for the run's thread to end: the job
    // under way and every queued one end at once, as their requests fail.
    // Later posts run on the calling thread, stopped.
    void Stop();

    // Threads started over the run (at most one).
    int ThreadsStarted() const;

  private:
    void Work(const std::stop_token& stop);

    std::stop_source stop_;
    mutable std::mutex mutex_;
    std::condition_variable_any queued_;
    std::deque<Job> jobs_;
    int started_ = 0;
    std::jthread thread_;
};

}  // namespace quillark
