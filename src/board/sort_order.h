#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "board/region.h"

namespace quillark {

// The picture a column header shows next to its title.
enum class SortArrow { kNone = -1, kUp = 0, kDown = 1 };

// A dotted IPv4 address ("14.17.32.211": four numbers 0-255 of one to three
// digits each, nothing around them) as the 32-bit number an address sort
// compares; none for any other text.
std::optional<std::uint32_t> DottedAddressNumber(std::string_view text);

// Negative when `a` goes before `b` in ascending order of `column`, positive
// when after, 0 when they tie. Text columns compare by the Chinese collator;
// the latency by round-trip time, a region without a measured latency (none
// yet, no answer, an echo under way) after every measured one, as if
// infinitely slow; addresses as 32-bit numbers, an empty or invalid address
// after every address.
int CompareAscending(const Region& a, const Region& b, int column);

// How the list is sorted. Every sort flips the direction, whatever the
// column; the sorted column's arrow shows the way its rows run (up:
// ascending). Before the first sort the list is in the board's order and no
// column shows an arrow.
class SortOrder {
  public:
    // A sort by `column` starts.
    void Flip(int column);

    bool Sorted() const { return column_ >= 0; }
    int Column() const { return column_; }
    bool Ascending() const { return ascending_; }
    SortArrow ArrowOf(int column) const;

    // Whether `a` goes before `b` in this order (false before the first sort).
    bool Less(const Region& a, const Region& b) const;

  private:
    int column_ = -1;
    bool ascending_ = false;
};

}  // namespace quillark
