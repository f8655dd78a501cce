/*
 * Turns cell text into the numbers the column sort compares, and ranks a missing number after
 * every present one.
 */
#include "listview/sort_keys.h"

#include <arpa/inet.h>

#include <string>

#include "listview/sort_numbers.h"

namespace quillark::sort_keys {

std::optional<double> LatencyMilliseconds(std::string_view cell) {
    const std::string folded = sort_numbers::FoldFullWidth(cell);
    const size_t first = folded.find_first_not_of(" \t");
    // Only a digit after leading blanks counts, so "...", "Scaning..." and empty cells give none;
    // reading stops after the number, so "35ms" gives 35.
    if (first == std::string::npos || folded[first] < '0' || folded[first] > '9') {
        return std::nullopt;
    }
    return sort_numbers::ReadNumber(folded);
}

std::optional<std::uint32_t> AddressNumber(std::string_view cell) {
    in_addr address{};
    if (inet_pton(AF_INET, std::string(cell).c_str(), &address) != 1) {
        return std::nullopt;
    }
    // Converted to host order, so comparing the numbers compares the addresses octet by octet.
    return ntohl(address.s_addr);
}

std::weak_ordering CompareNumbersNoneLast(std::optional<double> a, std::optional<double> b) {
    if (!a || !b) {
        // Two nones are equal; a single none ranks after the number.
        return b.has_value() <=> a.has_value();  // none after any number
    }
    return std::weak_order(*a, *b);
}

SortArrow ArrowForDirection(bool ascending) {
    return ascending ? SortArrow::kUp : SortArrow::kDown;
}

}  // namespace quillark::sort_keys
