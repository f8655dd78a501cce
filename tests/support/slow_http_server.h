#pragma once

// A loopback HTTP server whose answers each take a while, and which counts
// how many requests it holds at once and over how many connections they came.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "support/listen_backlog.h"
#include "support/loopback_http_server.h"

// The packaged server library is built without ThreadSanitizer, which then
// reports races between its worker threads that it cannot see synchronised.
// Only the server side of the tests runs inside that library; the client code
// under test never does.
extern "C" [[gnu::used]] inline const char* __tsan_default_suppressions() {
    return "race:libcpp-httplib.so\n";
}

namespace quillark::testing {

class SlowHttpServer {
  public:
    using Answer = std::function<void(const httplib::Request&, httplib::Response&)>;

    explicit SlowHttpServer(std::chrono::milliseconds delay) : delay_(delay) {
        // Enough workers that the server never queues what the client sends at once.
        loopback_.server().new_task_queue = [] { return new httplib::ThreadPool(64); };
        // Keep connections open however many requests they carry, so that
        // the connection count shows the client's reuse.
        loopback_.server().set_keep_alive_max_count(1000);
        // Without it each answer on a reused connection waits for the client's
        // delayed acknowledgement of the headers before the body leaves.
        loopback_.server().set_tcp_nodelay(true);
        WidenListenBacklog(loopback_.port());
    }

    // Serves GET `pattern` with `answer` after the delay.
    void Get(const std::string& pattern, Answer answer) {
        loopback_.server().Get(pattern,
                               [this, answer = std::move(answer)](const httplib::Request& request,
                                                                  httplib::Response& response) {
                                   Enter(request);
                                   Hold();
                                   std::this_thread::sleep_for(delay_);
                                   answer(request, response);
                                   --in_flight_;
                               });
    }

    // Holds each answer, before its delay, until `count` requests have been
    // in flight at once or `limit` has passed: the peak then shows how many
    // requests the client had running at once, however late a busy machine
    // lets the server see them. Once reached, nothing is held any more.
    void HoldUntilInFlight(int count, std::chrono::milliseconds limit) {
        std::lock_guard lock(mutex_);
        hold_count_ = count;
        hold_limit_ = limit;
        held_ = count > 0;
    }

    void Start() { loopback_.Start(); }
    std::string Url(std::string_view path) const { return loopback_.Url(path); }
    std::string BaseUrl() const { return "http://" + loopback_.HostPort(); }

    int PeakInFlight() const { return peak_; }
    int Requests() const { return requests_; }
    int Connections() const {
        std::lock_guard lock(mutex_);
        return static_cast<int>(client_ports_.size());
    }

  private:
    void Enter(const httplib::Request& request) {
        const int now = ++in_flight_;
        int peak = peak_;
        while (now > peak && !peak_.compare_exchange_weak(peak, now)) {
        }
        ++requests_;
        std::lock_guard lock(mutex_);
        client_ports_.insert(request.remote_port);
        if (now >= hold_count_) {
            held_ = false;
            released_.notify_all();
        }
    }

    void Hold() {
        std::unique_lock lock(mutex_);
        released_.wait_for(lock, hold_limit_, [this] { return !held_; });
    }

    LoopbackHttpServer loopback_;
    std::chrono::milliseconds delay_;
    std::atomic<int> in_flight_{0};
    std::atomic<int> peak_{0};
    std::atomic<int> requests_{0};
    mutable std::mutex mutex_;
    std::set<int> client_ports_;
    std::condition_variable released_;
    bool held_ = true;
    int hold_count_ = 0;
    std::chrono::milliseconds hold_limit_{0};
};

}  // namespace quillark::testing
