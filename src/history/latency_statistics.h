#pragma once

#include <cstdint>
#include <optional>

namespace quillark {

// A region's echoes over the session, as a ping board reports them.
struct LatencyStatistics {
    std::uint64_t sent = 0;  // echoes that have ended, answered or not
    std::uint64_t received = 0;
    // Echoes counted as each was sent: `sent` and those still in flight.
    std::uint64_t echoes_sent = 0;
    // Passes in which the region's echo could not be sent at all.
    std::uint64_t not_sent = 0;
    // Of those, the passes in which its host had no address.
    std::uint64_t unresolved = 0;
    std::optional<int> last_ms;  // none when the last echo got no answer (or none was sent)
    std::optional<std::int64_t> last_us;  // the same in microseconds
    int min_ms = 0;                       // these six are 0 until an echo is answered
    int max_ms = 0;
    std::int64_t min_us = 0;  // the same two in microseconds, as measured
    std::int64_t max_us = 0;
    double avg_ms = 0;
    // The smoothed variation of consecutive answered round-trip times, as
    // RTP receivers estimate interarrival jitter: each difference D moves it
    // by (|D| - J) / 16, so it follows the recent spread rather than the
    // whole session's. 0 until two echoes have been answered.
    double jitter_ms = 0;

    // Echoes sent that ended without an answer.
    std::uint64_t Lost() const { return sent - received; }

    double LossPercent() const {
        return sent == 0 ? 0.0
                         : 100.0 * static_cast<double>(sent - received) / static_cast<double>(sent);
    }
};

}  // namespace quillark
