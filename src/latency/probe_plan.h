#pragma once

#include <chrono>
#include <cstdint>

#include "platform/net/network_probe.h"
#include "platform/net/probe_request.h"

namespace quillark {

// How a test pass measures each region: the method, how many probes a pass
// sends it, and how long each may take.
struct ProbePlan {
    // HTTPS: the port a host on the public network most often answers on,
    // with its handshake or with a refusal, both of which are timed; a port
    // dropped by a firewall shows as unanswered.
    static constexpr std::uint16_t kDefaultTcpPort = 443;
    // Between a region's probes of one pass, so that they do not leave as
    // one burst and share one queue on the way.
    static constexpr std::chrono::milliseconds kSpacing{5};
    static constexpr int kMaxCount = 100;

    ProbeMethod method = ProbeMethod::kIcmpEcho;
    std::uint16_t tcp_port = kDefaultTcpPort;
    int count = 1;
    std::chrono::milliseconds timeout{NetworkProbe::kDefaultEchoTimeoutMs};

    // The `index`th (0-based) probe of a region in a pass.
    ProbeRequest Request(int index) const {
        return ProbeRequest{method,
                            method == ProbeMethod::kTcpConnect ? tcp_port : std::uint16_t{0},
                            timeout, kSpacing * index};
    }
};

}  // namespace quillark
