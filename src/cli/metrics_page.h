#pragma once

#include <memory>
#include <string>
#include <utility>

namespace quillark {

// One rendering of the metrics as the server sends it: the text and, made
// once with it, its gzip form. Immutable once made, so that every connection
// sends the same bytes without a copy and a scrape costs no rendering.
class MetricsPage {
  public:
    // Compresses `text` once, here.
    static std::shared_ptr<const MetricsPage> Make(std::string text);

    const std::string& Text() const { return text_; }
    // The text in gzip format; nothing when zlib could not compress it (the
    // text is then sent as it is).
    const std::string& Gzipped() const { return gzipped_; }

  private:
    MetricsPage(std::string text, std::string gzipped)
        : text_(std::move(text)), gzipped_(std::move(gzipped)) {}

    const std::string text_;
    const std::string gzipped_;
};

}  // namespace quillark
