/*
 * Orders regions for the server list. Latency and address columns compare by number, and every
 * other column compares its displayed text with the Chinese collator. SortOrder turns that
 * three-way result into a less-than for the chosen column and direction.
 */
#include "board/sort_order.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>

#include "platform/text/zh_collator.h"

namespace quillark {
namespace {

// The latency a sort sees: microseconds, the largest value for none.
std::int64_t LatencyKey(const Region& region) {
    // A row that is scanning counts as unmeasured even if its last echo answered, so it sorts
    // after measured rows until the echo ends.
    if (region.scanning || region.outcome != LatencyState::kAnswered || !region.rtt) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return region.rtt->count();
}

template <typename T>
int Sign(const T& a, const T& b) {
    // Uses only operator< and gives -1, 0 or 1.
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

std::optional<std::uint32_t> DottedAddressNumber(std::string_view text) {
    std::uint32_t number = 0;
    for (int octet = 0; octet < 4; ++octet) {
        if (octet > 0) {
            // Each octet after the first must follow exactly one dot; "1..2.3" fails here.
            if (text.empty() || text.front() != '.') {
                return std::nullopt;
            }
            text.remove_prefix(1);
        }
        unsigned value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        const auto digits = static_cast<std::size_t>(end - text.data());
        if (error != std::errc() || digits == 0 || digits > 3 || value > 255) {
            return std::nullopt;
        }
        number = number << 8 | value;
        text.remove_prefix(digits);
    }
    // Anything after the fourth octet, such as a port or a fifth octet, means the text is not an
    // address.
    if (!text.empty()) {
        return std::nullopt;
    }
    return number;
}

int CompareAscending(const Region& a, const Region& b, int column) {
    switch (column) {
        case server_list::kColumnLatency:
            return Sign(LatencyKey(a), LatencyKey(b));
        case server_list::kColumnAddress: {
            // An address that is none sorts after every number.
            const auto key = [](const Region& region) -> std::uint64_t {
                // 2^32 is above every 32-bit address, which is why this key is 64-bit.
                constexpr std::uint64_t kNone = std::uint64_t{1} << 32;
                const std::optional<std::uint32_t> number = DottedAddressNumber(region.address);
                return number ? *number : kNone;
            };
            return Sign(key(a), key(b));
        }
        default:
            return CompareUtf8Zh(CellText(a, column), CellText(b, column));
    }
}

void SortOrder::Flip(int column) {
    // The direction flips even when the column changes. Because ascending_ starts false, the first
    // sort is ascending.
    ascending_ = !ascending_;
    column_ = column;
}

SortArrow SortOrder::ArrowOf(int column) const {
    if (!Sorted() || column != column_) {
        return SortArrow::kNone;
    }
    return ascending_ ? SortArrow::kUp : SortArrow::kDown;
}

bool SortOrder::Less(const Region& a, const Region& b) const {
    if (!Sorted()) {
        // Before any sort no row is less than another, so a stable sort keeps the board's order.
        return false;
    }
    const int order = CompareAscending(a, b, column_);
    // Descending swaps the sign test, not the arguments. Ties stay false either way, so equal rows
    // keep their order.
    return ascending_ ? order < 0 : order > 0;
}

}  // namespace quillark
