#include "catalogue/server_location_lookup.h"

#include <cstdint>

#include "catalogue/service_failure.h"
#include "http/request_pool.h"
#include "json/json_document.h"
#include "platform/text/gbk_literal.h"
#include "platform/text/text_codec.h"
#include "text/gbk.h"

namespace quillark {

using namespace literals;

// LocateHosts in the loader counts a region as located only when its line differs from this one.
const std::string& ServerLocationLookup::FailedLocation() {
    return "获取地理位置失败!"_gbk;
}

namespace {

// What one pool request hands back to the calling thread: the address it asked about, its result
// line and how its exchange ended.
struct Located {
    std::optional<std::string> address;  // nothing: not asked
    std::string location;
    HttpFetchResult outcome;
};

}  // namespace

// Uses a fresh request and drops the outcome, so a failed exchange shows only as the
// failed-location line, never as a reason.
std::string ServerLocationLookup::LookupServerLocation(std::string_view address) const {
    HttpRequest request(cookies_);
    HttpFetchResult outcome;
    return Ask(request, address, outcome);
}

std::string ServerLocationLookup::LookupServerLocations(const std::vector<std::string>& addresses,
                                                        const OnLocation& on_location) const {
    RequestPool requests(limits_.max_in_flight, cookies_);
    return LookupServerLocations(addresses, on_location, requests);
}

std::string ServerLocationLookup::LookupServerLocations(const std::vector<std::string>& addresses,
                                                        const OnLocation& on_location,
                                                        RequestPool& requests) const {
    // Wraps the vector as an AddressOf that gives every index its address, so no lookup is
    // skipped.
    return LookupServerLocations(
        addresses.size(), [&](std::size_t i) { return std::optional(addresses[i]); }, on_location,
        requests);
}

std::string ServerLocationLookup::LookupServerLocations(std::size_t count,
                                                        const AddressOf& address_of,
                                                        const OnLocation& on_location,
                                                        RequestPool& requests) const {
    std::string failure;
    requests.Run<Located>(
        count,
        [&](std::size_t i, HttpRequest& request) {
            Located located;
            located.address = address_of(i);
            if (located.address) {
                located.location = Ask(request, *located.address, located.outcome);
            }
            return located;
        },
        [&](std::size_t i, Located located) {
            // An index whose address came back empty is neither asked nor reported: on_location is
            // not called for it and it can set no failure.
            if (!located.address) {
                return;
            }
            if (ServiceRequestFailed(located.outcome) && failure.empty()) {
                failure = DescribeServiceFailure("无法查询服务器位置", located.outcome,
                                                 url_prefix_ + *located.address, limits_);
            }
            // A failed exchange is still handed on, with whatever line its body gave, so the
            // caller's row still gets a line.
            on_location(i, std::move(located.location));
        });
    return failure;
}

// Whatever the status, a completed exchange's body is the answer; a failed
// exchange reads as an empty answer, which describes as a failed lookup.
std::string ServerLocationLookup::Ask(HttpRequest& request, std::string_view address,
                                      HttpFetchResult& outcome) const {
    request.SetLimits(limits_);
    request.Open("GET", url_prefix_ + std::string(address));
    request.Send();
    outcome = request.Outcome();
    return DescribeAnswer(request.ResponseText());
}

std::string ServerLocationLookup::DescribeAnswer(std::string_view answer) {
    JsonDocument document;
    document.Parse(UnescapeUnicode(answer), false);
    if (document.GetText("code") != "0") {
        return FailedLocation();
    }
    // Members come out as GBK because the escapes were decoded to GBK before parsing.
    return document.GetText("data.country") + document.GetText("data.area") + " - " +
           document.GetText("data.region") + document.GetText("data.city") +
           document.GetText("data.county") + document.GetText("data.isp");
}

std::string ServerLocationLookup::UnescapeUnicode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    long pos = 1;
    while (true) {
        long b = gbk::Find(text, "\\u", pos);
        if (b == -1) {
            break;
        }
        out.append(text.substr(static_cast<size_t>(pos - 1), static_cast<size_t>(b - pos)));
        out.append(DecodeUnicodeEscape(text.substr(static_cast<size_t>(b - 1), 6)));
        pos = b + 6;
    }
    if (static_cast<size_t>(pos - 1) < text.size()) {
        out.append(text.substr(static_cast<size_t>(pos - 1)));
    }
    return gbk::ReplaceAll(out, "\\/", "/");
}

std::string ServerLocationLookup::DecodeUnicodeEscape(std::string_view escape) {
    if (escape.substr(0, 2) != "\\u") {
        return std::string(escape);
    }
    // Not a strict hex reader: letters beyond F count on (G is 16), and any
    // other byte adds its signed value. Unsigned arithmetic keeps the shifts
    // defined; the result is read back as a signed 32-bit value.
    uint32_t value = 0;
    for (char c : escape.substr(2)) {
        int32_t digit;
        if (c >= '0' && c <= '9') {
            digit = c - 48;
        } else if (c >= 'A' && c <= 'Z') {
            digit = c - 55;
        } else if (c >= 'a' && c <= 'z') {
            digit = c - 87;
        } else {
            // Any other byte counts with its sign, as the escapes this reads were
            // written by a decoder that did the same.
            digit = static_cast<signed char>(c);  // NOLINT(bugprone-signed-char-misuse)
        }
        value = (value << 4) + static_cast<uint32_t>(digit);
    }
    if (static_cast<int32_t>(value) < 255) {
        return std::string(escape);
    }
    // The value's four bytes, low first, form two little-endian UTF-16 units. 0x4E2D gives 2D 4E
    // 00 00, so the second unit is NUL and only one character is converted.
    const char bytes[4] = {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
                           static_cast<char>((value >> 16) & 0xFF),
                           static_cast<char>((value >> 24) & 0xFF)};
    return Utf16ToGbText(std::string_view(bytes, 4));
}

std::string ServerLocationLookup::Utf16ToGbText(std::string_view bytes) {
    // Only the code units inside the buffer are read, up to the first NUL unit.
    std::u16string units;
    // A trailing odd byte is ignored, because each step needs two bytes.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        char16_t unit = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                              (static_cast<unsigned char>(bytes[i + 1]) << 8));
        if (unit == 0) {
            break;
        }
        units.push_back(unit);
    }
    return TextCodec::Utf16ToGbkPrefix(units);
}

}  // namespace quillark
