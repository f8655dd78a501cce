#pragma once

#include <memory>
#include <string>

#include "platform/net/host_resolver.h"
#include "platform/net/network_probe.h"

namespace quillark {

class LatencyProber;

// The host's resolver (hosts file and name servers, asynchronously) and real
// probes (ICMP echoes, TCP connects), all sent by one LatencyProber: one
// instance serves every pass.
class SystemNetworkProbe final : public NetworkProbe {
  public:
    explicit SystemNetworkProbe(HostResolver::Limits limits = {});
    ~SystemNetworkProbe() override;
    SystemNetworkProbe(const SystemNetworkProbe&) = delete;
    SystemNetworkProbe& operator=(const SystemNetworkProbe&) = delete;

    void ResolveHosts(const std::vector<std::string>& hosts,
                      const Resolved& resolved) const override;

    // Anything but a strict dotted address of a host ("1.2.3", "256.0.0.1",
    // 0.0.0.0/8, which the kernel would deliver to this machine) is not sent.
    void StartProbe(const std::string& address, const ProbeRequest& request,
                    EchoHandlers handlers) const override;

    // Whether this process may send ICMP echoes at all.
    static bool CanSendEchoes();
    // Empty when this process can send echoes; otherwise one line saying so,
    // with the exact commands that allow them (the setcap one naming this
    // program's real path).
    static std::string EchoPermissionProblem();
    // The commands that allow echoes, as EchoPermissionProblem gives them.
    static std::string EchoPermissionFix();

  private:
    const HostResolver::Limits limits_;
    const std::unique_ptr<LatencyProber> prober_;
};

}  // namespace quillark
