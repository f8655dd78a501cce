/*
 * Tests the reference text parser that builds comparison trees. It splits objects into name and
 * value pairs and arrays into elements, and picks the top bracket. It reads names and values from
 * a loaded buffer by 1-based positions, checks balance and quotes, slices the buffer, queries
 * paths straight from text and cuts text between markers. The fixture is parameterised on the
 * clean-up engine, so every fixture test runs once natively and once with patterns, and both must
 * give the same results.
 */
#include "support/json_reference/json_text_parser.h"

#include <gtest/gtest.h>

#include "json/json_text_cleanup.h"
#include "platform/text/text_codec.h"

namespace quillark::testing {
namespace {

std::string Gbk(const char* utf8) {
    return TextCodec::Utf8ToGbk(utf8);
}

// Every behaviour must be the same whichever engine runs the clean-ups.
class JsonTextParserTest : public ::testing::TestWithParam<CleanupEngine> {
  protected:
    // Each instance builds its parser with the engine of the current parameter.
    JsonTextParserTest() : parser_(GetParam()) {}

    // Wraps SplitObject so tests can compare the returned pairs directly.
    std::vector<MemberPair> Members(const std::string& text) {
        std::vector<MemberPair> members;
        parser_.SplitObject(text, true, members);
        return members;
    }
    std::vector<std::string> Elements(const std::string& text) {
        std::vector<std::string> elements;
        parser_.SplitArray(text, true, elements);
        return elements;
    }

    JsonTextParser parser_;
};

INSTANTIATE_TEST_SUITE_P(Engines, JsonTextParserTest,
                         ::testing::Values(CleanupEngine::kNative, CleanupEngine::kPatterns));

// Delimiters inside strings do not split, and string values keep their quotes.
TEST_P(JsonTextParserTest, StringsHideTheirDelimiters) {
    EXPECT_EQ(Members(R"({"a": "x{[:,y", "b":2})"),
              (std::vector<MemberPair>{{"a", R"("x{[:,y")"}, {"b", "2"}}));
    EXPECT_EQ(Elements(R"(["]", "a,b"])"), (std::vector<std::string>{R"("]")", R"("a,b")"}));
}

TEST_P(JsonTextParserTest, EscapedQuotesAreMaskedAndRestored) {
    std::vector<MemberPair> members = Members(R"({"s":"a\"b","t":"c\\","u":"\u4e2d"})");
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(members[0].value, R"("a\''b")");
    JsonTextCleanup::RestoreQuotes(members[0].value);
    EXPECT_EQ(members[0].value, R"("a\"b")");  // restored in place
    EXPECT_EQ(members[1].value, R"("c\\")");   // the escaped backslash closes the string
    EXPECT_EQ(members[2].value, R"("\u4e2d")");
}

// A blank-only array has no elements, a trailing comma adds an empty element, and a nested
// container stays one element.
TEST_P(JsonTextParserTest, ArraysEmptyTrailingCommaAndNesting) {
    EXPECT_TRUE(Elements("[]").empty());
    EXPECT_TRUE(Elements("[ ]").empty());
    EXPECT_EQ(Elements("[1,2,]"), (std::vector<std::string>{"1", "2", ""}));
    EXPECT_EQ(Elements("[[1,2],{\"a\":[3]}]"), (std::vector<std::string>{"[1,2]", "{\"a\":[3]}"}));
    EXPECT_EQ(Members(R"({"o":{"p":[1,{"q":2}],"r":3},"s":4})"),
              (std::vector<MemberPair>{{"o", R"({"p":[1,{"q":2}],"r":3})"}, {"s", "4"}}));
}

TEST_P(JsonTextParserTest, WhiteSpaceAroundBracketsGoesButLineBreaksBeforeClosingBraceStay) {
    // The line break before the closing brace stays with the last value, giving "0\n". Tabs, CRLF
    // and blanks around brackets and commas go.
    EXPECT_EQ(Members("{\n  \"code\": 0\n}"), (std::vector<MemberPair>{{"code", "0\n"}}));
    EXPECT_EQ(Members("{\r\n\t\"a\" : [ 1 ] ,\r\n\t\"b\": \"x\"\r\n}"),
              (std::vector<MemberPair>{{"a", "[ 1 ]"}, {"b", "\"x\""}}));
    // Each element keeps the line break before it; its indentation is trimmed.
    EXPECT_EQ(Elements("[\n  1,\n  2\n]"), (std::vector<std::string>{"\n1", "\n2\n"}));
}

// SplitTop returns 0 when no bracket stands outside quotes, and then leaves kind as given.
// Otherwise it returns 1 for an object and 2 for an array, the stored kind numbers. The quoted "{"
// is passed over.
TEST_P(JsonTextParserTest, SplitTopPicksTheFirstBracketOutsideQuotes) {
    std::vector<MemberPair> members;
    std::vector<std::string> elements;
    JsonKind kind = JsonKind::kArray;
    EXPECT_EQ(parser_.SplitTop("no brackets \"[{\"", members, elements, kind), 0);
    EXPECT_EQ(kind, JsonKind::kArray);  // left as given
    kind = JsonKind::kPlain;
    EXPECT_EQ(parser_.SplitTop("\"{\" [1,2]", members, elements, kind), 2);
    EXPECT_EQ(kind, JsonKind::kArray);
    EXPECT_EQ(elements, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(parser_.SplitTop("{\"a\":[1]}", members, elements, kind), 1);
    EXPECT_EQ(kind, JsonKind::kObject);
    EXPECT_EQ(members, (std::vector<MemberPair>{{"a", "[1]"}}));
}

TEST_P(JsonTextParserTest, TruncatedAndUnbalancedTextYieldsWhatCouldBeCut) {
    // The last value runs to the end of the text, empty here.
    EXPECT_EQ(Members(R"({"a":1,"b":)"), (std::vector<MemberPair>{{"a", "1"}, {"b", ""}}));
    // A name with no colon yields no pair.
    EXPECT_EQ(Members(R"({"a":1,"b")"), (std::vector<MemberPair>{{"a", "1"}}));
    // An unclosed nested array leaves no member at all.
    EXPECT_EQ(Members(R"({"a":[1,2)"), (std::vector<MemberPair>{}));
    // The unclosed inner array is dropped and only the element before it is kept.
    EXPECT_EQ(Elements("[1,[2,3"), (std::vector<std::string>{"1"}));
    EXPECT_EQ(Members(R"({"a":1)"), (std::vector<MemberPair>{{"a", "1"}}));  // runs to the end
    EXPECT_TRUE(Members("").empty());
    EXPECT_TRUE(Elements("\"[\"").empty());
}

// Positions are 1-based. In {"a":[1} the name ends at the colon, position 5. A read that finds no
// end returns the sentinel text and sets the position to -1.
TEST_P(JsonTextParserTest, ReadersReturnTheSentinelWhenNoEndIsFound) {
    parser_.LoadText(R"({"a" 1})");
    int position = 0;
    EXPECT_EQ(parser_.ReadName(1, position), Gbk("超出"));
    EXPECT_EQ(position, -1);
    parser_.LoadText(R"({"a":[1})");
    EXPECT_EQ(parser_.ReadName(1, position), "a");
    EXPECT_EQ(position, 5);
    EXPECT_EQ(parser_.ReadValue(5, position), Gbk("超出"));
    EXPECT_EQ(position, -1);
}

TEST_P(JsonTextParserTest, LoadedBuffersHelpers) {
    // Positions: { 1, quotes at 2, 6, 8 and 12, the name's colon at 4, the member colon at 7, the
    // comma at 10 and } at 13. ReadName stops on the member colon at 7, and ReadValue keeps the
    // quotes and stops on the brace at 13.
    parser_.LoadText(R"({"a:b":"x,y"})");
    int position = 0;
    EXPECT_EQ(parser_.ReadName(1, position), "a:b");  // a colon inside the name is passed over
    EXPECT_EQ(position, 7);
    EXPECT_EQ(parser_.ReadValue(7, position), "\"x,y\"");
    EXPECT_EQ(position, 13);
    // IsBalanced needs matching brackets and an even number of quotes between the two positions. A
    // range that starts at -1 is rejected.
    EXPECT_TRUE(parser_.IsBalanced(1, 13));
    EXPECT_FALSE(parser_.IsBalanced(1, 14));  // the closing brace lies between
    EXPECT_TRUE(parser_.IsBalanced(0, 14));
    EXPECT_FALSE(parser_.IsBalanced(1, 9));  // three quotes between
    EXPECT_FALSE(parser_.IsBalanced(-1, 13));
    EXPECT_TRUE(parser_.QuotesEven(1, 7));
    EXPECT_FALSE(parser_.QuotesEven(1, 4));
    // Positions 2 to 6 hold "a:b" with its quotes. Passing false drops the quotes, and an end past
    // the text stops at the last byte.
    EXPECT_EQ(parser_.SliceSource(2, 6, true), "\"a:b\"");
    EXPECT_EQ(parser_.SliceSource(2, 6, false), "a:b");
    EXPECT_EQ(parser_.SliceSource(-1, 3, false), "{\"");  // cut to the text
    EXPECT_EQ(parser_.SliceSource(10, 99, true), ",y\"}");
}

// QueryPath reads a value straight from text without building a tree. The boolean picks zero-based
// indexes. A missing index, or a path that goes on past a plain value, gives empty text.
TEST_P(JsonTextParserTest, QueryPathReadsStraightFromText) {
    const std::string text = "{\"code\": 0, \"data\": {\"list\": [{\"n\": \" x\\\"y \"}]}}";
    // White space next to every double quote goes, inside strings too.
    EXPECT_EQ(parser_.QueryPath(text, "", false),
              "{\"code\": 0,\"data\":{\"list\":[{\"n\":\"x\\\"y\"}]}}");
    EXPECT_EQ(parser_.QueryPath(text, "code", false), "0");
    EXPECT_EQ(parser_.QueryPath(text, "data.list.[1].n", false), "x\\\"y");
    EXPECT_EQ(parser_.QueryPath(text, "data.list.[0].n", true), "x\\\"y");
    EXPECT_EQ(parser_.QueryPath(text, "data.list.[2].n", false), "");
    EXPECT_EQ(parser_.QueryPath(text, "code.deeper", false), "");
    EXPECT_EQ(parser_.QueryPath("[[1,2],[3]]", "[2].[1]", false), "3");
}

// DetectKind returns the kind of the first bracket and its 1-based position. A quote before any
// bracket gives kPlain at the quote's position, and text without either gives -1.
TEST(JsonTextParser, DetectKindFindsTheFirstBracketUnlessAQuoteComesFirst) {
    struct Case {
        const char* text;
        JsonKind kind;
        int position;
    } cases[] = {
        {"ab[{", JsonKind::kArray, 3},
        {"a\"[{", JsonKind::kPlain, 2},
        {"{\"", JsonKind::kObject, 1},
        {"plain", JsonKind::kPlain, -1},
    };
    for (const Case& c : cases) {
        int position = 0;
        EXPECT_EQ(JsonTextParser::DetectKind(c.text, position), c.kind) << c.text;
        EXPECT_EQ(position, c.position) << c.text;
    }
}

// Marks match regardless of case. On success, start is set just past the end mark: the ] of b is
// at 24 in this 25-byte text, so start becomes 25.
TEST(JsonTextParser, TextBetweenMarkers) {
    int start = 1;
    EXPECT_EQ(JsonTextParser::TextBetweenMarkers("var a = [1]; var b = [2];", "VAR B = [", "]",
                                                 start, false, 0, 0, false),
              "2");
    EXPECT_EQ(start, 25);
    start = 1;
    // A missing start mark starts at the beginning, a missing end mark runs to the end.
    EXPECT_EQ(JsonTextParser::TextBetweenMarkers("abc;def", "", ";", start, false, 0, 0, false),
              "abc");
    start = 1;
    EXPECT_EQ(JsonTextParser::TextBetweenMarkers("abc;def", ";", "", start, false, 0, 0, false),
              "def");
    EXPECT_EQ(start, static_cast<int>(Gbk("abc;def#Qelmar尾#").size()) + 1);
    start = 1;
    // Shifts move the cut; backwards takes the last start mark before the end mark.
    EXPECT_EQ(
        JsonTextParser::TextBetweenMarkers("<a><b>x</b>", "<", "</", start, true, 2, 0, false),
        "x");
    start = 1;
    // The second attempt drops double quotes from the marks ('' stands for one).
    EXPECT_EQ(JsonTextParser::TextBetweenMarkers("k=v;", "''k''=", ";", start, false, 0, 0, false),
              "v");
    start = 1;
    // When the start mark is not found, the result is empty and start keeps its value.
    EXPECT_EQ(JsonTextParser::TextBetweenMarkers("abc", "x", "c", start, false, 0, 0, false), "");
    EXPECT_EQ(start, 1);
}

// ProbeText parses a second text without touching the loaded buffer, so slices and reads still see
// the first text.
TEST(JsonTextParser, ProbeTextChangesNothing) {
    JsonTextParser parser;
    parser.LoadText(R"({"a:b":"x,y"})");
    parser.ProbeText("{\"a\":[1,{\"b\":2}]} [3]");
    EXPECT_EQ(parser.SliceSource(1, 13, true), R"({"a:b":"x,y"})");
    int position = 0;
    EXPECT_EQ(parser.ReadName(1, position), "a:b");
    EXPECT_EQ(position, 7);
}

}  // namespace
}  // namespace quillark::testing
