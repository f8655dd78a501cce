#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillark {

// Dotted paths into a value tree, such as "[3].old_name" or "data.country":
// array elements are segments of their own ("[1]" or, zero-based, "[0]"), and
// a member name that contains a dot is written in double quotes (or between
// pairs of apostrophes, each pair standing for one double quote).
class JsonPath {
  public:
    // The segments of `path`, each cleaned as JsonTextCleanup::StripQuotes
    // cleans a value; a dot inside a quoted stretch does not split. A quoted
    // stretch left open drops the rest of the path. An empty path gives one
    // empty segment.
    static std::vector<std::string> Split(std::string_view path);
    // a[0].b becomes a.[0].b: every index gets a segment of its own.
    static std::string SeparateIndexes(std::string_view path);
    // a.[0].b becomes a[0].b.
    static std::string JoinIndexes(std::string_view path);
};

}  // namespace quillark
