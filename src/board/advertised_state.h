#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "board/colour.h"

namespace quillark {

// A region's state as the publisher advertises it. The label the status
// service gave is kept next to it (kOther for a label outside the known six).
enum class AdvertisedState {
    kNone,         // no pass has looked it up yet
    kNormal,       // 正常
    kBusy,         // 拥挤
    kFull,         // 满载
    kMaintenance,  // 维护
    kStopped,      // 停机
    kUnknown,      // 未知状态
    kOther,        // any other label the service sent
};

// The state a label (UTF-8) names.
AdvertisedState StateOfLabel(std::string_view label);

// The text colour a row in this state takes once its pass has measured it:
// normal black, busy orange, full red, anything else grey.
Colour StateColour(AdvertisedState state);

// Labels come from a service we do not control; longer ones are cut to this
// many bytes (at a character boundary) where they enter the board.
constexpr std::size_t kMaxStateLabelBytes = 64;

// `label` (UTF-8) cut to at most `max_bytes` bytes without splitting a character.
std::string CapLabel(std::string_view label, std::size_t max_bytes = kMaxStateLabelBytes);

}  // namespace quillark
