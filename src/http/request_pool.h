#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "http/http_request.h"
#include "http/shared_cookies.h"

namespace quillark {

// Runs a list of exchanges a bounded number at a time: a few threads, each
// with one request object of its own that it reuses for every exchange it
// takes on, so consecutive requests to one server reuse its connections.
//
// The request object stays synchronous and single-threaded; the bound on
// concurrent requests is the number of threads, and a thread that cannot be
// started only lowers it (with none, the exchanges run on the calling thread).
class RequestPool {
  public:
    // `shared` (optional) is given to every request object and must outlive
    // the pool's runs.
    explicit RequestPool(int max_in_flight, SharedCookies* shared = nullptr)
        : max_in_flight_(max_in_flight < 1 ? 1 : max_in_flight), shared_(shared) {}

    // Runs `exchange(i, request)` for every i below `count` on the pool's
    // threads, and hands each result to `done(i, result)` on the calling
    // thread as it arrives. Returns when every result has been handed over.
    template <typename Result>
    void Run(std::size_t count,
             const std::function<Result(std::size_t index, HttpRequest& request)>& exchange,
             const std::function<void(std::size_t index, Result result)>& done) const {
        // Each slot is written by one pool thread before its index is queued
        // for the calling thread, and read by that thread alone afterwards.
        std::vector<std::optional<Result>> results(count);
        RunIndexed(
            count, [&](std::size_t i, HttpRequest& request) { results[i] = exchange(i, request); },
            [&](std::size_t i) { done(i, std::move(*results[i])); });
    }

    int MaxInFlight() const { return max_in_flight_; }

  private:
    using Work = std::function<void(std::size_t index, HttpRequest& request)>;
    using Deliver = std::function<void(std::size_t index)>;

    void RunIndexed(std::size_t count, const Work& work, const Deliver& deliver) const;

    int max_in_flight_;
    SharedCookies* shared_;
};

}  // namespace quillark
