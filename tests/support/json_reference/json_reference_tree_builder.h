#pragma once

#include <string>
#include <vector>

#include "json/value_collection.h"
#include "support/json_reference/json_text_parser.h"

namespace quillark::testing {

// Builds the value tree of a JSON text the plain way, with JsonTextParser: cut
// the text's first object or array, then copy every nested object or array
// value, load it again and cut it, level after level. Slower than
// JsonTreeBuilder, which must give exactly the same nodes; that is what this
// builder is for. Nesting depth costs heap, not stack.
class JsonReferenceTreeBuilder {
  public:
    // With the pattern objects doing the clean-ups by default, so that no
    // hand-written clean-up takes part in the reference.
    explicit JsonReferenceTreeBuilder(CleanupEngine engine = CleanupEngine::kPatterns);

    // Replaces the content of `values` with the tree of `text`, as
    // JsonTreeBuilder::Build does: the root "JSON" as node 1, then every
    // member and element in document order.
    void Build(const std::string& text, bool zero_based, ValueCollection& values);

  private:
    // Appends the nodes of one list and, depth first, of every list nested in
    // it, with a stack of pending lists in place of recursion.
    void AddNested(std::vector<MemberPair> members, std::vector<std::string> elements,
                   bool are_elements, int parent_index, ValueCollection& values);
    std::string ElementName(size_t one_based) const;

    JsonTextParser parser_;
    bool zero_based_ = false;
};

}  // namespace quillark::testing
