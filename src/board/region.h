#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "board/advertised_state.h"
#include "board/colour.h"
#include "board/row_id.h"
#include "board/server_list_columns.h"

namespace quillark {

// How the region's latest finished echo went.
enum class LatencyState { kNotMeasured, kAnswered, kNoAnswer };

// One region as the board holds it. Text is UTF-8 (decoded once, where it
// enters the board). What a row shows beyond these fields (its latency text,
// picture and colour) is computed from them by the functions below.
struct Region {
    RowId id = RowId::kNone;
    std::string display_name;
    std::string region_name;
    std::string host;
    // Dotted IPv4; empty until a pass resolved the host, or when it does not resolve.
    std::string address;
    // An echo of a pass is under way: the latency shows "Scaning...".
    bool scanning = false;
    LatencyState outcome = LatencyState::kNotMeasured;
    // The round-trip time of the latest echo; none while unmeasured or unanswered.
    std::optional<std::chrono::microseconds> rtt;
    AdvertisedState state = AdvertisedState::kNone;
    std::string state_label;  // as the service wrote it, capped
    std::string location;
    // Measured since the colours were last cleared: the row takes its state's colour.
    bool coloured = false;

    friend bool operator==(const Region&, const Region&) = default;
};

// The latency as the list shows it: "23ms" (whole milliseconds), "..." for no
// answer, "Scaning..." while an echo is under way, empty before the first.
std::string LatencyText(const Region& region);

// The picture left of the name: amber before the first echo, then green or
// grey by the latest echo's outcome.
StatePicture PictureOf(const Region& region);

// The row's text colour; none means the list's own.
std::optional<Colour> TextColourOf(const Region& region);

// The text of one of the list's columns (server_list::kColumn*), UTF-8;
// empty for a column out of range.
std::string CellText(const Region& region, int column);

}  // namespace quillark
