#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <queue>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/net/echo_result.h"
#include "platform/net/icmp_echo_socket.h"
#include "platform/net/probe_request.h"
#include "platform/sys/serial_executor.h"

namespace quillark {

// Sends every probe of the program from one thread: ICMP echoes over one ICMP
// socket, TCP connects each over a non-blocking socket of its own, all
// watched by one epoll set and ended at their answer or their own deadline.
// So the threads stay two however many probes are out at once, and the
// descriptors are three plus one per TCP connect in flight, which are bounded
// (see MaxConnectsInFlight): the connects beyond the bound wait their turn.
//
// Echoes are told apart by sequence number; a reply counts only when it
// carries the sequence of an echo still out and comes from the address that
// echo went to. Replies for echoes already ended, duplicates and replies to
// other identifiers are dropped.
//
// A TCP connect is answered when the handshake completes or the host refuses
// it (a RST is as much an answer as a SYN-ACK); an unreachable host or
// silence until the deadline is a loss. Every connect ends with a RST rather
// than a FIN, so that thousands a pass leave no connections waiting to close.
class LatencyProber {
  public:
    // Called in order on the prober's delivery thread, never on the one that
    // reads the sockets, so that what a handler does (the pass records the
    // sample in the history and the region board, whose listeners it wakes)
    // never delays the reading of replies and their times: the first as the
    // probe leaves (never for a probe that was not sent), the second once,
    // as the probe ends.
    struct Handlers {
        std::function<void()> sent;
        std::function<void(const EchoResult&)> done;
    };

    // `max_connects` bounds the TCP connects in flight; 0 takes
    // MaxConnectsInFlight().
    explicit LatencyProber(std::size_t max_connects = 0);
    // Stops the threads; probes still out, and results not yet delivered,
    // end without their `done` call.
    ~LatencyProber();
    LatencyProber(const LatencyProber&) = delete;
    LatencyProber& operator=(const LatencyProber&) = delete;

    // Queues one probe of `target`. When the prober cannot run at all (no
    // thread, no descriptor for its wake-up), `done` runs at once on the
    // calling thread with the reason.
    void Submit(const in_addr& target, const ProbeRequest& probe, Handlers handlers);
    // One ICMP echo, sent at once, ending `timeout` after it is sent.
    void Submit(const in_addr& target, std::chrono::microseconds timeout, Handlers handlers);

    // Half the process's soft descriptor limit (the other half stays for the
    // rest of the program), at least 1 and at most 4096: 512 under the usual
    // limit of 1024.
    static std::size_t MaxConnectsInFlight();

  private:
    using Clock = std::chrono::steady_clock;

    struct Request {
        in_addr target;
        ProbeRequest probe;
        Handlers handlers;
        Clock::time_point due;  // when it may leave: its submission and delay
    };
    struct Outstanding {
        std::uint64_t probe;  // tells a reused sequence number from its earlier echo
        in_addr target;
        Clock::time_point sent_at;
        std::function<void(const EchoResult&)> done;
    };
    struct Connect {
        int fd;
        Clock::time_point sent_at;
        std::function<void(const EchoResult&)> done;
    };
    struct Deadline {
        Clock::time_point at;
        std::uint64_t probe;
        std::optional<std::uint16_t> sequence;  // an echo's; none for a connect
        bool operator>(const Deadline& other) const { return at > other.at; }
    };

    bool StartLocked(EchoResult& failure);
    void Wake();
    void Run();
    void TakeQueued(std::vector<Request>& requests);
    void StartDue();
    void Start(Request& request);
    void SendEcho(Request& request);
    bool EnsureSocket(EchoResult& failure);
    int SendWhenRoom(const in_addr& target, std::uint16_t sequence);
    std::optional<std::uint16_t> FreeSequence();
    void ReadReplies();
    void StartConnect(Request& request);
    void FinishConnect(std::uint64_t probe);
    void EndDueProbes();
    void WaitForWork();
    std::optional<Clock::time_point> NextWakeUp() const;
    void Deliver(std::function<void(const EchoResult&)> done, const EchoResult& result);

    // Declared first, so that it is destroyed last.
    SerialExecutor delivery_;

    std::mutex mutex_;
    std::vector<Request> queue_;
    bool stopping_ = false;
    int wake_fd_ = -1;
    int epoll_fd_ = -1;
    std::thread thread_;
    std::uint16_t raw_identifier_;
    const std::size_t max_connects_;

    // The prober's thread alone uses these.
    std::unique_ptr<IcmpEchoSocket> socket_;
    std::unordered_map<std::uint16_t, Outstanding> outstanding_;
    std::unordered_map<std::uint64_t, Connect> connects_;
    // Probes whose delay has not passed yet, by when they leave.
    std::multimap<Clock::time_point, Request> scheduled_;
    // Connects due to leave that wait for a descriptor of their own.
    std::deque<Request> waiting_connects_;
    // A connect found no descriptor while others were in flight: the next
    // waits until one of those ends.
    bool descriptors_short_ = false;
    std::priority_queue<Deadline, std::vector<Deadline>, std::greater<>> deadlines_;
    std::uint16_t next_sequence_;
    std::uint64_t next_probe_ = 2;  // 0 and 1 tag the wake-up and the ICMP socket
};

}  // namespace quillark
