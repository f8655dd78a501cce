#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "board/region.h"

namespace quillark {

// One region in the words every output uses: the TSV header, the JSON keys,
// the metrics' labels and the documentation name the same fields the same
// way. Text is UTF-8.
struct RegionFields {
    // The field names, in the order the TSV writes them.
    static constexpr std::array<std::string_view, 7> kNames = {
        "server", "region", "host", "address", "rtt_ms", "state", "location"};

    std::string server;                  // the display name without its padding
    std::string region;                  // the publisher's region name
    std::string host;                    // the host name the catalogue gives
    std::optional<std::string> address;  // dotted IPv4; none while unresolved
    // The latest echo's round-trip time in milliseconds, to the microsecond;
    // none before the first echo has ended and when it got no answer.
    std::optional<double> rtt_ms;
    std::string state;     // the advertised state's label
    std::string location;  // where the location service puts the address

    static RegionFields Of(const Region& region);

    // `name` without the blanks (ASCII white space, U+3000) the list pads it
    // with at either end.
    static std::string Trimmed(std::string_view name);
    // The round-trip time as the outputs write it: milliseconds with up to
    // three decimals, no trailing zeros ("0.052", "23.1", "40").
    static std::string FormatMilliseconds(double rtt_ms);
};

}  // namespace quillark
