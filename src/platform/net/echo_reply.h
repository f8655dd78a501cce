#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace quillark {

// The tag of an ICMP echo reply as read from a socket.
struct EchoReply {
    std::uint16_t identifier = 0;
    std::uint16_t sequence = 0;

    // Reads an echo reply out of `length` bytes: an IPv4 packet when
    // `with_ip_header` (what a raw socket gives), the bare ICMP message
    // otherwise (a ping socket). Anything else, or too short, gives nothing.
    static std::optional<EchoReply> Parse(const unsigned char* data, std::size_t length,
                                          bool with_ip_header);
};

}  // namespace quillark
