#pragma once

// Blocking calls over a NetworkProbe, for tests that ask about one host at a
// time: the programs only ever use the probe's asynchronous calls.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/net/host_resolver.h"
#include "platform/net/network_probe.h"

namespace quillark::testing {

// One host's address as dotted text, or empty text when it does not resolve.
inline std::string ResolveHost(const NetworkProbe& probe, const std::string& host) {
    std::string address;
    probe.ResolveHosts({host}, [&](std::size_t, const HostResolution& resolution) {
        address = resolution.address;
    });
    return address;
}

// One echo, waited for.
inline EchoResult Echo(const NetworkProbe& probe, const std::string& address,
                       std::chrono::milliseconds timeout) {
    // Shared, as `done` may run on another thread after a wait has given up.
    struct Outcome {
        std::mutex mutex;
        std::condition_variable ended;
        std::optional<EchoResult> result;
    };
    const auto outcome = std::make_shared<Outcome>();
    const ProbeRequest request{ProbeMethod::kIcmpEcho, 0, timeout, {}};
    probe.StartProbe(address, request, {nullptr, [outcome](const EchoResult& result) {
                                            std::lock_guard lock(outcome->mutex);
                                            outcome->result = result;
                                            outcome->ended.notify_all();
                                        }});
    std::unique_lock lock(outcome->mutex);
    outcome->ended.wait(lock, [&] { return outcome->result.has_value(); });
    return *outcome->result;
}

// One echo to `host` (a dotted address or a host name): the reply time in
// whole milliseconds, or -1 when no reply came within `timeout_ms`, the host
// is empty or invalid, or echoes cannot be sent.
inline int EchoOnce(const NetworkProbe& probe, const std::string& host, int timeout_ms) {
    if (timeout_ms <= 0) {
        return -1;
    }
    const std::string address = HostResolver::LooksNumeric(host) ? host : ResolveHost(probe, host);
    const EchoResult result = Echo(probe, address, std::chrono::milliseconds(timeout_ms));
    if (result.outcome != EchoOutcome::kAnswered) {
        return -1;
    }
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(result.rtt).count());
}

}  // namespace quillark::testing
