// The linear tree build against the level-by-level build with the pattern
// objects doing the clean-ups: for any text both must give the same nodes,
// names, kinds, values, levels, child counts and ordinals, and the same reads.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "json/json_document.h"
#include "support/json_reference/json_reference_tree_builder.h"

namespace {

// Flattens a document's values into a vector so the two builds can be compared node by node, in
// order.
std::vector<quillark::ValueNode> Nodes(const quillark::JsonDocument& document) {
    std::vector<quillark::ValueNode> nodes;
    document.CopyValues().CopyNodes(nodes);
    return nodes;
}

bool Same(const quillark::ValueNode& a, const quillark::ValueNode& b) {
    return a.name == b.name && a.kind == b.kind && a.value == b.value && a.level == b.level &&
           a.child_count == b.child_count && a.ordinal == b.ordinal;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The low bit of the first byte chooses the numbering base, so fuzzing explores both bases. An
    // empty input uses false.
    const bool zero_based = size > 0 && (data[0] & 1) != 0;
    quillark::JsonDocument fast;
    fast.Parse(text, zero_based);
    // The static builder is constructed once and reused across every input.
    static quillark::testing::JsonReferenceTreeBuilder builder(
        quillark::testing::CleanupEngine::kPatterns);
    quillark::ValueCollection reference_values;
    builder.Build(text, zero_based, reference_values);
    quillark::JsonDocument reference;
    // The reference values are wrapped in a JsonDocument so that both sides are read through the
    // same PathOf, GetText and GetCount calls.
    reference.Assign(std::move(reference_values), zero_based);
    const std::vector<quillark::ValueNode> fast_nodes = Nodes(fast);
    const std::vector<quillark::ValueNode> reference_nodes = Nodes(reference);
    // The sizes are checked first, so the indexing below stays in bounds for both vectors.
    if (fast_nodes.size() != reference_nodes.size()) {
        std::abort();
    }
    for (size_t i = 0; i < fast_nodes.size(); ++i) {
        if (!Same(fast_nodes[i], reference_nodes[i])) {
            std::abort();
        }
    }
    // Paths come from the fast document only, for nodes 1 to 49 at most, which bounds the work per
    // input. Both documents must give the same text and count for each path.
    for (int node = 1; node <= static_cast<int>(fast_nodes.size()) && node < 50; ++node) {
        const std::string path = fast.PathOf(node);
        if (fast.GetText(path) != reference.GetText(path) ||
            fast.GetCount(path) != reference.GetCount(path)) {
            std::abort();
        }
    }
    return 0;
}
