#pragma once

#include <chrono>
#include <string>

namespace quillark {

// How one probe (an ICMP echo or a TCP connect) ended.
enum class EchoOutcome {
    kAnswered,  // its reply (for a connect, a SYN-ACK or a RST) came back in time
    kTimedOut,  // it was sent, and no answer came back from the host before its deadline
    kNotSent,   // it never left this machine; `EchoResult::failure` says why
};

// Why an echo was not sent.
enum class EchoFailure {
    kNone,
    kBadAddress,          // not a dotted IPv4 address of a host
    kNoPermission,        // neither a ping socket nor a raw socket is allowed
    kNoDescriptor,        // the descriptor limit is reached
    kNoThread,            // the prober's thread could not be started
    kTooManyOutstanding,  // every sequence number is taken by an echo in flight
    kSendFailed,          // the kernel refused the packet (`error` holds errno)
    kConnectFailed,       // the kernel refused to start a TCP connect (`error` holds errno)
};

struct EchoResult {
    EchoOutcome outcome = EchoOutcome::kTimedOut;
    // From sending the request to reading its reply, by the program's own
    // monotonic clock; zero unless answered.
    std::chrono::microseconds rtt{0};
    EchoFailure failure = EchoFailure::kNone;
    int error = 0;  // the system's code of a failed send or socket (errno on POSIX)

    static EchoResult Answered(std::chrono::microseconds rtt) {
        return {EchoOutcome::kAnswered, rtt, EchoFailure::kNone, 0};
    }
    static EchoResult TimedOut() { return {}; }
    static EchoResult NotSent(EchoFailure failure, int error = 0) {
        return {EchoOutcome::kNotSent, std::chrono::microseconds(0), failure, error};
    }

    // Why the echo was not sent, in the user's words; empty otherwise.
    std::string Reason() const;
};

}  // namespace quillark
