#include "platform/sys/settings_reader.h"

#include <sstream>

namespace quillark {
namespace {

std::string_view Trim(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r";
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::string AsciiLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

}  // namespace

bool SettingsReader::Read(std::string_view text, const std::string& path, const Section& section,
                          const Visitor& visit, std::string& error) {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.starts_with(kByteOrderMark)) {
        text.remove_prefix(kByteOrderMark.size());
    }
    std::istringstream in{std::string(text)};
    bool in_section = section.includes_lines_before_any_section;
    int number = 0;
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
                error = where + ": a section name needs its closing ']'";
                return false;
            }
            in_section =
                closed && AsciiLower(Trim(line.substr(1, line.size() - 2))) == section.name;
            continue;
        }
        if (!in_section) {
            continue;  // other parts', other programs' or later versions' settings
        }
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            error = where + ": expected KEY = VALUE";
            return false;
        }
        const Line entry{AsciiLower(Trim(line.substr(0, equals))),
                         std::string(Trim(line.substr(equals + 1))), number, where};
        if (!visit(entry, error)) {
            return false;
        }
    }
    return true;
}

}  // namespace quillark
