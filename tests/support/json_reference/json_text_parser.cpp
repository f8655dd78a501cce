/*
 * Splits JSON text into member and element lists by scanning a copy of the text in which the
 * contents of strings are blanked, so braces, brackets, commas and colons inside strings are not
 * taken for structure. Each split starts from LoadText, which fills source_buffer_, the compacted
 * text that slices are cut from, and scan_buffer_, its blanked twin of the same length read by
 * FindInScan, ReadName, ReadValue and IsBalanced. Positions are 1-based, and -1 means not found.
 * QueryPath follows a path of member names and [n] element names through successive splits. The
 * three clean-ups go to the pattern objects or to JsonTextCleanup depending on engine_.
 */
#include "support/json_reference/json_text_parser.h"

#include <algorithm>

#include "json/json_path.h"
#include "json/json_text_cleanup.h"
#include "platform/sys/pending_events_hook.h"
#include "platform/text/gbk_literal.h"
#include "regex/pattern_object.h"
#include "text/gbk.h"

namespace quillark::testing {

using namespace quillark::literals;

namespace {

// Returned by ReadName and ReadValue when they find no end; the caller stops
// on the -1 that comes with it and never stores it.
const std::string& OutOfRange() {
    return "超出"_gbk;
}

std::string ElementName(size_t one_based, bool zero_based) {
    return "[" + std::to_string(zero_based ? one_based - 1 : one_based) + "]";
}

}  // namespace

JsonTextParser::JsonTextParser(CleanupEngine engine) : engine_(engine) {}

void JsonTextParser::ProbeText(const std::string& text) {
    int start_pos = 0;
    TextBetweenMarkers(text, "\"", "\"", start_pos, false, 0, 0, false);
    PatternObject objects;
    PatternObject arrays;
    objects.Create(R"({[\s\S]+})");
    arrays.Create(R"(\[[\s\S]+\])");
    const int count = objects.Execute(text);
    for (int n = 1; n <= count; ++n) {
        objects.MatchText(n);
    }
}

std::string JsonTextParser::QueryPath(const std::string& text, const std::string& path,
                                      bool zero_based) {
    // A path with no segments returns the whole text compacted.
    segments_ = path.empty() ? std::vector<std::string>() : JsonPath::Split(path);
    if (segments_.empty()) {
        return CompactText(text);
    }
    query_zero_based_ = zero_based;
    // segment_cursor_ is a 1-based index into segments_, and FollowSegments advances it one level
    // at a time.
    segment_cursor_ = 1;
    // Cleared so that a path matching nothing cannot return a previous query's value.
    query_result_.clear();
    std::vector<MemberPair> members;
    std::vector<std::string> elements;
    JsonKind kind = JsonKind::kPlain;
    SplitTop(text, members, elements, kind);
    if (kind == JsonKind::kArray) {
        WalkElements(elements);
    } else {
        WalkMembers(members);
    }
    std::string result = StripQuotes(query_result_);
    JsonTextCleanup::RestoreQuotes(result);
    return result;
}

std::string JsonTextParser::StripQuotes(std::string_view text) const {
    if (engine_ == CleanupEngine::kPatterns) {
        return patterns_.StripQuotes(text);
    }
    return JsonTextCleanup::StripQuotes(text);
}

std::string JsonTextParser::TrimBlanks(std::string_view text) const {
    if (engine_ == CleanupEngine::kPatterns) {
        return patterns_.TrimBlanks(text);
    }
    return JsonTextCleanup::TrimBlanks(text);
}

std::string JsonTextParser::CompactText(std::string_view text) const {
    if (engine_ == CleanupEngine::kPatterns) {
        return patterns_.CompactText(text);
    }
    return JsonTextCleanup::CompactText(text);
}

int JsonTextParser::SplitTop(const std::string& text, std::vector<MemberPair>& members,
                             std::vector<std::string>& elements, JsonKind& kind) {
    // SplitTop loads the text itself, then splits with text_given false so that the loaded buffers
    // are used as they are.
    LoadText(text);
    const int brace = FindInScan("{", 1);
    const int bracket = FindInScan("[", 1);
    if (brace == -1 && bracket == -1) {
        // Without a brace or bracket, both lists stay untouched and kind keeps the caller's value.
        return 0;
    }
    // Whichever opening mark comes first decides the kind; in [{"a":1}] the bracket at 1 comes
    // before the brace at 2, so the text splits as an array.
    if (brace == -1 || (bracket != -1 && bracket < brace)) {
        kind = JsonKind::kArray;
        return SplitArray(text, false, elements);
    }
    kind = JsonKind::kObject;
    return SplitObject(text, false, members);
}

int JsonTextParser::SplitObject(const std::string& text, bool text_given,
                                std::vector<MemberPair>& members) {
    if (text_given) {
        LoadText(text);
    }
    // pos starts on the opening brace, which ReadName accepts, like a comma, as the place just
    // before a name.
    int pos = FindInScan("{", 1);
    members.clear();
    do {
        PendingEventsHook::Run();
        // ReadName returns the colon through pos and ReadValue returns the comma or brace that
        // ended the value, so the next name is read from there.
        std::string name = ReadName(pos, pos);
        if (pos == -1) {
            break;
        }
        std::string value = TrimBlanks(ReadValue(pos, pos));
        // A value with no end drops its member and stops the split.
        if (pos == -1) {
            break;
        }
        members.push_back(MemberPair{std::move(name), std::move(value)});
    } while (pos != -1);
    return static_cast<int>(members.size());
}

int JsonTextParser::SplitArray(const std::string& text, bool text_given,
                               std::vector<std::string>& elements) {
    if (text_given) {
        LoadText(text);
    }
    elements.clear();
    // Each element runs from its start, which is the opening bracket or the previous comma, to the
    // first later comma or closing bracket at which the span is balanced. In [1,[2,3],4] the comma
    // at 6 is passed over because the bracket at 4 is still open, and the element ends at the
    // comma at 9.
    int cur = FindInScan("[", 1);
    while (cur != -1) {
        PendingEventsHook::Run();
        const int start = cur;
        do {
            const int comma = FindInScan(",", cur + 1);
            cur = comma != -1 ? comma : FindInScan("]", cur + 1);
            PendingEventsHook::Run();
        } while (cur != -1 && !IsBalanced(start, cur));
        if (cur == -1) {
            break;
        }
        elements.push_back(TrimBlanks(SliceSource(start, cur, false)));
    }
    // [] yields one empty element between its brackets; it is dropped so that an empty array has
    // none.
    if (elements.size() == 1 && elements[0].empty()) {
        elements.clear();
    }
    return static_cast<int>(elements.size());
}

JsonKind JsonTextParser::DetectKind(std::string_view text, int& position) {
    // Takes whichever of the first brace, the first bracket or the first quote comes earliest. A
    // quote first makes the text plain, with position at the quote; no mark at all gives plain
    // with -1.
    const long brace = gbk::Find(text, "{");
    const long bracket = gbk::Find(text, "[");
    const long quote = gbk::Find(text, "\"");
    long bracket_at = -1;
    JsonKind kind = JsonKind::kPlain;
    if (brace != -1 && (bracket == -1 || brace < bracket)) {
        bracket_at = brace;
        kind = JsonKind::kObject;
    } else if (bracket != -1) {
        bracket_at = bracket;
        kind = JsonKind::kArray;
    }
    if (bracket_at == -1 && quote == -1) {
        position = -1;
        return JsonKind::kPlain;
    }
    if (bracket_at == -1 || (quote != -1 && quote < bracket_at)) {
        position = static_cast<int>(quote);
        return JsonKind::kPlain;
    }
    position = static_cast<int>(bracket_at);
    return kind;
}

void JsonTextParser::LoadText(std::string_view text) {
    // Escaped characters are masked only when a backslash is present. scan_buffer_ is copied from
    // the final source_buffer_, so a position found in one names the same character in the other.
    source_buffer_ = text.find('\\') == std::string_view::npos
                         ? CompactText(text)
                         : CompactText(JsonTextCleanup::MaskEscapedQuotes(text));
    scan_buffer_ = source_buffer_;
    // Blank the inside of every quoted string, so that only structural
    // brackets, colons and commas remain visible in the scan buffer.
    int open = 0;
    int count = 0;
    for (int p = FindInScan("\"", 1); p != -1; p = FindInScan("\"", p + 1)) {
        // Quotes pair up in order, odd ones opening and even ones closing. Only the bytes strictly
        // between them are blanked, so {"a:b":1} scans as {"   ":1} and the name's colon is not
        // found.
        if (++count % 2 == 1) {
            open = p;
        } else if (p - open - 1 > 0) {
            std::fill_n(scan_buffer_.begin() + open, p - open - 1, ' ');
        }
    }
}

int JsonTextParser::WalkElements(const std::vector<std::string>& elements) {
    // Always returns 1; the outcome of the query is left in query_result_.
    FollowSegments(ListKind::kElements, {}, elements);
    return 1;
}

int JsonTextParser::WalkMembers(const std::vector<MemberPair>& members) {
    FollowSegments(ListKind::kMembers, members, {});
    return 1;
}

void JsonTextParser::FollowSegments(ListKind kind, std::vector<MemberPair> members,
                                    std::vector<std::string> elements) {
    // Each level follows its first match only, so the walk is a loop over the
    // levels rather than a recursion as deep as the text.
    while (segment_cursor_ >= 1 && segment_cursor_ <= static_cast<int>(segments_.size())) {
        const std::string& segment = segments_[static_cast<size_t>(segment_cursor_ - 1)];
        const std::string* value = nullptr;
        if (kind == ListKind::kMembers) {
            for (const MemberPair& member : members) {
                if (member.name == segment) {
                    value = &member.value;
                    break;
                }
            }
        } else {
            for (size_t i = 0; i < elements.size(); ++i) {
                if (ElementName(i + 1, query_zero_based_) == segment) {
                    value = &elements[i];
                    break;
                }
            }
        }
        // A level with no matching name or index ends the walk with query_result_ left empty.
        if (value == nullptr) {
            return;
        }
        if (segment_cursor_ == static_cast<int>(segments_.size())) {
            // The value text at the last segment, quotes included, becomes the result; QueryPath
            // strips it.
            query_result_ = *value;
            return;
        }
        ++segment_cursor_;
        // Copied because SplitObject and SplitArray overwrite members and elements, which value
        // points into.
        const std::string nested = *value;
        switch (KindOf(nested)) {
            case JsonKind::kObject:
                SplitObject(nested, true, members);
                kind = ListKind::kMembers;
                break;
            case JsonKind::kArray:
                SplitArray(nested, true, elements);
                kind = ListKind::kElements;
                break;
            case JsonKind::kPlain:
                // A plain value with segments still left ends the walk without a result.
                return;
        }
    }
}

int JsonTextParser::FindInScan(std::string_view needle, int start) const {
    // A start of 1 or less searches from the beginning. The result is 1-based too, so a match at
    // index 0 returns 1.
    const size_t from = start <= 1 ? 0 : static_cast<size_t>(start - 1);
    if (from > scan_buffer_.size()) {
        return -1;
    }
    const size_t found = scan_buffer_.find(needle, from);
    return found == std::string::npos ? -1 : static_cast<int>(found) + 1;
}

int JsonTextParser::CountBetween(char delimiter, int from, int to) const {
    int count = 0;
    // Counts only the positions strictly between from and to; from 3 and to 9 look at 4 through 8.
    for (int p = FindInScan(std::string_view(&delimiter, 1), from + 1); p != -1 && p < to;
         p = FindInScan(std::string_view(&delimiter, 1), p + 1)) {
        PendingEventsHook::Run();
        ++count;
    }
    return count;
}

bool JsonTextParser::IsBalanced(int from, int to) const {
    if (from == -1 || to == -1) {
        return false;
    }
    if (CountBetween('{', from, to) != CountBetween('}', from, to)) {
        return false;
    }
    if (CountBetween('[', from, to) != CountBetween(']', from, to)) {
        return false;
    }
    // Quote marks stay visible in scan_buffer_, because only their contents are blanked, so an odd
    // count means a string crosses the end of the span.
    return CountBetween('"', from, to) % 2 == 0;
}

std::string JsonTextParser::ReadName(int position, int& position_out) const {
    // When position is on neither a brace nor a comma, the scan moves forward to the next brace
    // first.
    const bool on_delimiter = position >= 1 && position <= ScanLength() &&
                              (scan_buffer_[static_cast<size_t>(position - 1)] == '{' ||
                               scan_buffer_[static_cast<size_t>(position - 1)] == ',');
    if (!on_delimiter) {
        const int brace = FindInScan("{", position);
        if (brace != -1 && brace > position) {
            position = brace;
        }
    }
    const int open = FindInScan("\"", position);
    const int close = FindInScan("\"", open + 1);
    int q = position;
    do {
        q = FindInScan(":", q + 1);
    } while (q != -1 && q >= open && q <= close);  // a colon inside the name is passed over
    // The colon is handed back so that ReadValue starts from it.
    position_out = q;
    if (q == -1) {
        return OutOfRange();
    }
    // The name is the source text strictly between the delimiter and the colon with its quotes
    // stripped, so ,"id": gives id.
    return StripQuotes(SliceSource(position, q, false));
}

std::string JsonTextParser::ReadValue(int position, int& position_out) const {
    int q = position;
    int previous_end = 0;
    while (true) {
        // The candidate end is the first comma or closing brace, or one past the text when neither
        // remains. An opening bracket or brace before that end moves it to the next closer of the
        // same kind, and the loop repeats until the span is balanced. For :[1,2], the comma inside
        // is passed over, the end goes to ], and the next round stops at the comma after it.
        const int bracket = FindInScan("[", q + 1);
        const int brace = FindInScan("{", q + 1);
        const int comma = FindInScan(",", q + 1);
        const int closing = FindInScan("}", q + 1);
        if (comma != -1 && (comma < closing || closing == -1)) {
            q = comma;
        } else if (closing != -1) {
            q = closing;
        } else {
            q = ScanLength() + 1;
        }
        bool nested = false;
        if (bracket != -1 && bracket < q) {
            q = FindInScan("]", bracket + 1);
            nested = q != -1;
        } else if (brace != -1 && brace < q) {
            q = FindInScan("}", brace + 1);
            nested = q != -1;
        }
        if (!nested) {
            // A plain end that does not move past the previous one means the scan is stuck, so the
            // value is abandoned with -1.
            if (q == previous_end || q == -1 || q < previous_end) {
                position_out = -1;
                return OutOfRange();
            }
            previous_end = q;
        }
        if (IsBalanced(position, q)) {
            position_out = q;
            // The value excludes both the starting colon and the ending delimiter.
            return SliceSource(position, q, false);
        }
    }
}

std::string JsonTextParser::SliceSource(int from, int to, bool inclusive) const {
    // Positions outside the text are cut to it, so a stray -1 never reads
    // before the first byte.
    long first = inclusive ? from : static_cast<long>(from) + 1;
    long last = inclusive ? to : static_cast<long>(to) - 1;
    first = std::max(first, 1L);
    last = std::min(last, static_cast<long>(source_buffer_.size()));
    if (last < first) {
        return {};
    }
    return source_buffer_.substr(static_cast<size_t>(first - 1),
                                 static_cast<size_t>(last - first + 1));
}

bool JsonTextParser::QuotesEven(int from, int to) const {
    return CountBetween('"', from, to) % 2 == 0;
}

std::string JsonTextParser::TextBetweenMarkers(std::string_view text, std::string_view start_mark,
                                               std::string_view end_mark, int& start_pos,
                                               bool backwards, int start_shift, int end_shift,
                                               bool keep_apostrophes) {
    // Unless keep_apostrophes is set, two apostrophes in a mark stand for a double quote. An empty
    // mark is replaced by a fixed marker that is also added to that end of the text, so it matches
    // the text's start or end.
    std::string start_text(start_mark);
    std::string end_text(end_mark);
    std::string t(text);
    if (!keep_apostrophes) {
        start_text = gbk::ReplaceAll(start_text, "''", "\"");
        end_text = gbk::ReplaceAll(end_text, "''", "\"");
    }
    if (start_text.empty()) {
        start_text = "#Qelmar头#"_gbk;
        t = start_text + t;
    }
    if (end_text.empty()) {
        end_text = "#Qelmar尾#"_gbk;
        t += end_text;
    }
    const int entry_pos = start_pos;
    long begin = -1;
    long end = -1;
    // If the first attempt finds no pair, a second one retries from the original start_pos with
    // every double quote removed from both marks.
    for (int attempt = 1; attempt <= 2 && (begin == -1 || end == -1); ++attempt) {
        if (attempt == 2) {
            start_pos = entry_pos;
            start_text = gbk::ReplaceAll(start_text, "\"", "");
            end_text = gbk::ReplaceAll(end_text, "\"", "");
        }
        const long from = std::max(start_pos, 1);
        begin = -1;
        end = -1;
        if (!backwards) {
            // Searching forward finds the first start mark at or after from, then the first end
            // mark after it, ignoring ASCII case.
            begin = gbk::Find(t, start_text, from, gbk::Case::kIgnoreAscii);
            if (begin != -1) {
                end = gbk::Find(t, end_text, begin + static_cast<long>(start_text.size()),
                                gbk::Case::kIgnoreAscii);
            }
        } else {
            end = gbk::Find(t, end_text, from, gbk::Case::kIgnoreAscii);
            // The last start mark that lies wholly before the end mark.
            for (long at = gbk::Find(t, start_text, 1, gbk::Case::kIgnoreAscii);
                 end != -1 && at != -1 && at + static_cast<long>(start_text.size()) <= end;
                 at = gbk::Find(t, start_text, at + 1, gbk::Case::kIgnoreAscii)) {
                begin = at;
                // A start mark emptied by the second attempt matches everywhere, so the first
                // match is taken.
                if (start_text.empty()) {
                    break;
                }
            }
        }
    }
    if (begin == -1 || end == -1) {
        return {};
    }
    // start_pos moves just past the end mark, so the next call continues after this match.
    start_pos = static_cast<int>(end + static_cast<long>(end_text.size()));
    // For "x(abc)y" with marks ( and ), the start is at 2 and the end at 6. Shifts of 0 give first
    // 3 and length 3, which is abc; start_shift 1 gives bc.
    const long first = begin + static_cast<long>(start_text.size()) + start_shift;
    const long length =
        end - begin - static_cast<long>(start_text.size()) - start_shift + end_shift;
    // An empty or negative length, or a start outside the text, gives an empty string.
    if (length <= 0 || first < 1 || first > static_cast<long>(t.size())) {
        return {};
    }
    return t.substr(static_cast<size_t>(first - 1), static_cast<size_t>(length));
}

}  // namespace quillark::testing
