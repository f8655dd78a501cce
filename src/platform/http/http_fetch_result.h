#pragma once

#include <cstddef>
#include <string>

namespace quillark {

// Why an exchange ended without a usable response.
enum class HttpFailure {
    kNone,              // the exchange completed (whatever its status)
    kInvalidUrl,        // not an http or https URL
    kNameNotFound,      // the host name does not resolve
    kNameServerSilent,  // name resolution did not finish in time
    kRefused,           // nothing listens at the address
    kConnectTimedOut,   // the connection was not set up in time
    kNoReply,           // connected, but the response did not arrive in time
    kHttpStatus,        // the server answered with a status other than 2xx
    kTooLarge,          // the body is over the size limit
    kOther,             // any other transport failure; see `detail`
};

// How one exchange ended, for the messages that name a failed request.
struct HttpFetchResult {
    HttpFailure failure = HttpFailure::kOther;
    long status = 0;
    // The transport's own words for a failure, for logs and tests.
    std::string detail;

    bool Completed() const { return failure == HttpFailure::kNone; }
};

// Bounds on the requests to one service. A time-out of 0 is unlimited.
struct HttpLimits {
    long connect_ms = 10000;  // name resolution and connection set-up
    long total_ms = 15000;    // the whole exchange of one request
    int max_in_flight = 16;   // requests running at once
    // The largest response body accepted, sized to what the service sends:
    // a larger one fails the exchange (HttpFailure::kTooLarge) as it arrives,
    // so that a hostile server cannot make the program hold more.
    std::size_t max_body_bytes = std::size_t{4} << 20;
};

}  // namespace quillark
