#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/net/echo_result.h"
#include "platform/net/host_resolution.h"
#include "platform/net/probe_request.h"

namespace quillark {

// Name resolution and probes (ICMP echoes, TCP connects): what a test pass
// needs from the network.
// The test pass takes this interface so that unit tests can hand it a double
// and real runs the SystemNetworkProbe. Implementations must be safe to call
// from many threads at once.
class NetworkProbe {
  public:
    // How long a test pass waits for an answer.
    static constexpr int kDefaultEchoTimeoutMs = 10000;

    // `sent` as the probe leaves (never for a probe not sent), `done` once
    // as it ends; both on a thread of the probe's, or `done` on the caller's
    // when the probe cannot even be queued.
    struct EchoHandlers {
        std::function<void()> sent;
        std::function<void(const EchoResult&)> done;
    };
    using Resolved = std::function<void(std::size_t index, const HostResolution& resolution)>;

    virtual ~NetworkProbe() = default;

    // Resolves every host to its first IPv4 address, a bounded number at a
    // time, calling `resolved` on the calling thread as each ends; returns
    // when all have. A dotted address comes back unchanged.
    virtual void ResolveHosts(const std::vector<std::string>& hosts,
                              const Resolved& resolved) const = 0;

    // Sends one probe to `address` (dotted IPv4 text), after the request's
    // delay, and returns at once; `handlers` hear how it goes.
    virtual void StartProbe(const std::string& address, const ProbeRequest& request,
                            EchoHandlers handlers) const = 0;
};

}  // namespace quillark
