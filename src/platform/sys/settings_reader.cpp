/*
 * Splits settings text into lines and hands the key and value of each line in the requested
 * section to the visitor. Reading stops at the first line that is malformed or that the visitor
 * rejects. Each header line switches in_section on or off, so a section named twice contributes
 * both of its parts.
 */
#include "platform/sys/settings_reader.h"

#include <sstream>

#include "text/ascii.h"

namespace quillark {
namespace {

// A line read from a file written on Windows keeps its CR.
constexpr std::string_view kLineBlanks = " \t\r";

std::string_view Trim(std::string_view text) {
    return ascii::Trim(text, kLineBlanks);
}

}  // namespace

Result<void> SettingsReader::Read(std::string_view text, const std::string& path,
                                  const Section& section, const Visitor& visit) {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.starts_with(kByteOrderMark)) {
        text.remove_prefix(kByteOrderMark.size());
    }
    std::istringstream in{std::string(text)};
    bool in_section = section.includes_lines_before_any_section;
    int number = 0;
    // number counts every line, comments and blanks included, so messages point at the line as an
    // editor shows it.
    for (std::string raw; std::getline(in, raw);) {
        ++number;
        const std::string_view line = Trim(raw);
        if (line.empty() || line[0] == '#' || line[0] == ';') {
            continue;
        }
        const std::string where = path + ", line " + std::to_string(number);
        if (line.front() == '[') {
            const bool closed = line.back() == ']';
            if (!closed && section.reports_unclosed_headers) {
                return Fail(where + ": a section name needs its closing ']'");
            }
            // An unclosed header, when tolerated, switches the section off: after "[probe" the
            // following lines are skipped until the next header.
            in_section =
                closed && ascii::Lower(Trim(line.substr(1, line.size() - 2))) == section.name;
            continue;
        }
        if (!in_section) {
            continue;  // other parts', other programs' or later versions' settings
        }
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            return Fail(where + ": expected KEY = VALUE");
        }
        // Only the first '=' splits the line, so a value may contain more: "url = a=b" gives the
        // key url and the value a=b.
        const Line entry{ascii::Lower(Trim(line.substr(0, equals))),
                         std::string(Trim(line.substr(equals + 1))), number, where};
        if (Result<void> visited = visit(entry); !visited.Ok()) {
            return visited;
        }
    }
    return {};
}

}  // namespace quillark
