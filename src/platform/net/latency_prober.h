#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

#include "platform/net/echo_result.h"
#include "platform/net/ip_address_text.h"
#include "platform/net/probe_request.h"

namespace quillark {

// Sends every probe of the program from one thread: ICMP echoes and TCP
// connects, each ended at its answer or its own deadline. So the threads stay
// two however many probes are out at once, and the handles are a few plus one
// per TCP connect in flight, which are bounded (see MaxConnectsInFlight): the
// connects beyond the bound wait their turn.
//
// On POSIX the echoes go over one ICMP socket and everything is watched by one
// epoll set; on Windows they go through the system's ICMP service
// (IcmpSendEcho2, each completing on an event) and the connects are watched
// with WSAPoll. Round trips are timed by the program's own steady clock in
// both, never by what the system reports.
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
    // reads the sockets, so that a handler that waits (for a window, say)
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
    void Submit(const Ipv4Address& target, const ProbeRequest& probe, Handlers handlers);
    // One ICMP echo, sent at once, ending `timeout` after it is sent.
    void Submit(const Ipv4Address& target, std::chrono::microseconds timeout, Handlers handlers);

    // Half the process's soft descriptor limit (the other half stays for the
    // rest of the program), at least 1 and at most 4096: 512 under the usual
    // limit of 1024.
    static std::size_t MaxConnectsInFlight();

  private:
    // The system's sockets and handles, and the thread that watches them.
    class Engine;
    std::unique_ptr<Engine> engine_;
};

}  // namespace quillark
