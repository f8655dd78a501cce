/*
 * Turns a board Region into the flat RegionFields every output writes, and holds the two text
 * rules they share: trimming a server name and writing a round-trip time.
 */
#include "cli/region_fields.h"

#include <cstdio>

namespace quillark {
namespace {

// Matched only as a whole three-byte sequence, so a partial sequence at either end is kept.
constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";

bool IsAsciiBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

RegionFields RegionFields::Of(const Region& region) {
    RegionFields fields;
    fields.server = Trimmed(region.display_name);
    fields.region = region.region_name;
    fields.host = region.host;
    if (!region.address.empty()) {
        fields.address = region.address;
    }
    // The time is kept only for an answered echo. The count is in microseconds and dividing by
    // 1000 gives milliseconds, so 52 gives 0.052 and 23100 gives 23.1.
    if (region.outcome == LatencyState::kAnswered && region.rtt) {
        fields.rtt_ms = static_cast<double>(region.rtt->count()) / 1000.0;
    }
    fields.state = region.state_label;
    fields.location = region.location;
    return fields;
}

std::string RegionFields::Trimmed(std::string_view name) {
    // One blank comes off per turn, front before back, so ASCII and wide blanks mixed in any order
    // all go. An all-blank name ends as "".
    while (true) {
        if (!name.empty() && IsAsciiBlank(name.front())) {
            name.remove_prefix(1);
        } else if (!name.empty() && IsAsciiBlank(name.back())) {
            name.remove_suffix(1);
        } else if (name.starts_with(kIdeographicSpace)) {
            name.remove_prefix(kIdeographicSpace.size());
        } else if (name.ends_with(kIdeographicSpace)) {
            name.remove_suffix(kIdeographicSpace.size());
        } else {
            return std::string(name);
        }
    }
}

std::string RegionFields::FormatMilliseconds(double rtt_ms) {
    char text[32];
    // "%.3f" rounds to three decimals. 23.1 prints as "23.100" and is trimmed below to "23.1"; 40
    // goes from "40.000" to "40." to "40".
    std::snprintf(text, sizeof text, "%.3f", rtt_ms);
    std::string out = text;
    // A time is never negative or huge here, so the text always has a point.
    while (out.back() == '0') {
        out.pop_back();
    }
    if (out.back() == '.') {
        out.pop_back();
    }
    return out;
}

}  // namespace quillark
