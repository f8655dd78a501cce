/*
 * Forwards resolution to HostResolver with the stored limits, and hands probes of valid addresses
 * to the single LatencyProber.
 */
#include "platform/net/system_network_probe.h"

#include "platform/net/latency_prober.h"

namespace quillark {

SystemNetworkProbe::SystemNetworkProbe(HostResolver::Limits limits)
    : limits_(limits), prober_(std::make_unique<LatencyProber>()) {}

SystemNetworkProbe::~SystemNetworkProbe() = default;

void SystemNetworkProbe::ResolveHosts(const std::vector<std::string>& hosts,
                                      const Resolved& resolved) const {
    HostResolver::ResolveAll(hosts, limits_, resolved);
}

void SystemNetworkProbe::StartProbe(const std::string& address, const ProbeRequest& request,
                                    EchoHandlers handlers) const {
    // Text that fails IsHostAddress is never parsed; either failure leaves target empty.
    const std::optional<Ipv4Address> target =
        HostResolver::IsHostAddress(address) ? IpAddressText::ParseIpv4(address) : std::nullopt;
    if (!target) {
        // This is reported through done on the caller's thread, and sent is never called.
        handlers.done(EchoResult::NotSent(EchoFailure::kBadAddress));
        return;
    }
    // Both handlers are moved into the prober's submission.
    prober_->Submit(*target, request, {std::move(handlers.sent), std::move(handlers.done)});
}

}  // namespace quillark
