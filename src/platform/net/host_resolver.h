#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/net/host_resolution.h"

namespace quillark {

// Resolves many host names to IPv4 addresses at once on the calling thread,
// through an asynchronous resolver (the hosts file, then the name servers of
// /etc/resolv.conf): a bounded number of queries are out at a time, and no
// thread is started.
class HostResolver {
  public:
    struct Limits {
        int max_in_flight = 64;
        // A name whose name server does not answer within this fails.
        std::chrono::milliseconds timeout{10000};
    };
    using Resolved = std::function<void(std::size_t index, const HostResolution& resolution)>;

    // Calls `resolved` once for every host, as each ends, and returns when all
    // have. Empty names, names under "invalid" and dotted addresses are
    // answered without a query ("127.1" and other loose numbers fail). Once
    // `stop` is requested, the queries out are cancelled and the names not
    // yet asked fail without a query, all as unanswered, within a tenth of a
    // second.
    static void ResolveAll(const std::vector<std::string>& hosts, const Limits& limits,
                           const Resolved& resolved, const std::stop_token& stop = {});

    // Digits and dots only: an address or nothing, never a name to look up.
    static bool LooksNumeric(const std::string& host);
    // A strict dotted IPv4 address outside 0.0.0.0/8, which the kernel would
    // deliver to this machine.
    static bool IsHostAddress(const std::string& host);
};

}  // namespace quillark
