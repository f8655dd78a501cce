#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <queue>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/echo_result.h"
#include "platform/icmp_echo_socket.h"
#include "platform/serial_executor.h"

namespace quillark {

// Sends every echo of the program from one thread over one ICMP socket and
// ends each at its reply or its own deadline, so that the threads and
// descriptors it uses stay the same (two threads, two descriptors) however
// many echoes are out at once.
//
// Echoes are told apart by sequence number; a reply counts only when it
// carries the sequence of an echo still out and comes from the address that
// echo went to. Replies for echoes already ended, duplicates and replies to
// other identifiers are dropped.
class IcmpProber {
  public:
    // Called in order on the prober's delivery thread, never on the one that
    // reads the socket, so that a handler that waits (for a window, say)
    // never delays the reading of replies and their times: the first as the
    // request leaves (never for an echo that was not sent), the second once,
    // as the echo ends.
    struct Handlers {
        std::function<void()> sent;
        std::function<void(const EchoResult&)> done;
    };

    IcmpProber();
    // Stops the threads; echoes still out, and results not yet delivered,
    // end without their `done` call.
    ~IcmpProber();
    IcmpProber(const IcmpProber&) = delete;
    IcmpProber& operator=(const IcmpProber&) = delete;

    // Queues one echo to `target` ending `timeout` after it is sent. When the
    // prober cannot run at all (no thread, no descriptor for its wake-up),
    // `done` runs at once on the calling thread with the reason.
    void Submit(const in_addr& target, std::chrono::microseconds timeout, Handlers handlers);

  private:
    using Clock = std::chrono::steady_clock;

    struct Request {
        in_addr target;
        std::chrono::microseconds timeout;
        Handlers handlers;
    };
    struct Outstanding {
        std::uint64_t echo;  // tells a reused sequence number from its earlier echo
        in_addr target;
        Clock::time_point sent_at;
        std::function<void(const EchoResult&)> done;
    };
    struct Deadline {
        Clock::time_point at;
        std::uint16_t sequence;
        std::uint64_t echo;
        bool operator>(const Deadline& other) const { return at > other.at; }
    };

    bool StartLocked(EchoResult& failure);
    void Wake();
    void Run();
    void SendQueued(std::vector<Request>& requests);
    void SendOne(Request& request);
    bool EnsureSocket(EchoResult& failure);
    int SendWhenRoom(const in_addr& target, std::uint16_t sequence);
    std::optional<std::uint16_t> FreeSequence();
    void ReadReplies();
    void EndDueEchoes();
    void WaitForWork();
    void Deliver(std::function<void(const EchoResult&)> done, const EchoResult& result);

    // Declared first, so that it is destroyed last.
    SerialExecutor delivery_;

    std::mutex mutex_;
    std::vector<Request> queue_;
    bool stopping_ = false;
    int wake_fd_ = -1;
    std::thread thread_;
    std::uint16_t raw_identifier_;

    // The prober's thread alone uses these.
    std::unique_ptr<IcmpEchoSocket> socket_;
    std::unordered_map<std::uint16_t, Outstanding> outstanding_;
    std::priority_queue<Deadline, std::vector<Deadline>, std::greater<>> deadlines_;
    std::uint16_t next_sequence_;
    std::uint64_t next_echo_ = 0;
};

}  // namespace quillark
