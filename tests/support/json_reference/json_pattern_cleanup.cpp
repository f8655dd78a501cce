#include "support/json_reference/json_pattern_cleanup.h"

#include "platform/text/gbk_literal.h"
#include "text/gbk.h"

namespace quillark::testing {

using namespace quillark::literals;

namespace {

// The expressions are written with two apostrophes where they need a double
// quote, which keeps them readable here; they are compiled with the double
// quote put back. The wide blank is the full-width space.
std::string Unquoted(std::string_view stored) {
    return gbk::ReplaceAll(stored, "''", "\"");
}

const std::string& QuoteTrimSource() {
    return R"([\s　]+''|''[\s　]+|^[ 　''\t]+|[ 　''\t]+$)"_gbk;
}
const std::string& BlankTrimSource() {
    return R"(^[ 　\t]+|[ 　\t]+$)"_gbk;
}
const std::string& SpaceBeforeSource() {
    return R"([\s　]+(\[|{|''))"_gbk;
}
const std::string& SpaceAfterSource() {
    return R"((\]|}|'')[\s　]+)"_gbk;
}

}  // namespace

JsonPatternCleanup::JsonPatternCleanup() {
    quote_trim_pattern_.Create(Unquoted(QuoteTrimSource()));
    blank_trim_pattern_.Create(Unquoted(BlankTrimSource()));
    space_before_pattern_.Create(Unquoted(SpaceBeforeSource()));
    space_after_pattern_.Create(Unquoted(SpaceAfterSource()));
}

std::string JsonPatternCleanup::StripQuotes(std::string_view text) const {
    return quote_trim_pattern_.Replace(text);
}

std::string JsonPatternCleanup::TrimBlanks(std::string_view text) const {
    return blank_trim_pattern_.Replace(text);
}

std::string JsonPatternCleanup::CompactText(std::string_view text) const {
    return space_after_pattern_.Replace(space_before_pattern_.Replace(text, "$1"), "$1");
}

}  // namespace quillark::testing
