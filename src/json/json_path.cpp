#include "json/json_path.h"

#include <algorithm>

#include "json/json_text_cleanup.h"
#include "regex/pattern_object.h"
#include "text/gbk.h"

namespace quillark {
namespace {

// 1-based positions of `c` at character starts only (a trail byte of a
// double-byte character may have any value), found once so that a long path
// splits in linear time.
std::vector<long> PositionsOf(const std::string& path, char c) {
    std::vector<long> positions;
    for (size_t i = 0; i < path.size(); i += gbk::CharLength(path, i)) {
        if (path[i] == c) {
            positions.push_back(static_cast<long>(i) + 1);
        }
    }
    return positions;
}

// The first of `positions` at or after `start`, or -1.
long FirstFrom(const std::vector<long>& positions, long start) {
    auto found = std::lower_bound(positions.begin(), positions.end(), start);
    return found == positions.end() ? -1L : *found;
}

}  // namespace

std::vector<std::string> JsonPath::Split(std::string_view path) {
    const std::string p = path.find('\'') == std::string_view::npos
                              ? std::string(path)
                              : gbk::ReplaceAll(path, "''", "\"");
    const long length = static_cast<long>(p.size());
    const std::vector<long> dots = PositionsOf(p, '.');
    const std::vector<long> quotes = PositionsOf(p, '"');
    std::vector<std::string> segments;
    long start = 0;
    long dot = 0;
    bool done = false;
    while (!done) {
        dot = FirstFrom(dots, dot + 1);
        if (dot == -1) {
            dot = length + 1;
            done = true;
        }
        // One quote before the dot (since the segment's start) means the dot
        // lies inside a quoted stretch; two close it again.
        const long first_quote = FirstFrom(quotes, start + 1);
        const bool opened = first_quote != -1 && first_quote < dot;
        const long second_quote = opened ? FirstFrom(quotes, first_quote + 1) : -1;
        if (opened && (second_quote == -1 || second_quote >= dot)) {
            continue;
        }
        segments.push_back(JsonTextCleanup::StripQuotes(std::string_view(p).substr(
            static_cast<size_t>(start), static_cast<size_t>(dot - start - 1))));
        start = dot;
    }
    return segments;
}

std::string JsonPath::SeparateIndexes(std::string_view path) {
    PatternObject pattern;
    pattern.Create(R"(([^\.])(\[\d+\])(\.?))");
    return pattern.Replace(path, "$1.$2$3");
}

std::string JsonPath::JoinIndexes(std::string_view path) {
    PatternObject pattern;
    pattern.Create(R"(\.(\[\d+\]))");
    return pattern.Replace(path, "$1");
}

}  // namespace quillark
