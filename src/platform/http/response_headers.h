#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillark {

// The headers of one HTTP response as the transport hands them over, a line
// at a time: the status line, header lines, the blank line that ends them,
// then (for a chunked body) trailers, which are not kept. A new status line
// (an interim 1xx answer, a redirect) starts over.
class ResponseHeaders {
  public:
    // Header lines kept at the most, in bytes: a hostile server cannot make
    // the program hold more.
    static constexpr std::size_t kMaxBytes = std::size_t{256} << 10;

    enum class Taken {
        kHeader,       // a header line, kept (or a trailer, dropped)
        kNewResponse,  // a status line: what was kept before is gone
        kEnd,          // the blank line after the headers
        kTooLarge,     // over kMaxBytes: nothing of it kept, the exchange must fail
    };

    // One line as received, with or without its CR LF.
    Taken Take(std::string_view line);
    void Clear();

    // The header lines so far, each ended by CR LF; no status line.
    const std::string& All() const { return lines_; }
    // The status line's reason phrase ("OK" of "HTTP/1.1 200 OK").
    const std::string& StatusText() const { return status_text_; }
    // The value of the first header of that name (letter case aside),
    // without blanks around it; empty when there is none.
    std::string Value(std::string_view name) const;

  private:
    std::string lines_;
    std::string status_text_;
    bool complete_ = false;
};

}  // namespace quillark
