#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/http_request.h"
#include "http/request_pool.h"
#include "platform/http/http_fetch_result.h"

namespace quillark {

// Where a region's host stands: asks the IP-location service about one
// address and joins its answer into one line, "country area - region city
// county isp", or "获取地理位置失败!".
class ServerLocationLookup {
  public:
    using OnLocation = std::function<void(std::size_t index, std::string location)>;
    // The address of the index-th lookup, given when a request is free to
    // ask about it; it may wait for the address to be known. Nothing skips
    // the lookup (the run is stopping).
    using AddressOf = std::function<std::optional<std::string>(std::size_t index)>;

    // The largest answer accepted: one address's location is a few hundred
    // bytes, and up to 16 answers are read at once.
    static constexpr std::size_t kMaxAnswerBytes = std::size_t{64} << 10;

    // The result line of a failed lookup (GBK).
    static const std::string& FailedLocation();

    // `url_prefix` is the service URL up to and including "ip=". The requests
    // share `cookies` (optional), which must outlive the lookup.
    explicit ServerLocationLookup(std::string url_prefix, HttpLimits limits = {},
                                  SharedCookies* cookies = nullptr)
        : url_prefix_(std::move(url_prefix)), limits_(limits), cookies_(cookies) {
        limits_.max_body_bytes = std::min(limits_.max_body_bytes, kMaxAnswerBytes);
    }

    // Blocks for one HTTP request.
    std::string LookupServerLocation(std::string_view address) const;
    // Asks about every address at once (at most the limits' bound in flight,
    // each of those over one reused connection) and hands each result line to `on_location`
    // with the address's index, on the calling thread, as it arrives. Gives
    // why the service could not be asked, with the first failing address, in
    // the user's words; empty when every request completed.
    std::string LookupServerLocations(const std::vector<std::string>& addresses,
                                      const OnLocation& on_location) const;
    // The same on `requests`, whose threads the caller keeps for later lookups.
    std::string LookupServerLocations(const std::vector<std::string>& addresses,
                                      const OnLocation& on_location, RequestPool& requests) const;
    // The same for `count` addresses given one by one by `address_of`, for
    // addresses still being found while the first are asked about.
    std::string LookupServerLocations(std::size_t count, const AddressOf& address_of,
                                      const OnLocation& on_location, RequestPool& requests) const;

    // The result line for one answer of the service (GBK text).
    static std::string DescribeAnswer(std::string_view answer);

    // Decodes the \uXXXX escapes of `text` whose value is 255 or more into GBK
    // (a character GBK lacks disappears); smaller ones stay as written. Then
    // every \/ becomes /.
    static std::string UnescapeUnicode(std::string_view text);
    // One escape ("\u" and normally four hex digits) as GBK text, or the escape unchanged.
    static std::string DecodeUnicodeEscape(std::string_view escape);
    // Little-endian UTF-16 code units as GBK, up to the first NUL or the first
    // character GBK cannot represent.
    static std::string Utf16ToGbText(std::string_view bytes);

  private:
    // One request's result line; `outcome` receives how the exchange ended.
    std::string Ask(HttpRequest& request, std::string_view address, HttpFetchResult& outcome) const;

    std::string url_prefix_;
    HttpLimits limits_;
    SharedCookies* cookies_;
};

}  // namespace quillark
