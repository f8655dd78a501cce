/*
 * Maps the status service's UTF-8 labels to states by exact match against a fixed table of six. It
 * gives each state a row colour and cuts long labels to a byte limit without splitting a UTF-8
 * character.
 */
#include "board/advertised_state.h"

#include <array>
#include <utility>

namespace quillark {
namespace {

constexpr Colour kBlack{0, 0, 0};
constexpr Colour kOrange{255, 128, 0};
constexpr Colour kRed{255, 0, 0};
constexpr Colour kGrey{128, 128, 128};

constexpr std::array<std::pair<std::string_view, AdvertisedState>, 6> kLabels = {{
    {"正常", AdvertisedState::kNormal},
    {"拥挤", AdvertisedState::kBusy},
    {"满载", AdvertisedState::kFull},
    {"维护", AdvertisedState::kMaintenance},
    {"停机", AdvertisedState::kStopped},
    {"未知状态", AdvertisedState::kUnknown},
}};

// UTF-8 continuation bytes have the form 10xxxxxx, so masking the top two bits and comparing with
// 0x80 finds them.
bool IsContinuationByte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}  // namespace

AdvertisedState StateOfLabel(std::string_view label) {
    for (const auto& [text, state] : kLabels) {
        if (label == text) {
            return state;
        }
    }
    // Matching is byte-exact, so surrounding whitespace or any other spelling falls to kOther.
    return AdvertisedState::kOther;
}

Colour StateColour(AdvertisedState state) {
    switch (state) {
        case AdvertisedState::kNormal:
            return kBlack;
        case AdvertisedState::kBusy:
            return kOrange;
        case AdvertisedState::kFull:
            return kRed;
        // kNone, kMaintenance, kStopped, kUnknown and kOther all land here and turn grey.
        default:
            return kGrey;
    }
}

std::string CapLabel(std::string_view label, std::size_t max_bytes) {
    if (label.size() <= max_bytes) {
        return std::string(label);
    }
    std::size_t end = max_bytes;
    // label[end] is the first byte cut off, and it exists because the label is longer than
    // max_bytes. Backing up past continuation bytes stops on a lead byte. For example, with max 64
    // and a three-byte character at bytes 63 to 65, end goes from 64 to 63 and 63 bytes are kept.
    while (end > 0 && IsContinuationByte(label[end])) {
        --end;
    }
    return std::string(label.substr(0, end));
}

}  // namespace quillark
