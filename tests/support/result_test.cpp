/*
 * Checks that Result holds either a value or a failure reason, built implicitly from a plain value
 * or from Fail, for void, empty and move-only payloads alike.
 */
#include "support/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace quillark {
namespace {

// Half(8) turns the plain int 4 into a success; Half(7) turns Fail into a failure whose reason is
// "7 is odd".
Result<int> Half(int number) {
    if (number % 2 != 0) {
        return Fail(std::to_string(number) + " is odd");
    }
    return number / 2;
}

TEST(Result, CarriesTheValueOrTheReason) {
    const Result<int> half = Half(8);
    ASSERT_TRUE(half.Ok());
    EXPECT_EQ(half.Value(), 4);

    const Result<int> odd = Half(7);
    ASSERT_FALSE(odd.Ok());
    EXPECT_EQ(odd.Reason(), "7 is odd");
}

TEST(Result, NothingButSuccessOrFailure) {
    const Result<void> done;
    EXPECT_TRUE(done.Ok());
    const Result<void> refused = Fail("the port is taken: choose another");
    ASSERT_FALSE(refused.Ok());
    EXPECT_EQ(refused.Reason(), "the port is taken: choose another");
}

// A value that is itself "nothing" (a missing file) is a success, not a failure.
TEST(Result, AnEmptyValueIsStillASuccess) {
    const Result<std::optional<std::string>> missing = std::nullopt;
    ASSERT_TRUE(missing.Ok());
    EXPECT_FALSE(missing.Value().has_value());

    const Result<std::string> empty = std::string();
    ASSERT_TRUE(empty.Ok());
    EXPECT_EQ(empty.Value(), "");
}

TEST(Result, MovesAValueThatCannotBeCopied) {
    Result<std::unique_ptr<int>> made = std::make_unique<int>(3);
    ASSERT_TRUE(made.Ok());
    // Value is called on an rvalue so the unique_ptr can be moved out, since a unique_ptr cannot
    // be copied.
    const std::unique_ptr<int> taken = std::move(made).Value();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(*taken, 3);
}

}  // namespace
}  // namespace quillark
