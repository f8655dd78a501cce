#pragma once

#include <string>

namespace quillark {

// Why a name gave no address.
enum class ResolveFailure {
    kNone,
    kEmptyName,
    kReservedName,      // under "invalid": never asked about
    kNotAnAddress,      // digits and dots that are no dotted IPv4 address
    kNoSuchName,        // the name server says the name has no IPv4 address
    kNameServerSilent,  // no answer within the time-out
    kResolverFailed,    // anything else (`detail` says what)
};

// The outcome of resolving one host name.
struct HostResolution {
    std::string address;  // dotted IPv4 text; empty on failure
    ResolveFailure failure = ResolveFailure::kNone;
    std::string detail;  // the resolver's own words for kResolverFailed

    bool Resolved() const { return failure == ResolveFailure::kNone; }
    // Why there is no address, in the user's words; empty when resolved.
    std::string Reason() const;
};

}  // namespace quillark
