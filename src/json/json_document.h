#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "json/json_kind.h"
#include "json/value_collection.h"

namespace quillark {

// One JSON text as a tree of named values, read by dotted paths such as
// "[3].old_name" or "data.country" (see JsonPath). Array elements are named
// "[1]", "[2]", ... (or "[0]", "[1]", ... when parsed zero-based); a member
// name that contains a dot is written in double quotes in a path. Values are
// returned as the text stood, strings without their quotes; escape sequences
// are not decoded. Nothing is ever rejected: a path that leads nowhere reads
// as an empty text and counts 0.
class JsonDocument {
  public:
    ValueCollection CopyValues() const { return values_; }
    // Replaces the whole tree with the tree of `text`.
    void Parse(const std::string& text, bool zero_based = false);
    // Replaces the whole tree with one built elsewhere, whose elements are
    // named as `zero_based` says; reads then work on it as on a parsed tree.
    void Assign(ValueCollection values, bool zero_based);
    // The value at `path`, cleaned of quotes; with start_node >= 1 the path is
    // still written from the root but only the start node's descendants are
    // searched. An empty path gives the whole text, compacted.
    std::string GetText(const std::string& path, int start_node = 0) const;
    // Writes `value` and `kind` at `path`, creating the missing nodes of the path.
    void SetText(const std::string& path, std::string_view value, JsonKind kind);
    // Number of direct children at `path` (0 when it leads nowhere);
    // node_index_out receives the node the path leads to.
    int GetCount(const std::string& path, int& node_index_out) const;
    int GetCount(const std::string& path) const;
    // A stored value as GetText returns it: quotes and the white space next to
    // them removed, masked escaped quotes restored.
    static std::string CleanValue(std::string_view text);
    static std::string Capitalize(std::string_view text);
    // The path that leads to a node; empty for the root.
    std::string PathOf(int node_index) const;

  private:
    // The segments of `path`; none when it addresses the root.
    static std::vector<std::string> SegmentsOf(const std::string& path);

    bool zero_based_ = false;
    ValueCollection values_;
};

}  // namespace quillark
