#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "platform/net/network_probe.h"

namespace quillark::testing {

// A network probe for tests of what lies above it: names resolve by
// Resolve (as given by default; empty text for a name that does not exist)
// and every echo ends at once, on the calling thread, after Answer's time in
// milliseconds (-1: no answer).
class ProbeDouble : public NetworkProbe {
  public:
    void ResolveHosts(const std::vector<std::string>& hosts,
                      const Resolved& resolved) const override {
        for (std::size_t i = 0; i < hosts.size(); ++i) {
            const std::string address = Resolve(hosts[i]);
            resolved(i, address.empty() ? HostResolution{{}, ResolveFailure::kNoSuchName, {}}
                                        : HostResolution{address, ResolveFailure::kNone, {}});
        }
    }
    void StartProbe(const std::string& address, const ProbeRequest&,
                    EchoHandlers handlers) const override {
        const int ms = Answer(address);
        if (handlers.sent) {
            handlers.sent();
        }
        handlers.done(ms >= 0 ? EchoResult::Answered(std::chrono::milliseconds(ms))
                              : EchoResult::TimedOut());
    }

  protected:
    virtual std::string Resolve(const std::string& host) const { return host; }
    virtual int Answer(const std::string& address) const = 0;
};

}  // namespace quillark::testing
