#include "json/json_tree_builder.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "json/json_kind.h"
#include "json/json_text_cleanup.h"
#include "json/loaded_json_text.h"
#include "platform/sys/pending_events_hook.h"

namespace quillark {
namespace {

using Delimiter = LoadedJsonText::Delimiter;

int FirstFound(int a, int b) {
    if (a == -1) {
        return b;
    }
    return b == -1 ? a : std::min(a, b);
}

// A stretch [base + 1, base + length] of a loaded text, seen as if it had been
// loaded on its own: positions are relative to it and searches stop at its end.
struct Range {
    std::shared_ptr<const LoadedJsonText> text;
    int base = 0;
    int length = 0;

    int Find(Delimiter delimiter, int start) const {
        const int from = std::max(start, 1);
        if (from > length) {
            return -1;
        }
        const int found = text->Find(delimiter, base + from, base + length);
        return found == -1 ? -1 : found - base;
    }
    bool IsAt(Delimiter delimiter, int position) const {
        return position >= 1 && position <= length && text->IsAt(delimiter, base + position);
    }
    bool IsBalanced(int from, int to) const {
        if (from == -1 || to == -1) {
            return false;
        }
        return text->IsBalanced(base + from, base + to);
    }
    int FirstBalanced(Delimiter delimiter, int start, int after, int before) const {
        before = std::min(before, length + 1);
        const int found =
            text->FirstBalanced(delimiter, base + start, base + std::max(after, 0), base + before);
        return found == -1 ? -1 : found - base;
    }
    int LastBetween(Delimiter delimiter, int after, int before) const {
        before = std::min(before, length + 1);
        const int found = text->LastBetween(delimiter, base + std::max(after, 0), base + before);
        return found == -1 ? -1 : found - base;
    }
    // Absolute [first, last] of the bytes strictly between two relative
    // positions, cut to the stretch.
    std::pair<int, int> Between(int from, int to) const {
        return {base + std::max(from + 1, 1), base + std::min(to - 1, length)};
    }
    std::string_view Bytes(int first, int last) const {
        if (last < first) {
            return {};
        }
        return std::string_view(*text->source())
            .substr(static_cast<size_t>(first - 1), static_cast<size_t>(last - first + 1));
    }
};

// One member or element: its name (members only) and its value, either a
// stretch of the loaded text or a text of its own.
struct Item {
    std::string name;
    bool in_place = false;
    int first = 1;
    int last = 0;
    std::string own_value;
};

// Bytes of blanks (space, tab, ideographic space) at the start of `text`.
size_t LeadingBlankBytes(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ' || text[i] == '\t') {
            ++i;
        } else if (text.substr(i, 2) == "\xA1\xA1") {
            i += 2;
        } else {
            break;
        }
    }
    return i;
}

// The value text between two delimiters with the blanks at its edges removed,
// as TrimBlanks gives it; kept in place when nothing inside it changes.
Item ValueItem(const Range& range, int from, int to) {
    auto [first, last] = range.Between(from, to);
    Item item;
    const LoadedJsonText& text = *range.text;
    const bool whole_characters =
        text.reusable() ||
        (text.LoadsToItself() && text.IsCharacterStart(first) && text.IsCharacterStart(last + 1));
    if (whole_characters) {
        const std::string& source = *text.source();
        auto is_blank = [&](int position) {
            const char c = source[static_cast<size_t>(position - 1)];
            return c == ' ' || c == '\t';
        };
        int trimmed_first = first;
        int trimmed_last = last;
        while (trimmed_first <= trimmed_last && is_blank(trimmed_first)) {
            ++trimmed_first;
        }
        while (trimmed_last >= trimmed_first && is_blank(trimmed_last)) {
            --trimmed_last;
        }
        // An ideographic space at an edge is a blank too: left to TrimBlanks.
        auto ideographic_space_at = [&](int position) {
            return position >= 1 && position + 1 <= text.length() &&
                   source.compare(static_cast<size_t>(position - 1), 2, "\xA1\xA1") == 0;
        };
        const bool clean_edges =
            trimmed_last < trimmed_first ||
            (!ideographic_space_at(trimmed_first) &&
             !(trimmed_last - 1 >= trimmed_first && text.IsCharacterStart(trimmed_last - 1) &&
               ideographic_space_at(trimmed_last - 1)));
        if (clean_edges && !text.HasLineEdgeBlank(trimmed_first, trimmed_last)) {
            item.in_place = true;
            item.first = trimmed_first;
            item.last = trimmed_last;
            return item;
        }
    }
    item.own_value = JsonTextCleanup::TrimBlanks(range.Bytes(first, last));
    // Usually trimming only removed blanks at the edges: then the value is a
    // stretch of the text after all, and a node can keep a view of it rather
    // than a copy (nested values repeat their ancestors' bytes, so copies of
    // a deep nesting would grow with the square of its size).
    const std::string_view bytes = range.Bytes(first, last);
    const size_t lead = LeadingBlankBytes(bytes);
    if (bytes.substr(lead, item.own_value.size()) == item.own_value) {
        item.in_place = true;
        item.first = first + static_cast<int>(lead);
        item.last = item.first + static_cast<int>(item.own_value.size()) - 1;
        item.own_value.clear();
        item.own_value.shrink_to_fit();
    }
    return item;
}

// Reads a member name on a stretch: the colon after the name, or -1. The name
// starts at `position` when that is the object's opening brace or a comma,
// else at the first opening brace after it, if any (`position` moves there).
int ReadName(const Range& range, int& position) {
    const bool on_delimiter = range.IsAt(LoadedJsonText::kOpenBrace, position) ||
                              range.IsAt(LoadedJsonText::kComma, position);
    if (!on_delimiter) {
        const int brace = range.Find(LoadedJsonText::kOpenBrace, position);
        if (brace != -1 && brace > position) {
            position = brace;
        }
    }
    const int open = range.Find(LoadedJsonText::kQuote, position);
    const int close = range.Find(LoadedJsonText::kQuote, open + 1);
    // Colons between the two quotes are passed over, so the first colon after
    // the closing quote is the one when the first colon lies between them.
    int colon = range.Find(LoadedJsonText::kColon, position + 1);
    if (colon != -1 && colon >= open && colon <= close) {
        colon = range.Find(LoadedJsonText::kColon, close + 1);
    }
    return colon;
}

// Reads a member value on a stretch: the delimiter that ends the value after
// the colon at `position`, or -1. The value ends at the first comma or closing
// brace before which brackets balance. The search steps from one comma or
// closing brace to the next, jumping from an opening bracket or brace in its
// way to the next closing one, and gives up when a step makes no progress.
int ReadValue(const Range& range, int position) {
    int q = position;
    int previous_end = 0;
    while (true) {
        const int bracket = range.Find(LoadedJsonText::kOpenBracket, q + 1);
        const int brace = range.Find(LoadedJsonText::kOpenBrace, q + 1);
        // Until the next opening bracket or brace the search visits every comma
        // and closing brace in turn; jump to the first balanced one, or past
        // them all when none is.
        const int opening =
            FirstFound(bracket, brace) == -1 ? range.length + 1 : FirstFound(bracket, brace);
        const int balanced =
            FirstFound(range.FirstBalanced(LoadedJsonText::kComma, position, q, opening),
                       range.FirstBalanced(LoadedJsonText::kCloseBrace, position, q, opening));
        if (balanced != -1) {
            return balanced;
        }
        const int last = std::max(range.LastBetween(LoadedJsonText::kComma, q, opening),
                                  range.LastBetween(LoadedJsonText::kCloseBrace, q, opening));
        if (last != -1) {
            q = last;
            previous_end = last;
        }
        // One step of the search.
        const int comma = range.Find(LoadedJsonText::kComma, q + 1);
        const int closing = range.Find(LoadedJsonText::kCloseBrace, q + 1);
        if (comma != -1 && (comma < closing || closing == -1)) {
            q = comma;
        } else if (closing != -1) {
            q = closing;
        } else {
            q = range.length + 1;
        }
        bool nested = false;
        if (bracket != -1 && bracket < q) {
            q = range.Find(LoadedJsonText::kCloseBracket, bracket + 1);
            nested = q != -1;
        } else if (brace != -1 && brace < q) {
            q = range.Find(LoadedJsonText::kCloseBrace, brace + 1);
            nested = q != -1;
        }
        if (!nested) {
            if (q == previous_end || q == -1 || q < previous_end) {
                return -1;
            }
            previous_end = q;
        }
        if (range.IsBalanced(position, q)) {
            return q;
        }
    }
}

std::vector<Item> SplitObject(const Range& range) {
    std::vector<Item> members;
    int position = range.Find(LoadedJsonText::kOpenBrace, 1);
    while (true) {
        PendingEventsHook::Run();
        int name_start = position;
        const int colon = ReadName(range, name_start);
        if (colon == -1) {
            break;
        }
        const int end = ReadValue(range, colon);
        if (end == -1) {
            break;
        }
        auto [first, last] = range.Between(name_start, colon);
        Item member = ValueItem(range, colon, end);
        member.name = JsonTextCleanup::StripQuotes(range.Bytes(first, last));
        members.push_back(std::move(member));
        position = end;
    }
    return members;
}

std::vector<Item> SplitArray(const Range& range) {
    std::vector<Item> elements;
    int cur = range.Find(LoadedJsonText::kOpenBracket, 1);
    while (cur != -1) {
        PendingEventsHook::Run();
        const int start = cur;
        // An element ends at the first following comma at which the stretch
        // from its start balances; failing that, at the first such closing
        // bracket after the last comma.
        cur = range.FirstBalanced(LoadedJsonText::kComma, start, start, range.length + 1);
        if (cur == -1) {
            const int last_comma =
                range.LastBetween(LoadedJsonText::kComma, start, range.length + 1);
            cur = range.FirstBalanced(LoadedJsonText::kCloseBracket, start,
                                      last_comma == -1 ? start : last_comma, range.length + 1);
        }
        if (cur == -1) {
            break;
        }
        elements.push_back(ValueItem(range, start, cur));
    }
    if (elements.size() == 1 && (elements[0].in_place ? elements[0].last < elements[0].first
                                                      : elements[0].own_value.empty())) {
        elements.clear();
    }
    return elements;
}

struct Frame {
    Range range;
    std::vector<Item> items;
    size_t next = 0;
    int parent = 0;
    bool elements = false;
};

}  // namespace

void JsonTreeBuilder::Build(const std::string& text, bool zero_based, ValueCollection& values) {
    values.ClearNodes();
    std::shared_ptr<const LoadedJsonText> loaded = LoadedJsonText::Load(text);
    values.Reserve(loaded->ExpectedNodeCount());
    Range top{loaded, 0, loaded->length()};
    const int brace = top.Find(LoadedJsonText::kOpenBrace, 1);
    const int bracket = top.Find(LoadedJsonText::kOpenBracket, 1);
    JsonKind kind = JsonKind::kPlain;
    if (brace != -1 || bracket != -1) {
        kind = (brace == -1 || (bracket != -1 && bracket < brace)) ? JsonKind::kArray
                                                                   : JsonKind::kObject;
    }
    SharedText root_value =
        *loaded->source() == text ? SharedText(loaded->source(), 0, text.size()) : SharedText(text);
    // A text without brackets still has a root, an object without members.
    const int root = values.AddSharedNode(
        0, "JSON", kind == JsonKind::kArray ? JsonKind::kArray : JsonKind::kObject,
        std::move(root_value));
    if (kind == JsonKind::kPlain) {
        return;
    }

    std::vector<Frame> stack;
    stack.push_back(Frame{top, kind == JsonKind::kArray ? SplitArray(top) : SplitObject(top), 0,
                          root, kind == JsonKind::kArray});
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.items.size()) {
            stack.pop_back();
            continue;
        }
        Item item = std::move(frame.items[frame.next++]);
        std::string name =
            frame.elements ? "[" + std::to_string(zero_based ? frame.next - 1 : frame.next) + "]"
                           : std::move(item.name);
        const int parent = frame.parent;
        const bool member = !frame.elements;
        Range nested;
        std::string_view value_text;
        SharedText stored;
        if (item.in_place) {
            value_text = frame.range.Bytes(item.first, item.last);
            stored = SharedText(frame.range.text->source(), static_cast<size_t>(item.first - 1),
                                value_text.size());
            nested = Range{frame.range.text, item.first - 1, item.last - item.first + 1};
        } else {
            stored = SharedText(std::move(item.own_value));
            value_text = stored.view();
        }
        const JsonKind value_kind = KindOf(value_text);
        if (value_kind == JsonKind::kPlain) {
            values.AddSharedNode(parent, name, JsonKind::kPlain, std::move(stored));
        } else {
            const bool cut_in_place =
                item.in_place && (frame.range.text->reusable() ||
                                  frame.range.text->LoadsToItself(item.first, item.last));
            if (!cut_in_place) {
                std::shared_ptr<const LoadedJsonText> reloaded = LoadedJsonText::Load(value_text);
                nested = Range{reloaded, 0, reloaded->length()};
            }
            std::vector<Item> children =
                value_kind == JsonKind::kObject ? SplitObject(nested) : SplitArray(nested);
            const int index = values.AddSharedNode(parent, name, value_kind, std::move(stored));
            // `frame` may move when the stack grows.
            stack.push_back(Frame{std::move(nested), std::move(children), 0, index,
                                  value_kind == JsonKind::kArray});
        }
        if (member) {
            PendingEventsHook::Run();
        }
    }
}

}  // namespace quillark
