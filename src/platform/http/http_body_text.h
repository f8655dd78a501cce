#pragma once

#include <string>
#include <string_view>

namespace quillark {

// A response body as GBK text, decoded by the charset its Content-Type names.
class HttpBodyText {
  public:
    // UTF-8 (a leading byte-order mark dropped) when no charset is given or it
    // is unknown; gb2312 and its aliases read as the wider code page 936.
    static std::string Decode(std::string_view body, std::string_view content_type);
};

}  // namespace quillark
