#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "support/result.h"

namespace quillark {

// Reads the lines of one section of the settings file, in the file's
// format: a UTF-8 byte-order mark skipped, every line trimmed of blanks,
// blank lines and those starting with '#' or ';' skipped, "[name]" starting
// a section (names compared without regard to ASCII case), and every other
// line "key = value". Each part of the program reads its own section with
// it, so that they all agree on the format.
class SettingsReader {
  public:
    struct Line {
        std::string key;    // ASCII lower-case
        std::string value;  // trimmed; may be empty
        int number = 0;     // from 1
        std::string where;  // "PATH, line N", for messages
    };
    // Called for each line of the section in order; a failure stops the
    // reading with its reason.
    using Visitor = std::function<Result<void>(const Line& line)>;

    struct Section {
        std::string_view name;  // lower-case
        // The lines before the first section header count as this section's.
        bool includes_lines_before_any_section = false;
        // A header without its closing ']' is an error (one reader of the
        // file reports it; the others count it as a section of no one's).
        bool reports_unclosed_headers = false;
    };

    // A failure ("PATH, line N: ...") for a line of the section that is not
    // "key = value", an unclosed header when asked, or a line the visitor
    // refuses.
    static Result<void> Read(std::string_view text, const std::string& path, const Section& section,
                             const Visitor& visit);
};

}  // namespace quillark
