/*
 * Tests the JSON document reader against fixed expectations and against a level-by-level reference
 * tree builder. Parse turns text into a flat node list with a root named JSON. GetText and
 * GetCount read that list by dotted paths, one-based or zero-based, and SetText, Assign and copies
 * change or replace it. The helpers below turn a node list into one line per node, so the fast
 * tree and the reference tree can be compared as plain strings. Worker threads check very deep
 * nesting and that the pending-events hook runs only on the thread that installed it.
 */
#include "json/json_document.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "platform/sys/pending_events_hook.h"
#include "platform/text/text_codec.h"
#include "support/json_reference/json_reference_tree_builder.h"

namespace quillark {
namespace {

// Converts a UTF-8 literal to GBK bytes, so expectations hold the same bytes that the document
// parses.
std::string Gbk(const char* utf8) {
    return TextCodec::Utf8ToGbk(utf8);
}

// Copies the collection's nodes in list order; index 0 of the vector is the root.
std::vector<ValueNode> Nodes(const ValueCollection& values) {
    std::vector<ValueNode> nodes;
    values.CopyNodes(nodes);
    return nodes;
}

std::vector<ValueNode> Nodes(const JsonDocument& document) {
    return Nodes(document.CopyValues());
}

// Builds one line per node: name, kind as its stored number (k), level (l), child count (c),
// ordinal among siblings (o) and the value in brackets. Any difference in shape or text then shows
// up as a differing line.
std::string Describe(const std::vector<ValueNode>& nodes) {
    std::string out;
    for (const ValueNode& node : nodes) {
        out += node.name + " k" + std::to_string(static_cast<int>(node.kind)) + " l" +
               std::to_string(node.level) + " c" + std::to_string(node.child_count) + " o" +
               std::to_string(node.ordinal) + " [" + node.value + "]\n";
    }
    return out;
}

// The fast build must give exactly the tree of the level-by-level reference
// with the pattern objects doing the clean-ups.
void ExpectSameTree(const std::string& text, bool zero_based = false) {
    JsonDocument fast;
    fast.Parse(text, zero_based);
    ValueCollection reference;
    testing::JsonReferenceTreeBuilder(testing::CleanupEngine::kPatterns)
        .Build(text, zero_based, reference);
    // The input text is streamed on failure, because random texts would otherwise be hard to
    // identify.
    EXPECT_EQ(Describe(Nodes(fast)), Describe(Nodes(reference))) << "text: " << text;
}

// A two-element array of three-member objects, read both one-based and zero-based below.
const char* const kCatalogue = R"([
  {"old_name": "a", "new_name": "A", "domain": "a.example"},
  {"old_name": "b", "new_name": "B", "domain": "b.example"}
])";

// One-based: [1] and [2] exist, so [0] and [3] both miss and give empty text. GetCount("") is the
// root's child count and GetCount("[1]") is the member count of the first object.
TEST(JsonDocument, CatalogueArrayOneBased) {
    JsonDocument document;
    document.Parse(kCatalogue, false);
    EXPECT_EQ(document.GetCount(""), 2);
    EXPECT_EQ(document.GetText("[1].old_name"), "a");
    EXPECT_EQ(document.GetText("[2].old_name"), "b");
    EXPECT_EQ(document.GetText("[2].domain"), "b.example");
    EXPECT_EQ(document.GetText("[3].old_name"), "");
    EXPECT_EQ(document.GetText("[0].old_name"), "");
    EXPECT_EQ(document.GetText("[1].Old_name"), "");  // case-sensitive
    EXPECT_EQ(document.GetCount("[1]"), 3);
}

TEST(JsonDocument, CatalogueArrayZeroBased) {
    JsonDocument document;
    document.Parse(kCatalogue, true);
    EXPECT_EQ(document.GetText("[0].old_name"), "a");
    EXPECT_EQ(document.GetText("[1].old_name"), "b");
    // Element names are stored in the chosen base, so the first element is named [0] here.
    std::vector<ValueNode> nodes = Nodes(document);
    EXPECT_EQ(nodes[1].name, "[0]");
    // Zero-based reads insert the missing dot before an index.
    document.Parse(R"({"list":[{"n":1},{"n":2}]})", true);
    EXPECT_EQ(document.GetText("list[1].n"), "2");
    // Without normalisation, list[1] is looked up as one name that does not exist, so the count is
    // 0.
    EXPECT_EQ(document.GetCount("list[1]"), 0);  // counting never normalises
}

TEST(JsonDocument, LocationObject) {
    JsonDocument document;
    document.Parse("{\"code\":0,\"data\":{\"country\":\"x\",\"isp\":\"\"}}", false);
    EXPECT_EQ(document.GetText("code"), "0");
    EXPECT_EQ(document.GetText("data.country"), "x");
    EXPECT_EQ(document.GetText("data.isp"), "");
    EXPECT_EQ(document.GetText("data.city"), "");
    // Starting at -5 shows whether GetCount writes the node index. In list order the root is 1,
    // code is 2 and data is 3, which matches the two expectations below.
    int node = -5;
    EXPECT_EQ(document.GetCount("data", node), 2);
    EXPECT_EQ(node, 3);
    EXPECT_EQ(document.CopyValues().NodeName(node), "data");
    node = -5;
    EXPECT_EQ(document.GetCount("code", node), 0);
    EXPECT_EQ(node, 2);
    node = -5;
    EXPECT_EQ(document.GetCount("nothing", node), 0);
    EXPECT_EQ(node, -5);  // not written
    // An empty path returns the root's whole stored text.
    EXPECT_EQ(document.GetText(""), "{\"code\":0,\"data\":{\"country\":\"x\",\"isp\":\"\"}}");
}

// Only blanks are trimmed from a value, so the line break before the closing brace stays with the
// last member, whether LF or CRLF. Node 2 is data, and its stored text keeps its CRLF but loses
// its indentation.
TEST(JsonDocument, PrettyPrintedNumberKeepsItsLineBreak) {
    JsonDocument document;
    document.Parse("{\n  \"code\": 0\n}");
    EXPECT_EQ(document.GetText("code"), "0\n");
    document.Parse("{\r\n  \"data\": {\r\n    \"n\": 5\r\n  }\r\n}");
    EXPECT_EQ(document.GetText("data.n"), "5\r\n");
    EXPECT_EQ(document.CopyValues().NodeValue(2), "{\"n\": 5\r\n}");
}

// Nodes are root 1, "a.b" 2, c 3, s 4, q 5 and u 6. A name containing a dot must be quoted with "
// or '' in a path, and PathOf quotes it back. Stored string values keep escaped quotes masked as
// \'' and the unicode escapes raw. GetText drops the outer quotes and blanks and restores the
// masked quotes.
TEST(JsonDocument, DottedNamesQuotesAndEscapes) {
    JsonDocument document;
    document.Parse(R"({"a.b":{"c":1},"s":"  padded  ","q":"say \"hi\" now","u":"\u4e2d\/"})");
    EXPECT_EQ(document.GetText("\"a.b\".c"), "1");
    EXPECT_EQ(document.GetText("''a.b''.c"), "1");
    EXPECT_EQ(document.GetText("a.b.c"), "");
    EXPECT_EQ(document.PathOf(3), "\"a.b\".c");
    EXPECT_EQ(document.PathOf(2), "\"a.b\"");
    EXPECT_EQ(document.PathOf(1), "");
    EXPECT_EQ(document.GetText("s"), "padded");
    EXPECT_EQ(document.GetText("q"), R"(say \"hi\" now)");
    EXPECT_EQ(document.GetText("u"), R"(\u4e2d\/)");
    EXPECT_EQ(document.CopyValues().NodeValue(5), R"("say \''hi\'' now")");
}

// Lookups walk in list order, so the earlier of two same-named members wins, and b.a is found only
// inside b.
TEST(JsonDocument, DuplicateNamesFindTheFirst) {
    JsonDocument document;
    document.Parse(R"({"a":1,"b":{"a":3},"a":2})");
    EXPECT_EQ(document.GetText("a"), "1");
    EXPECT_EQ(document.GetText("b.a"), "3");
}

// Before any Parse there is no root, so GetCount gives -1. After Parse the root always exists.
// Text without brackets becomes a childless object root whose text loses the white space next to
// double quotes, but keeps its outer blanks.
TEST(JsonDocument, BeforeParseAndWithoutBrackets) {
    JsonDocument document;
    EXPECT_EQ(document.GetText("a"), "");
    EXPECT_EQ(document.GetText(""), "");
    EXPECT_EQ(document.GetCount(""), -1);
    document.Parse("");
    EXPECT_EQ(document.GetCount(""), 0);
    document.Parse("  plain \"text\" here ");
    EXPECT_EQ(document.GetCount(""), 0);
    EXPECT_EQ(document.GetText("x"), "");
    EXPECT_EQ(document.GetText(""), "  plain\"text\"here ");
    EXPECT_EQ(document.CopyValues().NodeKind(1), JsonKind::kObject);
    // A path that splits to nothing addresses the root too.
    EXPECT_EQ(document.GetText("\"x.y"), "  plain\"text\"here ");
}

// Nodes: root 1, [1] 2, n 3, m 4, [2] 5. With a start node, the first path segment is replaced by
// that node, whatever it says. So "[1].n.m" from node 5 reads the second m, "x.n" reads the second
// n, and a one-segment path addresses only the start node, which gives empty text.
TEST(JsonDocument, StartNodeSkipsTheLeadingSegments) {
    JsonDocument document;
    document.Parse(R"([{"n":{"m":1}},{"n":{"m":2}}])");
    const int second = 5;  // JSON, [1], n, m, [2]
    ASSERT_EQ(document.CopyValues().NodeName(second), "[2]");
    EXPECT_EQ(document.GetText("[1].n.m", second), "2");
    EXPECT_EQ(document.GetText("[1]", second), "");  // the start node itself
    EXPECT_EQ(document.GetText("x.n", second), Gbk("{\"m\":2}"));
}

// SetText creates c and d after a's last descendant: root 1, a 2, b 3, c 4, d 5. The value "\"v\""
// is stored with its quotes and read back without them. Parent texts are not rebuilt, and a kind
// passed in replaces a node's kind.
TEST(JsonDocument, SetTextCreatesTheMissingChain) {
    JsonDocument document;
    document.Parse(R"({"a":{"b":1}})");
    document.SetText("a.c.d", "\"v\"", JsonKind::kPlain);
    EXPECT_EQ(document.GetText("a.c.d"), "v");
    EXPECT_EQ(document.GetCount("a"), 2);
    EXPECT_EQ(document.GetText("a"), "{\"b\":1}");  // ancestors keep their text
    document.SetText("a.b", "2", JsonKind::kPlain);
    EXPECT_EQ(document.GetText("a.b"), "2");
    EXPECT_EQ(document.PathOf(5), "a.c.d");
    document.SetText("", "root", JsonKind::kPlain);
    EXPECT_EQ(document.GetText(""), "root");
    document.SetText("a.c", "{\"e\":3}", JsonKind::kObject);
    EXPECT_EQ(document.CopyValues().NodeKind(4), JsonKind::kObject);
}

// Assign takes a copied collection plus the base to read it with, here zero-based, so [1] is the
// second element.
TEST(JsonDocument, AssignedTreeIsReadLikeAParsedOne) {
    JsonDocument parsed;
    parsed.Parse(kCatalogue, true);
    JsonDocument assigned;
    assigned.Assign(parsed.CopyValues(), true);
    EXPECT_EQ(assigned.GetText("[1].domain"), "b.example");
    EXPECT_EQ(assigned.GetCount(""), 2);
    EXPECT_EQ(Describe(Nodes(assigned)), Describe(Nodes(parsed)));
}

// Capitalize upper-cases the first byte and lower-cases the rest, stepping over double-byte GBK
// characters whole. CleanValue trims blanks and outer quotes, then restores \'' to \".
TEST(JsonDocument, CapitalizeAndCleanValue) {
    EXPECT_EQ(JsonDocument::Capitalize("hELLO wORLD"), "Hello world");
    EXPECT_EQ(JsonDocument::Capitalize(Gbk("中A")), Gbk("中a"));
    EXPECT_EQ(JsonDocument::Capitalize(""), "");
    JsonDocument document;
    EXPECT_EQ(document.CleanValue(" \"a\\''b\" "), "a\\\"b");
}

// A copy keeps its own nodes, and re-parsing the original leaves the copy unchanged.
TEST(JsonDocument, CopiesAreDeep) {
    JsonDocument document;
    document.Parse(R"({"a":1})");
    JsonDocument copy = document;
    document.Parse(R"({"a":2})");
    EXPECT_EQ(copy.GetText("a"), "1");
    EXPECT_EQ(document.GetText("a"), "2");
}

// The trailing full-width space in the GBK name is trimmed like an ASCII blank.
TEST(JsonDocument, GbkCatalogue) {
    const std::string text =
        Gbk(R"([{"old_name":"艾欧尼亚　","new_name":"电信一","domain":"hn1.example"}])");
    JsonDocument document;
    document.Parse(text);
    EXPECT_EQ(document.GetText("[1].old_name"), Gbk("艾欧尼亚"));
    EXPECT_EQ(document.GetText("[1].new_name"), Gbk("电信一"));
    ExpectSameTree(text);
}

// 100000 levels are parsed on a std::thread, whose stack size is the platform default, so the
// parse must finish there. Balanced text gives the root plus one node per level, and a path of
// kDepth "[1]" segments reaches the 7. Unclosed brackets give a root with no children.
TEST(JsonDocument, DeepNestingOnAThreadWithTheDefaultStack) {
    constexpr int kDepth = 100000;
    int balanced_count = -1;
    std::string deepest;
    int unbalanced_count = -1;
    int braces_count = -1;
    std::thread worker([&] {
        JsonDocument document;
        document.Parse(std::string(kDepth, '[') + "7" + std::string(kDepth, ']'));
        balanced_count = document.CopyValues().NodeCount();
        std::string path = "[1]";
        for (int i = 1; i < kDepth; ++i) {
            path += ".[1]";
        }
        deepest = document.GetText(path);
        document.Parse(std::string(kDepth, '['));
        unbalanced_count = document.GetCount("");
        std::string braces;
        for (int i = 0; i < kDepth; ++i) {
            braces += "{\"a\":";
        }
        document.Parse(braces + "1" + std::string(kDepth, '}'));
        braces_count = document.CopyValues().NodeCount();
    });
    worker.join();
    EXPECT_EQ(balanced_count, kDepth + 1);
    EXPECT_EQ(deepest, "7");
    EXPECT_EQ(unbalanced_count, 0);
    EXPECT_EQ(braces_count, kDepth + 1);
}

// The counter is static so that a capture-less lambda can reach it. A parse on another thread must
// not fire the hook, a parse here must fire it, and after Remove the count stays still.
TEST(JsonDocument, PendingEventsRunOnlyOnTheInstallingThread) {
    static int calls = 0;
    calls = 0;
    PendingEventsHook::Install([] { ++calls; });
    std::thread([] {
        JsonDocument document;
        document.Parse(kCatalogue);
    }).join();
    EXPECT_EQ(calls, 0);
    JsonDocument document;
    document.Parse(kCatalogue);
    EXPECT_GT(calls, 0);
    PendingEventsHook::Remove();
    const int seen = calls;
    document.Parse(kCatalogue);
    EXPECT_EQ(calls, seen);
}

// Each text is built both one-based and zero-based, and it covers empties, trailing commas,
// escapes, stray bytes and unbalanced input.
TEST(JsonDocumentSameTree, WorkedExamplesAndOddities) {
    for (const char* text : {
             "",
             "[]",
             "{}",
             "[ ]",
             "[1,2,]",
             "[,]",
             "[[],[[]],{}]",
             kCatalogue,
             "{\n  \"code\": 0,\n  \"data\": {\n    \"country\": \"x\"\n  }\n}",
             "[\n  [\n    1,\n    2\n  ],\n  [\n    3\n  ]\n]",
             "{\"a\":[[1],[2],[3]],\"b\":{\"c\":{\"d\":[{\"e\":1},{\"e\":2}]}}}",
             R"({"s":"a\"b","t":"c\\","u":"\\\"","v":"x\\\\"})",
             R"({"k:e,y":"v,a:l]","n":"}{]["})",
             R"({"a":1}{"b":2})",
             "[1] , [2]",
             R"({"a":[1,{"b":2},[3,4]],"c":"\"[\""})",
             "{\"a\":\"line\n   two\"}",
             "{\"a\":1\n  }",
             "[ 1\t,\t2 ]",
             "{\"a\" 1,\"b\":2}",
             "{\"a\":{\"b\":1,\"c\":[}",
             "[{\"a\":1},{\"b\":[1,2]}",
             "\"[\"[1]",
             "{\"a\":\"\xa1\xa1x\xa1\xa1\"}",
             "[\"\x81\",\"\x80\"]",
             "{\"a\":\"\x81\"}",
             "[\xff\xff]",
             "{\"a\":[1,2],}",
             "[{}{}]",
             "{\"\":1}",
             "{:1}",
             "[\"a\n \", \"b\"]",
             "{\"a\": \t\"x\"\t }",
             "[1,\r\n  2\r\n]",
             "{\"a\":[\n   {\"b\" :\n  1}\n  ]}",
             "\\\"[\\\\\"]",
             "[\"\\\\\\\"\",1]",
             "{\"a\\|\\|\":1}",
             "[\"a\\|\\|\"]",
             // Removing the blank brings the backslash next to the quote, so
             // the nested object masks it when loaded again.
             "[{\"a\":x\\ \"c\"},1]",
             "[{\"a\":\"x\\ \"},{\"b\":\"y\"}]",
         }) {
        ExpectSameTree(text);
        ExpectSameTree(text, true);
    }
}

TEST(JsonDocumentSameTree, RandomTexts) {
    const std::string pieces[] = {"[",    "]",  "{",       "}",    "\"",       ":",
                                  ",",    " ",  "\n",      "\t",   "\r",       "a",
                                  "1",    "\\", "\\\"",    "\\\\", "\xa1\xa1", Gbk("中"),
                                  "\x81", "|",  "{\"k\":", "[1,",  "\"s\"",    "'"};
    // A fixed seed makes every round repeatable, so a failing text can be found again.
    std::mt19937 random(2024);
    for (int round = 0; round < 1500; ++round) {
        std::string text;
        // Texts of 0 to 23 pieces, drawn from delimiters, escapes, white space, GBK and invalid
        // lead bytes.
        const int length = static_cast<int>(random() % 24);
        for (int i = 0; i < length; ++i) {
            text += pieces[random() % std::size(pieces)];
        }
        ExpectSameTree(text);
    }
}

}  // namespace
}  // namespace quillark
