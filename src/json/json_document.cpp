/*
 * Holds one JSON text as a ValueCollection tree whose root is node 1. A path is split into
 * segments by JsonPath, and each segment is looked up with FindByName among the children of the
 * node found so far, at tree level segment number + 1. The zero_based_ flag, set by Parse or
 * Assign, decides whether "a[0]" paths are first split into separate index segments. Reads clean
 * the stored text of quotes; SetText creates any nodes it does not find.
 */
#include "json/json_document.h"

#include <utility>

#include "json/json_path.h"
#include "json/json_text_cleanup.h"
#include "json/json_tree_builder.h"
#include "text/gbk.h"

namespace quillark {

void JsonDocument::Parse(const std::string& text, bool zero_based) {
    zero_based_ = zero_based;
    JsonTreeBuilder::Build(text, zero_based, values_);
}

void JsonDocument::Assign(ValueCollection values, bool zero_based) {
    zero_based_ = zero_based;
    values_ = std::move(values);
}

std::vector<std::string> JsonDocument::SegmentsOf(const std::string& path) {
    if (path.empty()) {
        return {};
    }
    return JsonPath::Split(path);
}

// With a start node at level L, segments numbered below L are skipped, and the search starts at
// the start node. For example, a start node at level 3 (a.b) and the path "a.b.c" search only "c",
// at level 4. If every segment is skipped, cur is still the start node and the result is empty.
std::string JsonDocument::GetText(const std::string& path, int start_node) const {
    const std::vector<std::string> segments =
        SegmentsOf(zero_based_ ? JsonPath::SeparateIndexes(path) : path);
    if (segments.empty()) {
        return JsonTextCleanup::CompactText(values_.NodeValueView(1));
    }
    int cur = 1;
    int skip = 0;
    if (start_node >= 1) {
        cur = start_node;
        skip = values_.NodeLevel(start_node);
    }
    for (int i = 1; i <= static_cast<int>(segments.size()); ++i) {
        if (skip != 0 && i < skip) {
            continue;
        }
        cur = values_.FindByName(i + 1, segments[static_cast<size_t>(i - 1)], cur);
        if (cur == -1) {
            return {};
        }
    }
    if (start_node >= 1 && cur == start_node) {
        return {};
    }
    return CleanValue(values_.NodeValueView(cur));
}

// Existing nodes are followed as far as they go. From the first missing segment on, each remaining
// segment is added as an empty plain child of the one before it, and the last node then gets the
// kind and value.
void JsonDocument::SetText(const std::string& path, std::string_view value, JsonKind kind) {
    // An empty path writes the root, as it reads the root in GetText and GetCount.
    const std::vector<std::string> segments =
        SegmentsOf(zero_based_ ? JsonPath::SeparateIndexes(path) : path);
    int cur = 1;
    for (size_t i = 0; i < segments.size(); ++i) {
        const int found = values_.FindByName(static_cast<int>(i) + 2, segments[i], cur);
        if (found == -1) {
            for (size_t j = i; j < segments.size(); ++j) {
                cur = values_.AddNode(cur, segments[j], JsonKind::kPlain, "");
            }
            break;
        }
        cur = found;
    }
    values_.SetNodeKind(cur, kind);
    values_.SetNodeValue(cur, value);
}

// The path is split as given, without SeparateIndexes. node_index_out is left untouched when the
// path is empty or leads nowhere.
int JsonDocument::GetCount(const std::string& path, int& node_index_out) const {
    const std::vector<std::string> segments = SegmentsOf(path);
    if (segments.empty()) {
        return values_.ChildCount(1);
    }
    int cur = 1;
    for (size_t i = 0; i < segments.size(); ++i) {
        cur = values_.FindByName(static_cast<int>(i) + 2, segments[i], cur);
        if (cur == -1) {
            return 0;
        }
    }
    node_index_out = cur;
    return values_.ChildCount(cur);
}

int JsonDocument::GetCount(const std::string& path) const {
    int ignored = 0;
    return GetCount(path, ignored);
}

std::string JsonDocument::CleanValue(std::string_view text) {
    std::string cleaned = JsonTextCleanup::StripQuotes(text);
    JsonTextCleanup::RestoreQuotes(cleaned);
    return cleaned;
}

// The whole text is lowercased, then only the first byte is raised: "hELLO" becomes "Hello".
std::string JsonDocument::Capitalize(std::string_view text) {
    std::string out = gbk::AsciiLower(text);
    if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') {
        out[0] = static_cast<char>(out[0] - 'a' + 'A');
    }
    return out;
}

// Climbs parent links until the parent is no longer positive, prepending each name. A name
// containing a dot is quoted so that JsonPath::Split keeps it whole; "x.y" under "data" gives
// data."x.y".
std::string JsonDocument::PathOf(int node_index) const {
    std::string path;
    for (int parent = values_.ParentOf(node_index); parent > 0;
         node_index = parent, parent = values_.ParentOf(node_index)) {
        std::string name = values_.NodeName(node_index);
        if (name.find('.') != std::string::npos) {
            name.insert(0, 1, '"');
            name += '"';
        }
        if (!path.empty()) {
            name += '.';
            name += path;
        }
        path = std::move(name);
    }
    return path;
}

}  // namespace quillark
