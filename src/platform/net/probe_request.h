#pragma once

#include <chrono>
#include <cstdint>

namespace quillark {

// How a host's round trip is measured.
enum class ProbeMethod {
    kIcmpEcho,    // an ICMP echo request and its reply
    kTcpConnect,  // a TCP handshake: SYN to SYN-ACK, or to the RST of a closed port
};

// One probe of one host, as the prober takes it.
struct ProbeRequest {
    ProbeMethod method = ProbeMethod::kIcmpEcho;
    std::uint16_t port = 0;  // the port a TCP connect goes to
    // From the moment the probe leaves to the moment it is given up as lost.
    std::chrono::microseconds timeout{std::chrono::seconds(10)};
    // How long after it is submitted the probe leaves, so that several probes
    // of one host are spaced apart without anyone waiting for them.
    std::chrono::microseconds delay{0};
};

}  // namespace quillark
