#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "http/http_request.h"
#include "http/shared_cookies.h"

namespace quillark {

// Runs lists of exchanges a bounded number at a time on threads that live as
// long as the pool: each thread has one request object of its own that it
// reuses for every exchange it takes on, so consecutive requests to one
// server reuse its connections, and a run of many passes starts its threads
// once. They start as the first lists need them, up to the bound.
//
// The request objects stay synchronous and single-threaded; the bound on
// concurrent requests is the number of threads, and a thread that cannot be
// started only lowers it (with none, the exchanges run on the calling thread).
// Lists from several callers are taken in the order they came.
//
// A stop request (the pool's `stop` token, or the pool's end) aborts the
// exchanges under way and skips the rest, so a Run returns promptly; the
// pool's threads end and are joined with it.
class RequestPool {
  public:
    // `shared` (optional) is given to every request object and must outlive
    // the pool.
    explicit RequestPool(int max_in_flight, SharedCookies* shared = nullptr,
                         std::stop_token stop = {});
    ~RequestPool();
    RequestPool(const RequestPool&) = delete;
    RequestPool& operator=(const RequestPool&) = delete;

    // Runs `exchange(i, request)` for every i below `count` on the pool's
    // threads, and hands each result to `done(i, result)` on the calling
    // thread as it arrives. Returns when every result has been handed over;
    // after a stop, the exchanges not yet begun are skipped: neither run nor
    // handed over.
    template <typename Result>
    void Run(std::size_t count,
             const std::function<Result(std::size_t index, HttpRequest& request)>& exchange,
             const std::function<void(std::size_t index, Result result)>& done) {
        // Each slot is written by one pool thread before its index is queued
        // for the calling thread, and read by that thread alone afterwards.
        std::vector<std::optional<Result>> results(count);
        RunIndexed(
            count, [&](std::size_t i, HttpRequest& request) { results[i] = exchange(i, request); },
            [&](std::size_t i) { done(i, std::move(*results[i])); });
    }

    int MaxInFlight() const { return max_in_flight_; }
    // Threads this pool has started over its life.
    int ThreadsStarted() const;

  private:
    using Work = std::function<void(std::size_t index, HttpRequest& request)>;
    using Deliver = std::function<void(std::size_t index)>;
    struct Batch;

    void RunIndexed(std::size_t count, const Work& work, const Deliver& deliver);
    // Starts threads up to the bound and to `wanted`; false when none runs to
    // take the work (no thread could be started, or the pool is stopping).
    bool EnsureThreadsLocked(std::size_t wanted);
    void TakeExchanges();
    void RunHere(std::size_t count, const Work& work, const Deliver& deliver);

    const int max_in_flight_;
    SharedCookies* const shared_;
    std::stop_source stop_;

    mutable std::mutex mutex_;
    std::condition_variable_any queued_;
    std::deque<std::shared_ptr<Batch>> batches_;
    int started_ = 0;
    std::vector<std::jthread> threads_;
    // Last, so that it goes first: the run's stop request becomes the pool's.
    std::stop_callback<std::function<void()>> stop_with_run_;
};

}  // namespace quillark
