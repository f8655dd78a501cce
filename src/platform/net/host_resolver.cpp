#include "platform/net/host_resolver.h"

// ares.h brings the system's socket declarations (sockaddr_in, AF_INET).
#include <ares.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>

#include "platform/net/ip_address_text.h"
#include "platform/net/socket_library.h"
#include "platform/net/socket_wait.h"
#include "text/ascii.h"

namespace quillark {

namespace {

using Clock = std::chrono::steady_clock;

// RFC 6761: names under "invalid" never resolve, so asking a name server
// about one only waits (and sends a query off the machine).
bool IsReservedInvalidName(std::string host) {
    if (!host.empty() && host.back() == '.') {
        host.pop_back();
    }
    host = ascii::Lower(host);
    return host == "invalid" || host.ends_with(".invalid");
}

// The answer for a name that needs no query; none when it needs one.
std::optional<HostResolution> AnswerWithoutQuery(const std::string& host) {
    if (host.empty()) {
        return HostResolution{{}, ResolveFailure::kEmptyName, {}};
    }
    if (IsReservedInvalidName(host)) {
        return HostResolution{{}, ResolveFailure::kReservedName, {}};
    }
    if (HostResolver::LooksNumeric(host)) {
        // The resolver would read "1.2.3" as 1.2.0.3: digits and dots are an
        // address or nothing.
        if (HostResolver::IsHostAddress(host)) {
            return HostResolution{host, ResolveFailure::kNone, {}};
        }
        return HostResolution{{}, ResolveFailure::kNotAnAddress, {}};
    }
    return std::nullopt;
}

HostResolution FromAnswer(int status, const ares_addrinfo* answer) {
    if (status == ARES_SUCCESS && answer != nullptr) {
        for (const ares_addrinfo_node* node = answer->nodes; node != nullptr;
             node = node->ai_next) {
            if (node->ai_family != AF_INET) {
                continue;
            }
            const auto* address = reinterpret_cast<const sockaddr_in*>(node->ai_addr);
            const std::string text = IpAddressText::Format(Ipv4Address{address->sin_addr.s_addr});
            if (!text.empty()) {
                return HostResolution{text, ResolveFailure::kNone, {}};
            }
        }
        return HostResolution{{}, ResolveFailure::kNoSuchName, {}};
    }
    switch (status) {
        case ARES_ENOTFOUND:
        case ARES_ENODATA:
        case ARES_ENONAME:
            return HostResolution{{}, ResolveFailure::kNoSuchName, {}};
        case ARES_ETIMEOUT:
        case ARES_ECANCELLED:
        case ARES_EDESTRUCTION:
            return HostResolution{{}, ResolveFailure::kNameServerSilent, {}};
        default:
            return HostResolution{{}, ResolveFailure::kResolverFailed, ares_strerror(status)};
    }
}

void InitialiseLibraryOnce() {
    static const int status = ares_library_init(ARES_LIB_INIT_ALL);
    (void)status;
    // The channel's sockets need the socket library started (Windows).
    (void)SocketLibrary::Ready();
}

// The queries of one ResolveAll call.
struct Batch {
    const std::vector<std::string>& hosts;
    const HostResolver::Resolved& resolved;
    int in_flight = 0;
};

struct Query {
    Batch* batch;
    std::size_t index;
};

void QueryEnded(void* argument, int status, int /*timeouts*/, ares_addrinfo* answer) {
    std::unique_ptr<Query> query(static_cast<Query*>(argument));
    const HostResolution resolution = FromAnswer(status, answer);
    if (answer != nullptr) {
        ares_freeaddrinfo(answer);
    }
    --query->batch->in_flight;
    query->batch->resolved(query->index, resolution);
}

// The longest wait for the channel, so that a stop request is seen soon.
constexpr int kLongestWaitMs = 100;

// Waits for the channel's sockets or its next time-out, then lets it work.
void ProcessOnce(ares_channel channel) {
    ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
    const int bits = ares_getsock(channel, sockets, ARES_GETSOCK_MAXNUM);
    SocketWatch watched[ARES_GETSOCK_MAXNUM];
    std::size_t count = 0;
    for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
        const bool read = ARES_GETSOCK_READABLE(bits, i) != 0;
        const bool write = ARES_GETSOCK_WRITABLE(bits, i) != 0;
        if (read || write) {
            watched[count++] =
                SocketWatch{static_cast<std::uintptr_t>(sockets[i]), read, write, false, false};
        }
    }
    timeval longest{1, 0};
    timeval wait{};
    const timeval* next = ares_timeout(channel, &longest, &wait);
    const int wait_ms = std::min(
        kLongestWaitMs, static_cast<int>(next->tv_sec * 1000 + (next->tv_usec + 999) / 1000));
    // A failed wait counts as one that found nothing: the resolver's own
    // time-outs then end the queries it holds.
    const Result<int> ready = WaitForSockets(std::span(watched, count), wait_ms);
    if (!ready.Ok() || ready.Value() == 0) {
        ares_process_fd(channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const auto socket = static_cast<ares_socket_t>(watched[i].socket);
        ares_process_fd(channel, watched[i].readable ? socket : ARES_SOCKET_BAD,
                        watched[i].writable ? socket : ARES_SOCKET_BAD);
    }
}

}  // namespace

bool HostResolver::LooksNumeric(const std::string& host) {
    return std::all_of(host.begin(), host.end(),
                       [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
}

bool HostResolver::IsHostAddress(const std::string& host) {
    if (!LooksNumeric(host)) {
        return false;
    }
    const std::optional<Ipv4Address> address = IpAddressText::ParseIpv4(host);
    return address && address->FirstOctet() != 0;
}

void HostResolver::ResolveAll(const std::vector<std::string>& hosts, const Limits& limits,
                              const Resolved& resolved, const std::stop_token& stop) {
    std::vector<std::size_t> to_query;
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        if (const std::optional<HostResolution> answer = AnswerWithoutQuery(hosts[i])) {
            resolved(i, *answer);
        } else {
            to_query.push_back(i);
        }
    }
    if (to_query.empty()) {
        return;
    }
    InitialiseLibraryOnce();
    ares_options options{};
    options.timeout = static_cast<int>(std::max<long long>(1, limits.timeout.count()));
    options.tries = 1;
    ares_channel channel = nullptr;
    const int status = ares_init_options(&channel, &options, ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES);
    if (status != ARES_SUCCESS) {
        const HostResolution failed{{}, ResolveFailure::kResolverFailed, ares_strerror(status)};
        for (const std::size_t i : to_query) {
            resolved(i, failed);
        }
        return;
    }
    ares_addrinfo_hints hints{};
    hints.ai_family = AF_INET;
    hints.ai_flags = ARES_AI_NOSORT;
    Batch batch{hosts, resolved};
    const int max_in_flight = std::max(1, limits.max_in_flight);
    // Each wave of queries ends within the time-out (once per name server);
    // this bounds the whole even where the resolver would try longer.
    const auto waves =
        static_cast<long>((to_query.size() + static_cast<std::size_t>(max_in_flight) - 1) /
                          static_cast<std::size_t>(max_in_flight));
    const Clock::time_point give_up = Clock::now() + limits.timeout * (waves + 1);
    std::size_t next = 0;
    while (next < to_query.size() || batch.in_flight > 0) {
        if (stop.stop_requested()) {
            for (; next < to_query.size(); ++next) {
                resolved(to_query[next], FromAnswer(ARES_ECANCELLED, nullptr));
            }
            ares_cancel(channel);  // every query out ends as unanswered
            continue;
        }
        while (next < to_query.size() && batch.in_flight < max_in_flight) {
            ++batch.in_flight;
            const std::size_t index = to_query[next++];
            ares_getaddrinfo(channel, hosts[index].c_str(), nullptr, &hints, QueryEnded,
                             new Query{&batch, index});
        }
        if (batch.in_flight == 0) {
            continue;
        }
        if (Clock::now() >= give_up) {
            ares_cancel(channel);  // every query out ends as unanswered
            continue;
        }
        ProcessOnce(channel);
    }
    ares_destroy(channel);
}

}  // namespace quillark
