#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quillark {

// An IPv4 address as the network carries it (network byte order), so that it
// passes between the portable code and the system's socket calls unchanged.
struct Ipv4Address {
    std::uint32_t network_order = 0;

    std::uint8_t FirstOctet() const;
    bool operator==(const Ipv4Address&) const = default;
};

// Reading and writing address literals with the system's own parser, so that
// what is accepted here is exactly what the socket calls accept.
class IpAddressText {
  public:
    // A strict dotted IPv4 address ("1.2.3" and "01.2.3.4" give nothing).
    static std::optional<Ipv4Address> ParseIpv4(const std::string& text);
    static bool IsIpv6(const std::string& text);
    static std::string Format(const Ipv4Address& address);
};

}  // namespace quillark
