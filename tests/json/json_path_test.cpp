/*
 * Checks that paths split into segments, and that indexes written straight after a name are
 * separated and joined.
 */
#include "json/json_path.h"

#include <gtest/gtest.h>

namespace quillark {
namespace {

// Segments are trimmed. A name quoted with " or '' keeps its dots, a trailing dot adds an empty
// segment, and an unclosed quoted segment is dropped.
TEST(JsonPath, SplitCases) {
    struct Case {
        const char* path;
        std::vector<std::string> segments;
    } cases[] = {
        {"data.country", {"data", "country"}},
        {"[3].old_name", {"[3]", "old_name"}},
        {"\"a.b\".c", {"a.b", "c"}},
        {"''a.b''.c", {"a.b", "c"}},
        {"a.", {"a", ""}},
        {"", {""}},
        {"a.\"b.c", {"a"}},  // the unclosed quoted segment is dropped
        {"\"x.y", {}},
        {" a . b ", {"a", "b"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JsonPath::Split(c.path), c.segments) << c.path;
    }
}

// SeparateIndexes adds a dot before a bracket that follows a name, and JoinIndexes removes it
// again.
TEST(JsonPath, IndexesSeparatedAndJoined) {
    struct Case {
        const char* joined;
        const char* separated;
    } separate_cases[] = {
        {"a[0].b", "a.[0].b"},
        {"[0].b", "[0].b"},
        {"a[0][1]", "a.[0][1]"},  // matches do not overlap
    };
    for (const Case& c : separate_cases) {
        EXPECT_EQ(JsonPath::SeparateIndexes(c.joined), c.separated) << c.joined;
    }
    EXPECT_EQ(JsonPath::JoinIndexes("a.[0].b"), "a[0].b");
}

}  // namespace
}  // namespace quillark
