/*
 * Converts IPv4 and IPv6 text to binary addresses and IPv4 back to text through inet_pton and
 * inet_ntop, keeping the IPv4 value in network byte order throughout.
 */
#include "platform/net/ip_address_text.h"

// Both systems have the same address functions; only their headers differ.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

namespace quillark {

std::uint8_t Ipv4Address::FirstOctet() const {
    return static_cast<std::uint8_t>(ntohl(network_order) >> 24);
}

std::optional<Ipv4Address> IpAddressText::ParseIpv4(const std::string& text) {
    in_addr address{};
    if (inet_pton(AF_INET, text.c_str(), &address) != 1) {
        return std::nullopt;
    }
    return Ipv4Address{address.s_addr};
}

bool IpAddressText::IsIpv6(const std::string& text) {
    in6_addr address{};
    return inet_pton(AF_INET6, text.c_str(), &address) == 1;
}

std::string IpAddressText::Format(const Ipv4Address& address) {
    in_addr native{};
    native.s_addr = address.network_order;
    char text[INET_ADDRSTRLEN] = {};
    // An empty string when the formatting fails.
    return inet_ntop(AF_INET, &native, text, sizeof text) != nullptr ? text : "";
}

}  // namespace quillark
