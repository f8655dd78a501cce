/*
 * Checks that KindOf decides a kind from the first byte alone, and that the kinds keep the numbers
 * they are stored with.
 */
#include "json/json_kind.h"

#include <gtest/gtest.h>

namespace quillark {
namespace {

// A leading blank or a leading quote gives kPlain, even when a bracket follows.
TEST(JsonKind, KindOfReadsTheFirstByteOnly) {
    struct Case {
        const char* text;
        JsonKind kind;
    } cases[] = {
        {"[1]", JsonKind::kArray}, {"{}", JsonKind::kObject},   {" {}", JsonKind::kPlain},
        {"", JsonKind::kPlain},    {"\"[\"", JsonKind::kPlain},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KindOf(c.text), c.kind) << c.text;
    }
}

// These numbers appear in stored node lists and in the k field of node descriptions, so they must
// not change.
TEST(JsonKind, NumbersAreTheStoredOnes) {
    EXPECT_EQ(static_cast<int>(JsonKind::kPlain), 0);
    EXPECT_EQ(static_cast<int>(JsonKind::kObject), 1);
    EXPECT_EQ(static_cast<int>(JsonKind::kArray), 2);
}

}  // namespace
}  // namespace quillark
