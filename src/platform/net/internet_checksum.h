#pragma once

#include <cstddef>
#include <cstdint>

namespace quillark {

// The ones' complement checksum of ICMP and IP headers (RFC 1071), over
// `length` bytes in network order; the checksum field must be zero.
std::uint16_t InternetChecksum(const unsigned char* data, std::size_t length);

}  // namespace quillark
