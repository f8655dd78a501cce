#include "http/request_pool.h"

#include <algorithm>
#include <utility>

#include "support/thread_start.h"

namespace quillark {

// One caller's list: the next index to take, and the ended ones not yet
// handed to the caller.
struct RequestPool::Batch {
    Batch(std::size_t exchanges, const Work& exchange) : count(exchanges), work(exchange) {}
    const std::size_t count;
    const Work& work;
    std::size_t next = 0;  // under the pool's mutex
    std::mutex mutex;
    std::condition_variable ended;
    std::deque<std::size_t> ready;
    std::size_t skipped = 0;  // not begun before a stop: never handed over
};

RequestPool::RequestPool(int max_in_flight, SharedCookies* shared, std::stop_token stop)
    : max_in_flight_(std::max(max_in_flight, 1)),
      shared_(shared),
      stop_with_run_(std::move(stop), std::function<void()>([this] {
                         stop_.request_stop();
                         queued_.notify_all();
                     })) {}

RequestPool::~RequestPool() {
    stop_.request_stop();
    queued_.notify_all();
    for (std::jthread& thread : threads_) {
        thread.join();
    }
}

int RequestPool::ThreadsStarted() const {
    std::lock_guard lock(mutex_);
    return started_;
}

void RequestPool::RunIndexed(std::size_t count, const Work& work, const Deliver& deliver) {
    if (count == 0) {
        return;
    }
    auto batch = std::make_shared<Batch>(count, work);
    bool queued = false;
    {
        std::lock_guard lock(mutex_);
        if (EnsureThreadsLocked(count)) {
            batches_.push_back(batch);
            queued = true;
        }
    }
    if (!queued) {
        RunHere(count, work, deliver);
        return;
    }
    queued_.notify_all();
    for (std::size_t handed = 0; handed < count;) {
        std::deque<std::size_t> ended;
        {
            std::unique_lock lock(batch->mutex);
            batch->ended.wait(lock, [&] { return !batch->ready.empty() || batch->skipped > 0; });
            ended.swap(batch->ready);
            handed += std::exchange(batch->skipped, 0);
        }
        for (const std::size_t i : ended) {
            deliver(i);
            ++handed;
        }
    }
}

bool RequestPool::EnsureThreadsLocked(std::size_t wanted) {
    // Once stopping, the threads may be ending: the list runs here instead,
    // each exchange failing at once.
    if (stop_.stop_requested()) {
        return false;
    }
    const int target = static_cast<int>(std::min(static_cast<std::size_t>(max_in_flight_), wanted));
    while (started_ < target) {
        Result<std::jthread> thread = StartThread([this] { TakeExchanges(); });
        if (!thread.Ok()) {
            break;  // fewer at once; the running threads take the rest
        }
        threads_.push_back(std::move(thread).Value());
        ++started_;
    }
    return started_ > 0;
}

void RequestPool::TakeExchanges() {
    HttpRequest request(shared_);
    request.SetStopToken(stop_.get_token());
    std::unique_lock lock(mutex_);
    for (;;) {
        queued_.wait(lock, [this] { return !batches_.empty() || stop_.stop_requested(); });
        if (batches_.empty()) {
            return;  // stopped, and every list taken
        }
        const std::shared_ptr<Batch> batch = batches_.front();
        const std::size_t i = batch->next++;
        if (batch->next == batch->count) {
            batches_.pop_front();
        }
        lock.unlock();
        // After a stop the rest of the list is skipped rather than failed one
        // by one: nobody waits for its results any more.
        const bool skip = stop_.stop_requested();
        if (!skip) {
            batch->work(i, request);
        }
        {
            std::lock_guard ready(batch->mutex);
            if (skip) {
                ++batch->skipped;
            } else {
                batch->ready.push_back(i);
            }
        }
        batch->ended.notify_one();
        lock.lock();
    }
}

void RequestPool::RunHere(std::size_t count, const Work& work, const Deliver& deliver) {
    HttpRequest request(shared_);
    request.SetStopToken(stop_.get_token());
    for (std::size_t i = 0; i < count && !stop_.stop_requested(); ++i) {
        work(i, request);
        deliver(i);
    }
}

}  // namespace quillark
