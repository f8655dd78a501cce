// Any byte string: the address parser never reads out of bounds, and what it
// accepts is four dot-separated numbers 0-255 of one to three digits, whose
// number written out again in dotted form parses to the same number.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "board/sort_order.h"

namespace {

bool IsDottedForm(std::string_view text) {
    int dots = 0;
    int digits = 0;
    for (const char c : text) {
        if (c == '.') {
            if (digits == 0) {
                return false;
            }
            ++dots;
            digits = 0;
        } else if (c >= '0' && c <= '9') {
            if (++digits > 3) {
                return false;
            }
        } else {
            return false;
        }
    }
    return dots == 3 && digits > 0;
}

std::string Dotted(std::uint32_t number) {
    return std::to_string(number >> 24) + "." + std::to_string(number >> 16 & 0xFF) + "." +
           std::to_string(number >> 8 & 0xFF) + "." + std::to_string(number & 0xFF);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::optional<std::uint32_t> number = quillark::DottedAddressNumber(text);
    if (!number) {
        return 0;
    }
    if (!IsDottedForm(text) || quillark::DottedAddressNumber(Dotted(*number)) != number) {
        std::abort();
    }
    return 0;
}
