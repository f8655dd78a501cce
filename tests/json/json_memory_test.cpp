// Peak heap of the JSON reader, counted by the test binary's allocation counter.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "json/json_document.h"
#include "support/allocation_counter.h"
#include "support/json_reference/json_reference_tree_builder.h"

namespace quillark {
namespace {

// Objects nested `depth` deep with a GBK character (中) outside any string at
// the bottom, so no nested value can be read in place without a check.
std::string NestedWithGbkOutsideStrings(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) {
        text += "{\"k\":";
    }
    text += "\xD6\xD0";
    text.append(static_cast<size_t>(depth), '}');
    return text;
}

// Every node's name, kind, value, level, child count and ordinal.
std::vector<std::string> Nodes(const ValueCollection& values) {
    std::vector<ValueNode> nodes;
    values.CopyNodes(nodes);
    std::vector<std::string> lines;
    for (const ValueNode& node : nodes) {
        lines.push_back(node.name + "|" + std::to_string(static_cast<int>(node.kind)) + "|" +
                        std::string(node.value) + "|" + std::to_string(node.level) + "|" +
                        std::to_string(node.child_count) + "|" + std::to_string(node.ordinal));
    }
    return lines;
}

// Peak heap growth while `document` parses `text`, in bytes.
size_t PeakGrowthOfParse(JsonDocument& document, const std::string& text) {
    const size_t before = testing::LiveHeapBytes();
    testing::ResetPeakHeapBytes();
    document.Parse(text);
    return testing::PeakHeapBytes() - before;
}

TEST(JsonMemory, DeepNestingWithGbkOutsideStringsCostsWhatPureAsciiNestingDoes) {
    constexpr int kDepth = 20'000;  // 120 KB
    std::string ascii = NestedWithGbkOutsideStrings(kDepth);
    ascii.replace(ascii.find("\xD6\xD0"), 2, "12");
    JsonDocument ascii_document;
    const size_t ascii_peak = PeakGrowthOfParse(ascii_document, ascii);

    const std::string text = NestedWithGbkOutsideStrings(kDepth);
    ASSERT_GE(text.size(), 120'000u);
    JsonDocument document;
    const size_t peak = PeakGrowthOfParse(document, text);
    std::printf("[ info ] peak heap for %zu bytes: %zu with GBK outside strings, %zu in ASCII\n",
                text.size(), peak, ascii_peak);
    EXPECT_LT(peak, 12u * 1024 * 1024);
    EXPECT_LT(peak, ascii_peak * 3 / 2);

    std::string path = "k";
    for (int i = 1; i < kDepth; ++i) {
        path += ".k";
    }
    EXPECT_EQ(document.GetText(path), "\xD6\xD0");
    EXPECT_EQ(ascii_document.GetText(path), "12");
}

TEST(JsonMemory, DeepNestingWithGbkOutsideStringsGivesTheReferenceTree) {
    // Small enough for the level-by-level reference, which copies every level.
    for (const std::string& text : std::vector<std::string>{
             NestedWithGbkOutsideStrings(300), "\xD6\xD0" + NestedWithGbkOutsideStrings(300),
             "{\"a\":\xA1\xA1{\"b\":[1, \xD6\xD0 ,{\"c\":\"\xD6\xD0\"}]},\"d\":\x81{}}",
             "{\"a\": \xD6\xD0{\"b\":\"x\" }  ,\"c\":[ \xA1\xA1[1],\xD6\xD0]}"}) {
        JsonDocument fast;
        fast.Parse(text);
        ValueCollection reference;
        testing::JsonReferenceTreeBuilder(testing::CleanupEngine::kPatterns)
            .Build(text, false, reference);
        EXPECT_EQ(Nodes(fast.CopyValues()), Nodes(reference)) << text;
    }
}

}  // namespace
}  // namespace quillark
