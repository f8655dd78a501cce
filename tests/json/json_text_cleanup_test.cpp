/*
 * Checks the native text clean-ups against known results and against the pattern-object reference.
 * The clean-ups are quote and blank stripping, line trimming, compaction, escaped-quote masking
 * and the GBK round-trip test. The same text always goes through both, first on hand-picked edge
 * cases and then on seeded random texts.
 */
#include "json/json_text_cleanup.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/text/text_codec.h"
#include "support/json_reference/json_pattern_cleanup.h"

namespace quillark {
namespace {

std::string Gbk(const char* utf8) {
    return TextCodec::Utf8ToGbk(utf8);
}

// The reference: the same clean-ups run by the pattern objects.
const testing::JsonPatternCleanup& Patterns() {
    static const testing::JsonPatternCleanup patterns;
    return patterns;
}

// Runs all three clean-ups on the same text through both engines.
void ExpectSameAsPatterns(const std::string& text) {
    const testing::JsonPatternCleanup& patterns = Patterns();
    EXPECT_EQ(JsonTextCleanup::StripQuotes(text), patterns.StripQuotes(text)) << text;
    EXPECT_EQ(JsonTextCleanup::TrimBlanks(text), patterns.TrimBlanks(text)) << text;
    EXPECT_EQ(JsonTextCleanup::CompactText(text), patterns.CompactText(text)) << text;
}

// StripQuotes removes quotes and the white space at each line's ends and before a quote; the
// full-width space counts as white space. TrimBlanks trims only line ends. CompactText drops the
// white space around braces, colons and quotes, but keeps the blanks inside the array and the CRLF
// before ].
TEST(JsonTextCleanup, KnownResults) {
    EXPECT_EQ(JsonTextCleanup::StripQuotes("\"abc\""), "abc");
    EXPECT_EQ(JsonTextCleanup::StripQuotes(Gbk("　\"中文\"\t")), Gbk("中文"));
    EXPECT_EQ(JsonTextCleanup::StripQuotes(" a\n b\""), "a\nb");  // every line
    EXPECT_EQ(JsonTextCleanup::StripQuotes("x \"y"), "xy");       // white space before a quote
    EXPECT_EQ(JsonTextCleanup::TrimBlanks("  1\n  }\t"), "1\n}");
    EXPECT_EQ(JsonTextCleanup::TrimBlanks("a  b"), "a  b");
    EXPECT_EQ(JsonTextCleanup::TrimBlanks("a \n b"), "a\nb");
    EXPECT_EQ(JsonTextCleanup::CompactText("{ \"a\" : [ 1 , 2 ] }\n"), "{\"a\":[ 1 , 2 ]}");
    EXPECT_EQ(JsonTextCleanup::CompactText("[1\r\n]"), "[1\r\n]");
}

// Only a quote preceded by an unescaped backslash becomes \'', and RestoreQuotes turns the masked
// text back into the input in place.
TEST(JsonTextCleanup, EscapedQuotesAreMaskedAndRestored) {
    struct Case {
        const char* text;
        const char* masked;
    } cases[] = {
        {R"("a\"b")", R"("a\''b")"},
        {R"("c\\")", R"("c\\")"},  // the escaped backslash closes the string
        {R"("\\\"")", R"("\\\''")"},
        {R"("\u4e2d")", R"("\u4e2d")"},
        {"no backslash \"", "no backslash \""},
    };
    for (const Case& c : cases) {
        std::string masked = JsonTextCleanup::MaskEscapedQuotes(c.text);
        EXPECT_EQ(masked, c.masked) << c.text;
        JsonTextCleanup::RestoreQuotes(masked);
        EXPECT_EQ(masked, c.text) << c.text;
    }
}

// A text is stable when it converts through GBK and back unchanged. Unstable texts are still
// compared with the patterns, because they take a slower path.
TEST(JsonTextCleanup, StableTextsAreThoseThatSurviveTheRoundTrip) {
    EXPECT_TRUE(JsonTextCleanup::IsRoundTripStable("plain ascii \x01\x7f"));
    EXPECT_TRUE(JsonTextCleanup::IsRoundTripStable(Gbk("艾欧尼亚　")));
    EXPECT_FALSE(JsonTextCleanup::IsRoundTripStable("\x81"));      // lone lead byte
    EXPECT_FALSE(JsonTextCleanup::IsRoundTripStable("\x81\x20"));  // invalid trail byte
    EXPECT_FALSE(JsonTextCleanup::IsRoundTripStable("\xff\xff"));
    for (const char* text : {"\x81", "\x81\x20\"", "\x80 \"", "\xff\"  \"", "\xa1\xa1\"x"}) {
        ExpectSameAsPatterns(text);
    }
}

TEST(JsonTextCleanup, EdgeCasesMatchThePatterns) {
    for (const char* text :
         {"", " ", "\"", "\"\"", " \" \" ", "\r\n \"\r\n\"", "\t\n\t", "a \n b", "\" \"\" \"",
          "] \"  [", "}\n\n{", "\v\f\"", "\"\v", " \xa1\xa1\"", "\xa1\xa1 [", "\xa1\xa1", "\r ",
          " \r", "a\r\n  \r\n", "\"\n\"", "x\"\t\"y",
          // A1 85 decodes to U+E50A, whose low byte is a line feed
          // (the stray 81 keeps the text off the byte path).
          "\xa1\x85\"x\x81", "\xa1\x85 \x81"}) {
        ExpectSameAsPatterns(text);
    }
}

// A fixed seed, and texts of 0 to 11 pieces that mix white space, brackets, GBK and invalid bytes.
TEST(JsonTextCleanup, RandomTextsMatchThePatterns) {
    const std::string pieces[] = {" ",       "\t",   "\n",   "\r",   "\v", "\"", "[",
                                  "]",       "{",    "}",    "a",    ",",  ":",  "\xa1\xa1",
                                  Gbk("中"), "\x81", "\x80", "\xff", "\\", "'"};
    std::mt19937 random(12345);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int length = static_cast<int>(random() % 12);
        for (int i = 0; i < length; ++i) {
            text += pieces[random() % std::size(pieces)];
        }
        ExpectSameAsPatterns(text);
    }
}

}  // namespace
}  // namespace quillark
