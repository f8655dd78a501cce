#include "cli/metrics_page.h"

#include <zlib.h>

namespace quillark {
namespace {

// `text` in gzip format, or nothing when zlib fails.
std::string Gzip(const std::string& text) {
    z_stream stream{};
    constexpr int kGzipWindowBits = 15 + 16;
    constexpr int kMemoryLevel = 8;
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, kMemoryLevel,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
        return {};
    }
    // The page is far below 4 GiB, the most a Windows uLong holds.
    std::string out(deflateBound(&stream, static_cast<uLong>(text.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) {
        return {};
    }
    out.shrink_to_fit();
    return out;
}

}  // namespace

std::shared_ptr<const MetricsPage> MetricsPage::Make(std::string text) {
    std::string gzipped = Gzip(text);
    return std::shared_ptr<const MetricsPage>(new MetricsPage(std::move(text), std::move(gzipped)));
}

}  // namespace quillark
