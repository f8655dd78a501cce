/*
 * Builds a ValueCollection from JSON text by splitting its top level with JsonTextParser, adding a
 * root node, then walking the nested objects and arrays with an explicit stack of pending lists.
 * Every nested value is split again by the parser, which loads that value as its new text, so
 * splits happen one after another and are never interleaved.
 */
#include "support/json_reference/json_reference_tree_builder.h"

#include <utility>

#include "json/json_kind.h"
#include "platform/sys/pending_events_hook.h"

namespace quillark::testing {

JsonReferenceTreeBuilder::JsonReferenceTreeBuilder(CleanupEngine engine) : parser_(engine) {}

void JsonReferenceTreeBuilder::Build(const std::string& text, bool zero_based,
                                     ValueCollection& values) {
    // Kept for ElementName, which AddNested calls for each array element.
    zero_based_ = zero_based;
    values.ClearNodes();
    std::vector<MemberPair> members;
    std::vector<std::string> elements;
    JsonKind kind = JsonKind::kPlain;
    parser_.SplitTop(text, members, elements, kind);
    // A text without brackets still has a root, an object without members.
    const bool is_array = kind == JsonKind::kArray;
    // Parent 0 marks the root. Text without brackets leaves both lists empty and kind as kPlain,
    // giving an object root with no children.
    const int root =
        values.AddNode(0, "JSON", is_array ? JsonKind::kArray : JsonKind::kObject, text);
    AddNested(std::move(members), std::move(elements), is_array, root, values);
}

std::string JsonReferenceTreeBuilder::ElementName(size_t one_based) const {
    // With zero_based set, the first element is named [0]; otherwise it is named [1].
    return "[" + std::to_string(zero_based_ ? one_based - 1 : one_based) + "]";
}

void JsonReferenceTreeBuilder::AddNested(std::vector<MemberPair> members,
                                         std::vector<std::string> elements, bool are_elements,
                                         int parent_index, ValueCollection& values) {
    struct Pending {
        std::vector<MemberPair> members;
        std::vector<std::string> elements;
        bool are_elements;
        int parent;
        size_t next = 0;
    };
    std::vector<Pending> stack;
    stack.push_back(Pending{std::move(members), std::move(elements), are_elements, parent_index});
    while (!stack.empty()) {
        // top refers into stack and is not used after the push_back below, which may reallocate.
        Pending& top = stack.back();
        const size_t count = top.are_elements ? top.elements.size() : top.members.size();
        // A finished list is popped, and its parent list resumes at its own next index, which
        // keeps document order depth first.
        if (top.next == count) {
            stack.pop_back();
            continue;
        }
        const size_t i = top.next++;
        const bool member = !top.are_elements;
        const std::string name = member ? top.members[i].name : ElementName(i + 1);
        // The value is moved out: the split lists below are complete before the
        // nested level is added, and nothing reads the value again.
        const std::string value =
            member ? std::move(top.members[i].value) : std::move(top.elements[i]);
        const int parent = top.parent;
        const JsonKind kind = KindOf(value);
        // The node is added before its children, so node indexes follow document order.
        const int index = values.AddNode(parent, name, kind, value);
        if (kind == JsonKind::kObject) {
            std::vector<MemberPair> sub_members;
            parser_.SplitObject(value, true, sub_members);
            stack.push_back(Pending{std::move(sub_members), {}, false, index});
        } else if (kind == JsonKind::kArray) {
            std::vector<std::string> sub_elements;
            parser_.SplitArray(value, true, sub_elements);
            stack.push_back(Pending{{}, std::move(sub_elements), true, index});
        }
        // The pending-events hook runs once per object member, not per array element.
        if (member) {
            PendingEventsHook::Run();
        }
    }
}

}  // namespace quillark::testing
