#pragma once

// The rules by which a column's cells compare, and the arrow that marks the
// sorted column. Each rule is a small pure function, so whatever holds the
// rows (a list control, a board of regions) can sort by the same rules.

#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

#include "listview/list_control.h"

namespace quillark::sort_keys {

// A latency cell's milliseconds ("35ms" -> 35); none for a host without a
// measured latency: "..." (no answer), "Scaning..." (being measured), empty.
std::optional<double> LatencyMilliseconds(std::string_view cell);

// A dotted IPv4 address as its 32-bit number, so that 127.2.0.1 comes before
// 127.10.0.1; none for an empty cell or any text that is not an address.
std::optional<std::uint32_t> AddressNumber(std::string_view cell);

// Ascending order of two numbers where none ranks after every number, as if
// it were infinitely large: an unmeasured host is the slowest, an unresolved
// address the last.
std::weak_ordering CompareNumbersNoneLast(std::optional<double> a, std::optional<double> b);

// The arrow shows the direction the rows run in: up while they ascend.
SortArrow ArrowForDirection(bool ascending);

}  // namespace quillark::sort_keys
