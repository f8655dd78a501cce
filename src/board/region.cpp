/*
 * Derives what a row shows from a Region's fields alone: its latency text, state picture, text
 * colour and each column's text. None of these functions keeps state.
 */
#include "board/region.h"

namespace quillark {

std::string LatencyText(const Region& region) {
    // An echo under way takes precedence over the previous outcome, which stays on the record
    // until SetEchoResult replaces it.
    if (region.scanning) {
        return "Scaning...";
    }
    switch (region.outcome) {
        case LatencyState::kAnswered:
            // Microseconds truncate to whole milliseconds, so 23999 µs shows "23ms". An answered
            // record without an rtt would show "0ms".
            return std::to_string(region.rtt.value_or(std::chrono::microseconds(0)).count() /
                                  1000) +
                   "ms";
        case LatencyState::kNoAnswer:
            return "...";
        case LatencyState::kNotMeasured:
            break;
    }
    // kNotMeasured breaks out of the switch to this empty text.
    return {};
}

StatePicture PictureOf(const Region& region) {
    switch (region.outcome) {
        case LatencyState::kAnswered:
            return StatePicture::kAnswered;
        case LatencyState::kNoAnswer:
            return StatePicture::kNoAnswer;
        case LatencyState::kNotMeasured:
            break;
    }
    // kNotMeasured, and any value outside the switch, falls through to the amber picture.
    return StatePicture::kNotMeasured;
}

std::optional<Colour> TextColourOf(const Region& region) {
    // Until ShowStateColour marks the row after a ClearColours, no colour is given and the list
    // uses its own.
    if (!region.coloured) {
        return std::nullopt;
    }
    return StateColour(region.state);
}

std::string CellText(const Region& region, int column) {
    switch (column) {
        case server_list::kColumnName:
            return region.display_name;
        case server_list::kColumnRegion:
            return region.region_name;
        case server_list::kColumnHost:
            return region.host;
        case server_list::kColumnAddress:
            return region.address;
        case server_list::kColumnLatency:
            return LatencyText(region);
        case server_list::kColumnStatus:
            return region.state_label;
        case server_list::kColumnLocation:
            return region.location;
        // Any other index, negative ones included, gives empty text.
        default:
            return {};
    }
}

}  // namespace quillark
