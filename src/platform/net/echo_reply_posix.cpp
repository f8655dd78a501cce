/*
 * Extracts the identifier and sequence of an ICMP echo reply, first skipping a checked IPv4 header
 * when the bytes come from a raw socket.
 */
#include "platform/net/echo_reply.h"

#include <netinet/ip_icmp.h>

namespace quillark {

namespace {

constexpr std::size_t kIcmpHeaderLength = 8;
constexpr std::size_t kMinimumIpHeaderLength = 20;

std::uint16_t ReadBigEndian16(const unsigned char* data) {
    return static_cast<std::uint16_t>(data[0] << 8 | data[1]);
}

}  // namespace

std::optional<EchoReply> EchoReply::Parse(const unsigned char* data, std::size_t length,
                                          bool with_ip_header) {
    if (with_ip_header) {
        if (length < kMinimumIpHeaderLength || (data[0] >> 4) != 4) {
            return std::nullopt;
        }
        // The low nibble counts 32-bit words: a first byte of 0x45 means IPv4 with a 20-byte
        // header, so the ICMP message starts at byte 20.
        const std::size_t header_length = static_cast<std::size_t>(data[0] & 0x0F) * 4;
        if (header_length < kMinimumIpHeaderLength || length < header_length) {
            return std::nullopt;
        }
        data += header_length;
        length -= header_length;
    }
    // Besides the reply type, the code byte must be zero.
    if (length < kIcmpHeaderLength || data[0] != ICMP_ECHOREPLY || data[1] != 0) {
        return std::nullopt;
    }
    return EchoReply{ReadBigEndian16(data + 4), ReadBigEndian16(data + 6)};
}

}  // namespace quillark
