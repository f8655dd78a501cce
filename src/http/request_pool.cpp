#include "http/request_pool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace quillark {

void RequestPool::RunIndexed(std::size_t count, const Work& work, const Deliver& deliver) const {
    if (count == 0) {
        return;
    }
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::condition_variable finished;
    std::deque<std::size_t> ready;

    auto take_exchanges = [&] {
        HttpRequest request(shared_);
        for (std::size_t i = next++; i < count; i = next++) {
            work(i, request);
            {
                std::lock_guard lock(mutex);
                ready.push_back(i);
            }
            finished.notify_one();
        }
    };

    const std::size_t wanted = std::min(count, static_cast<std::size_t>(max_in_flight_));
    std::vector<std::jthread> threads;
    threads.reserve(wanted);
    for (std::size_t t = 0; t < wanted; ++t) {
        try {
            threads.emplace_back(take_exchanges);
        } catch (const std::system_error&) {
            break;  // fewer at once; the running threads take the rest
        }
    }
    if (threads.empty()) {
        HttpRequest request(shared_);
        for (std::size_t i = 0; i < count; ++i) {
            work(i, request);
            deliver(i);
        }
        return;
    }
    for (std::size_t handed = 0; handed < count;) {
        std::deque<std::size_t> batch;
        {
            std::unique_lock lock(mutex);
            finished.wait(lock, [&] { return !ready.empty(); });
            batch.swap(ready);
        }
        for (std::size_t i : batch) {
            deliver(i);
            ++handed;
        }
    }
}

}  // namespace quillark
