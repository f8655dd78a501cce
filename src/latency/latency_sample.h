#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace quillark {

// One echo of a test pass for one region: when it was sent, its round-trip
// time (or none), and the region's advertised state at that moment.
struct LatencySample {
    std::chrono::system_clock::time_point time;
    int rtt_ms = -1;    // -1: no answer (a loss)
    std::string state;  // the state label as shown (UTF-8)
    // False when the echo could not be sent at all (no address, no socket, a
    // resource limit): not an echo, but the region's state still counts.
    bool sent = true;
    // The round-trip time as measured, in microseconds; -1 when only whole
    // milliseconds are known (or no answer).
    std::int64_t rtt_us = -1;
    // Not sent because the host has no address: a fault of the name, not of
    // the network, so it is counted apart from the other echoes not sent.
    bool unresolved = false;
    // With several probes a region per pass, only the pass as a whole tells
    // whether the host answers: false on all but the region's last probe of
    // the pass, and on that one `pass_answered` says whether any was answered.
    // A lone probe tells by itself.
    bool ends_pass = true;
    std::optional<bool> pass_answered = std::nullopt;

    bool Answered() const { return rtt_ms >= 0; }
    // Whether the host answers, as this sample tells it (see `ends_pass`).
    bool RegionAnswered() const { return pass_answered.value_or(Answered()); }
    std::int64_t RttMicroseconds() const {
        return rtt_us >= 0 ? rtt_us : std::int64_t{rtt_ms} * 1000;
    }
};

}  // namespace quillark
