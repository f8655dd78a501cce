/*
 * Builds blocking helpers on the two virtual calls. ResolveHost runs ResolveHosts on one name, and
 * Probe starts a probe and waits on a condition variable for its done handler. Echo and EchoOnce
 * narrow Probe to an ICMP echo with a millisecond timeout.
 */
#include "platform/network_probe.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/host_resolver.h"

namespace quillark {

std::string NetworkProbe::ResolveHost(const std::string& host) const {
    std::string address;
    // ResolveHosts returns only after every callback, so `address` is final when it is read; it
    // stays empty if no resolution is reported.
    ResolveHosts({host}, [&](std::size_t, const HostResolution& resolution) {
        address = resolution.address;
    });
    return address;
}

EchoResult NetworkProbe::Echo(const std::string& address, std::chrono::milliseconds timeout) const {
    // With port 0 and zero delay, the echo leaves at once.
    return Probe(address, ProbeRequest{ProbeMethod::kIcmpEcho, 0, timeout, {}});
}

EchoResult NetworkProbe::Probe(const std::string& address, const ProbeRequest& request) const {
    // Shared, as `done` may run on another thread after a wait has given up
    // (never in practice: every echo ends by its deadline).
    struct Outcome {
        std::mutex mutex;
        std::condition_variable ended;
        std::optional<EchoResult> result;
    };
    // Both this frame and the done handler hold the state, so it lives until the last of them lets
    // go, even if done is still unlocking as this call returns.
    const auto outcome = std::make_shared<Outcome>();
    // There is no sent handler; done only records the result.
    StartProbe(address, request, {nullptr, [outcome](const EchoResult& result) {
                                      std::lock_guard lock(outcome->mutex);
                                      outcome->result = result;
                                      outcome->ended.notify_all();
                                  }});
    // The lock is taken only after StartProbe returns, so a done that runs at once on this thread
    // does not deadlock, and the predicate sees its result.
    std::unique_lock lock(outcome->mutex);
    outcome->ended.wait(lock, [&] { return outcome->result.has_value(); });
    return *outcome->result;
}

int NetworkProbe::EchoOnce(const std::string& host, int timeout_ms) const {
    // A non-positive timeout is refused without sending anything.
    if (timeout_ms <= 0) {
        return -1;
    }
    const std::string address = HostResolver::LooksNumeric(host) ? host : ResolveHost(host);
    const EchoResult result = Echo(address, std::chrono::milliseconds(timeout_ms));
    // Any outcome other than an answer gives -1, the same value as a refused timeout.
    if (result.outcome != EchoOutcome::kAnswered) {
        return -1;
    }
    // The round trip is truncated to whole milliseconds: 1.9 ms gives 1.
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(result.rtt).count());
}

}  // namespace quillark
